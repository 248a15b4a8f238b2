#pragma once

#include <optional>
#include <string>

#include "verdict/step_verdict.h"

// A number a step measured and judged against limits: read from an answer by a pattern, or the
// exchange's own time. Every face (the step line, the unit line, JUnit, the store, the report)
// takes a measurement in this form; a measurement exists only with a value (an answer without
// the number is a failed step, not a measurement).
namespace kestrova {

struct MeasurementLimits {
    std::optional<double> low;  // none: no low limit
    std::optional<double> high; // none: no high limit; low == high asks for equality
    bool lowInclusive = true;
    bool highInclusive = true;

    bool any() const { return low.has_value() || high.has_value(); }
    bool operator==(const MeasurementLimits&) const = default;
};

struct Measurement {
    std::string name; // as the script names it: "supply voltage", "answer time"
    double value = 0.0;
    std::string unit; // "ms", "mV", "V"; empty when the script gives none
    MeasurementLimits limits;
    // Pass within the limits (or with none), Fail outside them.
    StepVerdict verdict = StepVerdict::Pass;
};

} // namespace kestrova
