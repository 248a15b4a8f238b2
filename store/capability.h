#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/shift_figures.h"
#include "store/shift_tally.h"
#include "verdict/measurement.h"
#include "verdict/measurement_text.h"

// A shift's measurements as a line's capability: per measurement and limit set, the spread of
// its values against its limits. Plain functions over plain data, the same for both databases.
namespace kestrova {

// One measured value of a finished run, as the store keeps it.
struct MeasurementFact {
    std::uint64_t run = 0;
    std::string name;
    double value = 0.0; // NaN when the store holds no number
    std::string unit;
    MeasurementLimits limits;
};

// How many units near a limit each set lists.
inline constexpr std::size_t kNearestListed = 5;
// Bins of a histogram at most; fewer for few values (about the square root of their count).
inline constexpr std::size_t kMostBins = 20;

// The figures of one set of values against `limits`; name, unit, group, days and nearest are
// left to the caller.
MeasurementCapability capabilityOf(const std::vector<double>& values,
                                   const MeasurementLimits& limits);

// Distance of `value` within `limits` from the nearer limit (>= 0), and whether that is the
// high one; nothing when the value is outside them or there are none.
struct LimitDistance {
    double distance = 0.0;
    bool high = false;
};
std::optional<LimitDistance> distanceWithin(double value, const MeasurementLimits& limits);

// Every measurement of `runs` (their start's order), per name and limit set, in name order
// and within a name by the set's first value; with `by` also per group of a breakdown.
struct CapabilityTables {
    std::vector<MeasurementCapability> whole;
    std::vector<MeasurementCapability> byGroup;
};
CapabilityTables measurementCapability(const std::vector<RunFact>& runs,
                                       const std::vector<MeasurementFact>& facts,
                                       ShiftQuery::Breakdown by);

} // namespace kestrova
