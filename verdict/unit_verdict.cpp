/*
 * Maps verdicts to their words and colours, derives a unit's verdict from its step counts, and
 * tallies units by verdict. The lookups in both directions read one table, kWords, so a word
 * written out is read back as the same verdict. UnitCounts::add feeds the totals that
 * UnitCountsText prints.
 */
#include "verdict/unit_verdict.h"

#include "verdict/verdict_colours.h"

namespace kestrova {
namespace {

struct Words {
    UnitVerdict verdict;
    const char* word;
    const char* caps;
    const char* colour;
};

constexpr Words kWords[] = {
    {UnitVerdict::Running, "running", "RUNNING", kQuietColour},
    {UnitVerdict::Pass, "pass", "PASS", kPassColour},
    {UnitVerdict::Fail, "fail", "FAIL", kFailColour},
    {UnitVerdict::Error, "error", "ERROR", kErrorColour},
    {UnitVerdict::Refused, "refused", "REFUSED", kRefusedColour},
};

const Words& wordsOf(UnitVerdict verdict) {
    for (const Words& words : kWords) {
        if (words.verdict == verdict) {
            return words;
        }
    }
    // Index 3 is the Error row, the fallback for a value without a row; reordering the table would
    // change it.
    return kWords[3];
}

} // namespace

const char* UnitVerdictWord(UnitVerdict verdict) {
    return wordsOf(verdict).word;
}

const char* UnitVerdictCaps(UnitVerdict verdict) {
    return wordsOf(verdict).caps;
}

const char* UnitVerdictColour(UnitVerdict verdict) {
    return wordsOf(verdict).colour;
}

std::optional<UnitVerdict> UnitVerdictFromWord(std::string_view word) {
    for (const Words& words : kWords) {
        // The match is exact: "pass" and "PASS" are found, "Pass" is not.
        if (word == words.word || word == words.caps) {
            return words.verdict;
        }
    }
    return std::nullopt;
}

UnitVerdict UnitVerdictOf(const StepCounts& counts, const std::string& interruption) {
    // Tested before failures, so one error and two failed steps give Error. With no interruption
    // and all counts zero the result is Pass.
    if (!interruption.empty() || counts.errors > 0) {
        return UnitVerdict::Error;
    }
    return counts.failed > 0 ? UnitVerdict::Fail : UnitVerdict::Pass;
}

void UnitCounts::add(UnitVerdict verdict) {
    switch (verdict) {
    case UnitVerdict::Pass:
        ++pass;
        return;
    case UnitVerdict::Fail:
        ++fail;
        return;
    case UnitVerdict::Refused:
        ++refused;
        return;
    case UnitVerdict::Running: // never counted: a unit is counted when it has ended
        return;
    case UnitVerdict::Error:
        // Error and any value outside the enum leave the switch to be counted as errors; the other
        // cases return first.
        break;
    }
    ++error;
}

std::string UnitCountsText(const UnitCounts& counts) {
    // The total includes refused units: 2 pass, 1 fail and 1 refused start with "4 units: ".
    return std::to_string(counts.total()) + (counts.total() == 1 ? " unit: " : " units: ") +
           std::to_string(counts.pass) + " pass, " + std::to_string(counts.fail) + " fail, " +
           std::to_string(counts.error) + " error" +
           (counts.refused > 0 ? ", " + std::to_string(counts.refused) + " refused" : "");
}

} // namespace kestrova
