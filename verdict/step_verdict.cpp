#include "verdict/step_verdict.h"

namespace kestrova {
namespace {

struct Words {
    StepVerdict verdict;
    const char* word;
    const char* caps;
};

constexpr Words kWords[] = {
    {StepVerdict::Pass, "pass", "PASS"},
    {StepVerdict::Fail, "fail", "FAIL"},
    {StepVerdict::Error, "error", "ERROR"},
    {StepVerdict::Skip, "skip", "SKIP"},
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

} // namespace kestrova
