/*
 * Judges numbers against limits, writes both as text and reads both back. withinLimits is the
 * single test of a value: judgedMeasurement takes its verdict from it, and breachText asks it
 * again before wording a breach. Texts are built bottom up, from measurementNumber through the
 * text of one measurement to the joined lists. parseLimits goes the other way, cutting its text
 * into pieces for parseMeasurementNumber and refusing a range that leaves no value. No state is
 * shared; the functions work on their arguments alone.
 */
#include "verdict/measurement_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace kestrova {

namespace {

// Only blanks and tabs go; a line break stays and makes the number it touches unreadable. The
// result is a view into the caller's text.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Comparing doubles exactly is enough here, since parseLimits stores one parsed value on both
// sides for "=5". "5..5" gives the same limits and so is written back as "=5".
bool isEquality(const MeasurementLimits& limits) {
    return limits.low && limits.high && *limits.low == *limits.high && limits.lowInclusive &&
           limits.highInclusive;
}

std::string withUnit(double value, const std::string& unit) {
    return measurementNumber(value) + (unit.empty() ? "" : " " + unit);
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// One bound of a comparison: "<=300" -> high 300 inclusive.
struct Bound {
    bool isLow = false;
    bool inclusive = true;
    double value = 0.0;
};

std::optional<Bound> parseBound(std::string_view text) {
    text = trimmed(text);
    Bound bound;
    // The two-character signs must be tried first: taken as "<", the text "<=300" would leave
    // "=300", which is no number. On a shorter text substr(0, 2) just gives what there is.
    if (text.substr(0, 2) == "<=" || text.substr(0, 2) == ">=") {
        bound.isLow = text.front() == '>';
        text.remove_prefix(2);
    } else if (!text.empty() && (text.front() == '<' || text.front() == '>')) {
        bound.isLow = text.front() == '>';
        bound.inclusive = false;
        text.remove_prefix(1);
    } else {
        return std::nullopt;
    }
    // Trimmed again, so blanks between sign and number are allowed: "<= 300" reads as 300.
    const std::optional<double> value = parseMeasurementNumber(trimmed(text));
    if (!value) {
        return std::nullopt;
    }
    bound.value = *value;
    return bound;
}

// Touches one side only and overwrites what was there, so a caller with two bounds must first know
// that they lie on different sides.
void setBound(MeasurementLimits& limits, const Bound& bound) {
    if (bound.isLow) {
        limits.low = bound.value;
        limits.lowInclusive = bound.inclusive;
    } else {
        limits.high = bound.value;
        limits.highInclusive = bound.inclusive;
    }
}

} // namespace

bool withinLimits(double value, const MeasurementLimits& limits) {
    // NaN compares false with everything, so the two tests below would let it through. It passes
    // only where there is nothing to judge it against.
    if (std::isnan(value)) {
        return !limits.any();
    }
    // Each test asks whether the value is out. With a low limit of 3, the value 3 passes when the
    // bound is inclusive and fails when it is exclusive.
    if (limits.low && (limits.lowInclusive ? value < *limits.low : value <= *limits.low)) {
        return false;
    }
    if (limits.high && (limits.highInclusive ? value > *limits.high : value >= *limits.high)) {
        return false;
    }
    return true;
}

Measurement judgedMeasurement(std::string name, double value, std::string unit,
                              MeasurementLimits limits) {
    Measurement out;
    out.name = std::move(name);
    out.value = value;
    out.unit = std::move(unit);
    out.limits = limits;
    out.verdict = withinLimits(value, limits) ? StepVerdict::Pass : StepVerdict::Fail;
    return out;
}

std::string measurementNumber(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    if (value == 0.0) {
        return "0"; // negative zero too: a reading of "-0" says nothing more
    }
    char text[64];
    // to_chars without a format gives the shortest text that reads back the same, whatever the
    // locale. It writes no closing zero, so the string is built up to `end`.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) {
        return "nan";
    }
    return std::string(text, end);
}

std::string limitsText(const MeasurementLimits& limits) {
    // Must come before the range form, which would write an equality as "5..5".
    if (isEquality(limits)) {
        return "=" + measurementNumber(*limits.low);
    }
    // ".." can only say that both bounds are inclusive. Other pairs are written as bounds with a
    // comma: low 3 exclusive and high 3.6 inclusive give ">3,<=3.6".
    if (limits.low && limits.high && limits.lowInclusive && limits.highInclusive) {
        return measurementNumber(*limits.low) + ".." + measurementNumber(*limits.high);
    }
    std::string text;
    if (limits.low) {
        text += (limits.lowInclusive ? ">=" : ">") + measurementNumber(*limits.low);
    }
    if (limits.high) {
        text += (text.empty() ? "" : ",") + std::string(limits.highInclusive ? "<=" : "<") +
                measurementNumber(*limits.high);
    }
    return text;
}

std::string measurementText(const Measurement& measurement) {
    std::string text = measurement.name + "=" + withUnit(measurement.value, measurement.unit);
    if (measurement.limits.any()) {
        text += " (" + limitsText(measurement.limits) +
                (measurement.unit.empty() ? "" : " " + measurement.unit) + ")";
    }
    return text;
}

std::string breachText(const Measurement& m) {
    const MeasurementLimits& limits = m.limits;
    if (withinLimits(m.value, limits)) {
        return {};
    }
    const std::string said = m.name + " " + withUnit(m.value, m.unit);
    // Asked before the sides are compared, or 4 against "=5" would be told as below a limit of 5.
    // NaN against an equality ends here too.
    if (isEquality(limits)) {
        return said + ", not the required " + withUnit(*limits.low, m.unit);
    }
    // The strict comparisons come first; what they leave is a value exactly on an exclusive bound,
    // such as 300 against "<300", or NaN.
    if (limits.low && m.value < *limits.low) {
        return said + " below the limit " + withUnit(*limits.low, m.unit);
    }
    if (limits.high && m.value > *limits.high) {
        return said + " above the limit " + withUnit(*limits.high, m.unit);
    }
    if (limits.low && m.value == *limits.low) {
        return said + " at the limit " + withUnit(*limits.low, m.unit) +
               ", which it must stay above";
    }
    if (limits.high && m.value == *limits.high) {
        return said + " at the limit " + withUnit(*limits.high, m.unit) +
               ", which it must stay under";
    }
    return said + " outside the limits " + limitsText(limits); // not a number
}

std::string breachesText(const std::vector<Measurement>& measurements) {
    std::string text;
    for (const Measurement& m : measurements) {
        // Judged afresh from value and limits; the stored verdict is not read.
        const std::string breach = breachText(m);
        if (!breach.empty()) {
            text += (text.empty() ? "" : "; ") + breach;
        }
    }
    return text;
}

std::string measurementsText(const std::vector<Measurement>& measurements, std::size_t most) {
    std::string text;
    for (std::size_t k = 0; k < measurements.size() && k < most; ++k) {
        text += (k == 0 ? "" : ", ") + measurementText(measurements[k]);
    }
    if (measurements.size() > most) {
        text += " and " + std::to_string(measurements.size() - most) + " more";
    }
    return text;
}

std::optional<double> parseMeasurementNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    bool negative = false;
    std::string_view digits = text;
    // The sign is taken off by hand because from_chars refuses "+", and refuses "-" for the
    // unsigned hexadecimal reading. "-0x10" thus gives -16.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        // from_chars does not take the "0x" itself. A bare "0x" never gets here: the decimal
        // branch reads its 0, stops at the x and refuses it.
        digits.remove_prefix(2);
        std::uint64_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // The whole text must be used up, so "0x7FZ" is refused, as is a value that needs more
        // than 64 bits.
        if (error != std::errc() || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        // Above 2^53 not every integer has a double of its own, so large values are rounded.
        const double magnitude = static_cast<double>(value);
        return negative ? -magnitude : magnitude;
    }
    // from_chars takes no leading '+', and would read "inf" and "nan": digits only.
    if (digits.empty() ||
        !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.')) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::general);
    // "12V" is refused because reading stops before the V, and "1e999" because it is out of range.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<MeasurementLimits> parseLimits(std::string_view text, std::string& error) {
    text = trimmed(text);
    MeasurementLimits limits;
    // Captures `text` by reference after trimming, so the message quotes the trimmed text. `error`
    // is written only on failure and keeps its old content on success.
    const auto notLimits = [&] {
        error = "limits are LOW..HIGH, <=HIGH, <HIGH, >=LOW, >LOW, =VALUE or LOW,HIGH bounds "
                "(>=3,<3.6), not " +
                quoted(text);
        return std::nullopt;
    };
    // Split at the first comma; a second one stays in the right-hand part and makes its number
    // unreadable. A decimal comma as in "3,3" is refused, since neither part has a comparison
    // sign.
    if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
        const std::optional<Bound> first = parseBound(text.substr(0, comma));
        const std::optional<Bound> second = parseBound(text.substr(comma + 1));
        if (!first || !second) {
            return notLimits();
        }
        // Without this check ">=1,>3" would silently keep only the second bound. The order of the
        // sides is free: "<3.6,>=3" is accepted.
        if (first->isLow == second->isLow) {
            error = "limits " + quoted(text) + " need one low bound (>, >=) and one high (<, <=)";
            return std::nullopt;
        }
        setBound(limits, *first);
        setBound(limits, *second);
    } else if (const std::size_t dots = text.find(".."); dots != std::string_view::npos) {
        const std::optional<double> low = parseMeasurementNumber(trimmed(text.substr(0, dots)));
        const std::optional<double> high = parseMeasurementNumber(trimmed(text.substr(dots + 2)));
        if (!low || !high) {
            return notLimits();
        }
        // The inclusive flags keep their default of true, which is what LOW..HIGH means.
        limits.low = low;
        limits.high = high;
    } else if (!text.empty() && text.front() == '=') {
        const std::optional<double> value = parseMeasurementNumber(trimmed(text.substr(1)));
        if (!value) {
            return notLimits();
        }
        limits.low = value;
        limits.high = value;
    } else if (const std::optional<Bound> bound = parseBound(text)) {
        setBound(limits, *bound);
    } else {
        return notLimits();
    }
    if (limits.low && limits.high) {
        // Equal limits leave one value only if both bounds include it: "5..5" stays, ">=5,<5" is
        // refused.
        const bool empty =
            *limits.low > *limits.high ||
            (*limits.low == *limits.high && !(limits.lowInclusive && limits.highInclusive));
        if (empty) {
            error = "limits " + quoted(text) + " leave no value: the low limit " +
                    measurementNumber(*limits.low) + " is not below the high limit " +
                    measurementNumber(*limits.high);
            return std::nullopt;
        }
    }
    return limits;
}

} // namespace kestrova
