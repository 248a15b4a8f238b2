/*
 * Keeps the words and colour of each verdict in one table, searched by verdict for a word or
 * colour and by word for a verdict.
 */
#include "verdict/step_verdict.h"

#include "verdict/verdict_colours.h"

namespace kestrova {
namespace {

struct Words {
    StepVerdict verdict;
    const char* word;
    const char* caps;
    const char* colour;
};

// wordsOf falls back on index 2, so Error must keep its place.
constexpr Words kWords[] = {
    {StepVerdict::Pass, "pass", "PASS", kPassColour},
    {StepVerdict::Fail, "fail", "FAIL", kFailColour},
    {StepVerdict::Error, "error", "ERROR", kErrorColour},
    {StepVerdict::Skip, "skip", "SKIP", kQuietColour},
};

const Words& wordsOf(StepVerdict verdict) {
    for (const Words& words : kWords) {
        if (words.verdict == verdict) {
            return words;
        }
    }
    return kWords[2]; // never a pass for a value nobody knows
}

} // namespace

const char* StepVerdictWord(StepVerdict verdict) {
    return wordsOf(verdict).word;
}

const char* StepVerdictCaps(StepVerdict verdict) {
    return wordsOf(verdict).caps;
}

const char* StepVerdictColour(StepVerdict verdict) {
    return wordsOf(verdict).colour;
}

std::optional<StepVerdict> StepVerdictFromWord(std::string_view word) {
    for (const Words& words : kWords) {
        // Exact match only: "Pass" fits neither spelling.
        if (word == words.word || word == words.caps) {
            return words.verdict;
        }
    }
    return std::nullopt;
}

// A failure replaces a named error, but never an earlier failure. With none named yet the step's
// verdict is not looked at, so the caller has to leave out passes.
bool StepNamesFault(std::optional<StepVerdict> named, StepVerdict step) {
    return !named || (*named != StepVerdict::Fail && step == StepVerdict::Fail);
}

} // namespace kestrova
