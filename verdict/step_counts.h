#pragma once

#include <cstdint>
#include <string>

#include "verdict/step_verdict.h"

// Steps counted by verdict: what a run's closing line, a unit's line, the report and the
// store all count.
namespace kestrova {

struct StepCounts {
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t errors = 0;
    std::uint64_t skipped = 0;

    void add(StepVerdict verdict, std::uint64_t n = 1);
    // Steps that were run: passed, failed and errors.
    std::uint64_t run() const { return passed + failed + errors; }
    bool operator==(const StepCounts&) const = default;
};

// "5 passed, 1 failed, 0 errors, 2 skipped"
std::string StepCountsText(const StepCounts& counts);

} // namespace kestrova
