#pragma once

#include <string>

#include "store/shift_figures.h"
#include "verdict/measurement.h"

// The shift's measurements in words, the same for the command line, the page and the Results
// window: a measured number, a limit set, a capability index, a unit near its limit. Names and
// units come from scripts: the page escapes them, the window shows them as plain text.
namespace kestrova {

// Six significant digits, no trailing zeros: "3.3125", "412", "-1.5e-07"; "-" for no number.
std::string MeasuredNumber(double value);
// "from 3 to 3.6 V", "above -70 dBm", "to 300 ms", "= 0", "none": each bound and whether it is
// itself within the limits ("from"/"to" take it in, "above"/"below" leave it out).
std::string LimitsText(const MeasurementLimits& limits, const std::string& unit);
// Two decimals ("1.27"), "-" when there is none.
std::string IndexText(const std::optional<double>& index);
// "KTPP00000012 on station-1 at 2026-03-02T08:00:00.000Z: 299.5 ms, 0.5 from the high limit"
std::string NearLimitText(const NearLimit& near, const std::string& unit,
                          const std::string& unitKey);
// The columns of a measurement's row, the same in every face's table.
struct CapabilityRow {
    std::string name;
    std::string limits;
    std::string count;
    std::string mean;
    std::string stdDev;
    std::string min;
    std::string max;
    std::string out; // "0.5 % (11)"
    std::string cp;
    std::string cpk;
    std::string flag; // "Cpk under 1.33", or empty
};
CapabilityRow CapabilityRowOf(const MeasurementCapability& figures);
// The column titles of CapabilityRow, in its order.
const std::vector<std::string>& CapabilityColumns();

// The measurements' table for the command line: a line per measurement and limit set, the
// units nearest a limit under it, and a line per group of a breakdown. Empty without any.
std::string CapabilityText(const ShiftFigures& figures);

} // namespace kestrova
