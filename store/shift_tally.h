#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/shift_figures.h"

// The shift's figures worked out from the runs and failing steps read from the store: plain
// functions over plain data, the same for both databases.
namespace kestrova {

// One finished run as the figures need it. `unit` and `firmware` are empty when the run has
// no such capture.
struct RunFact {
    std::uint64_t id = 0;
    std::string station;
    std::string started;
    std::string ended;
    UnitVerdict verdict = UnitVerdict::Error;
    std::string unit;
    std::string firmware;
};

// A step of a run that did not pass (its verdict fail or error).
struct FailingStep {
    std::uint64_t run = 0;
    std::string step;
    StepVerdict verdict = StepVerdict::Error;
};

// Runs must come in the order they started (ties by id).
UnitTally tallyUnits(const std::vector<RunFact>& runs);

// Milliseconds since 1970 of a store time (2024-05-01T10:02:03.123Z); nullopt for any other
// text.
std::optional<std::int64_t> utcMillis(std::string_view text);

// The value below which `share` (0..1) of the values lie, by nearest rank; 0 when empty.
double nearestRank(std::vector<double> values, double share);

// Every figure of the shift; failing steps in the order each run wrote them.
ShiftFigures shiftFigures(const ShiftQuery& query, const std::vector<RunFact>& runs,
                          const std::vector<FailingStep>& failing);

} // namespace kestrova
