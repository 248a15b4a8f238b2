/*
 * Puts the statistics of measurements into words. The small formatters turn a number, a limit set
 * or an index into text; CapabilityRowOf combines them into one row of strings, and CapabilityText
 * lays such rows out as lines, with near-limit units and group rows under each measurement. Names
 * and units stay as given until CapabilityText sends them through PrintableValue, so another user
 * of the rows has to make them fit for its own output.
 */
#include "report/capability_text.h"

#include <cmath>
#include <cstdio>

#include "verdict/numbers_text.h"
#include "verdict/unit_identity.h"

namespace kestrova {
namespace {

std::string withUnit(double value, const std::string& unit) {
    return MeasuredNumber(value) + (unit.empty() ? "" : " " + unit);
}

} // namespace

std::string MeasuredNumber(double value) {
    // Infinity and NaN would otherwise be printed as words.
    if (!std::isfinite(value)) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string LimitsText(const MeasurementLimits& limits, const std::string& unit) {
    if (!limits.any()) {
        return "none";
    }
    // The bounds are compared as stored, not as printed, so 3 and 3.0000001 still show as two
    // bounds.
    if (limits.low && limits.high && *limits.low == *limits.high) {
        return "= " + withUnit(*limits.low, unit);
    }
    std::string text;
    if (limits.low) {
        text = (limits.lowInclusive ? "from " : "above ") + MeasuredNumber(*limits.low);
    }
    if (limits.high) {
        text += (text.empty() ? "" : " ") + std::string(limits.highInclusive ? "to " : "below ") +
                MeasuredNumber(*limits.high);
    }
    // The unit is written once, after the last bound, so a pair reads "from 3 to 3.6 V".
    return text + (unit.empty() ? "" : " " + unit);
}

std::string IndexText(const std::optional<double>& index) {
    if (!index || !std::isfinite(*index)) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *index);
    return text;
}

// The unit follows both numbers, as in "299.5 ms, 0.5 ms from the high limit". A run with no unit
// of its own is described by the key it lacks.
std::string NearLimitText(const NearLimit& near, const std::string& unit,
                          const std::string& unitKey) {
    return (near.unit.empty() ? "a run without a " + unitKey : near.unit) + " on " +
           near.station + " at " + near.started + ": " + withUnit(near.value, unit) + ", " +
           withUnit(near.distance, unit) + " from the " + (near.high ? "high" : "low") +
           " limit";
}

CapabilityRow CapabilityRowOf(const MeasurementCapability& f) {
    // With a count of 0 the mean, min and max stand for nothing, so they become dashes.
    const bool any = f.count > 0;
    CapabilityRow row;
    row.name = f.name;
    row.limits = LimitsText(f.limits, f.unit);
    // A count of 40 with 2 in notNumbers gives "40 (+2 no number)".
    row.count = std::to_string(f.count) +
                (f.notNumbers > 0 ? " (+" + std::to_string(f.notNumbers) + " no number)" : "");
    row.mean = any ? MeasuredNumber(f.mean) : "-";
    row.stdDev = f.stdDev ? MeasuredNumber(*f.stdDev) : "-";
    row.min = any ? MeasuredNumber(f.min) : "-";
    row.max = any ? MeasuredNumber(f.max) : "-";
    row.out = f.limits.any() ? PercentText(f.outShare) + " (" + std::to_string(f.outOfLimits) + ")"
                             : "-";
    row.cp = IndexText(f.cp);
    row.cpk = IndexText(f.cpk);
    // The flag follows f.weak and is not worked out from the rounded cpk text.
    if (f.weak) {
        char text[48];
        std::snprintf(text, sizeof text, "Cpk under %.2f", kCapableCpk);
        row.flag = text;
    }
    return row;
}

// Titles and fields are matched by position alone, so a change to CapabilityRow has to be made
// here too.
const std::vector<std::string>& CapabilityColumns() {
    static const std::vector<std::string> kColumns{
        "measurement", "limits", "count", "mean", "std. dev.", "min",
        "max",         "out of limits", "Cp", "Cpk", "flag"};
    return kColumns;
}

std::string CapabilityText(const ShiftFigures& figures) {
    if (figures.capability.empty()) {
        return {};
    }
    const auto line = [](const CapabilityRow& row) {
        return "n " + row.count + ", mean " + row.mean + ", sd " + row.stdDev + ", min " +
               row.min + ", max " + row.max + ", out " + row.out + ", Cp " + row.cp + ", Cpk " +
               row.cpk + (row.flag.empty() ? "" : "  ** " + row.flag + " **");
    };
    std::string text = "measurements (" + std::to_string(figures.capability.size()) +
                       " by limit set):\n";
    for (const MeasurementCapability& f : figures.capability) {
        const CapabilityRow row = CapabilityRowOf(f);
        text += "  " + PrintableValue(f.name) + " [" + PrintableValue(row.limits) + "]: " +
                line(row) + "\n";
        for (const NearLimit& near : f.nearest) {
            text += "    near a limit: " +
                    PrintableValue(NearLimitText(near, f.unit, figures.query.unitKey)) + "\n";
        }
        for (const MeasurementCapability& group : figures.capabilityByGroup) {
            // One name can occur with several limit sets. Comparing all three parts keeps a
            // group's line under its own set only.
            if (group.name == f.name && group.unit == f.unit && group.limits == f.limits) {
                text += "    " + PrintableValue(group.group.empty() ? "(none)" : group.group) +
                        ": " + line(CapabilityRowOf(group)) + "\n";
            }
        }
    }
    return text;
}

} // namespace kestrova
