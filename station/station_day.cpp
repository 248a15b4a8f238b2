/*
 * Keeps one station's tally for the day as units end, and renders that tally as a line of text.
 * Each ended run is sorted into unidentified, tested before or new, and only a new unit can raise
 * the unit and first-pass counts. The verdicts remembered per unit let a later run replace the
 * earlier one in the final counts.
 */
#include "station/station_day.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Rounds to the nearest whole percent: 10 of 12 is 0.8333, shown as 83 %.
std::string percent(double share) {
    return std::to_string(static_cast<long long>(std::lround(share * 100.0))) + " %";
}

} // namespace

void StationDay::unitEnded(UnitVerdict verdict, const UnitStanding* standing,
                           const std::string& unit) {
    if (verdict == UnitVerdict::Running) {
        return;
    }
    const bool passed = verdict == UnitVerdict::Pass;
    ++tally_.runs;
    // Nothing ties such a run to a unit, so it leaves the unit, retest and last-verdict counts
    // alone.
    if (standing == nullptr && unit.empty()) {
        ++tally_.unidentifiedRuns;
        tally_.unidentifiedPassed += passed ? 1 : 0;
        return;
    }
    // What this session saw of the unit is newer than what the store could tell.
    bool testedBefore = standing != nullptr && standing->lastVerdictHereToday.has_value();
    UnitVerdict last = testedBefore ? *standing->lastVerdictHereToday : UnitVerdict::Running;
    if (!unit.empty()) {
        const auto tested = tested_.find(unit);
        if (tested != tested_.end()) {
            testedBefore = true;
            last = tested->second;
        }
        tested_[unit] = verdict;
    }
    if (testedBefore) {
        // A refused unit was not tested again: no retest, yet it now waits for repair.
        if (verdict != UnitVerdict::Refused) {
            ++tally_.retests;
        }
        // Without this the unit would stand in the final counts twice. One that fails and then
        // passes gives 2 runs, 1 unit, 1 retest and first passed 0, and its last verdict moves
        // from failed to passed.
        tally_.removeLast(last);
        tally_.addLast(verdict);
        return;
    }
    ++tally_.units;
    tally_.firstPassed += passed ? 1 : 0;
    tally_.addLast(verdict);
}

std::string StationDayText(const UnitTally& tally) {
    std::string text =
        "Today here: " + std::to_string(tally.units) + (tally.units == 1 ? " unit" : " units") +
        ", first pass " + std::to_string(tally.firstPassed) + " (" +
        percent(tally.firstPassYield()) + "), passed " + std::to_string(tally.finalPassed) + " (" +
        percent(tally.finalYield()) + "), failed " + std::to_string(tally.finalFailed) +
        ", error " + std::to_string(tally.finalErrors) +
        (tally.finalRefused > 0 ? ", refused " + std::to_string(tally.finalRefused) : "") +
        ", " + std::to_string(tally.retests) + (tally.retests == 1 ? " retest" : " retests");
    if (tally.unidentifiedRuns > 0) {
        text += "; " + std::to_string(tally.unidentifiedRuns) +
                (tally.unidentifiedRuns == 1 ? " run named no unit" : " runs named no unit");
    }
    return text;
}

} // namespace kestrova
