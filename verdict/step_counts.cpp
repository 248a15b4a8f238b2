/*
 * Adds verdicts to their counters and writes the four totals as one text.
 */
#include "verdict/step_counts.h"

namespace kestrova {

void StepCounts::add(StepVerdict verdict, std::uint64_t n) {
    switch (verdict) {
    case StepVerdict::Pass:
        passed += n;
        return;
    case StepVerdict::Fail:
        failed += n;
        return;
    case StepVerdict::Skip:
        skipped += n;
        return;
    case StepVerdict::Error:
        break;
    }
    // Reached by Error and by a value outside the enum, so an unknown verdict counts as an error.
    errors += n;
}

std::string StepCountsText(const StepCounts& counts) {
    return std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) +
           " failed, " + std::to_string(counts.errors) + " errors, " +
           std::to_string(counts.skipped) + " skipped";
}

} // namespace kestrova
