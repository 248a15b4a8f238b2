#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verdict/measurement.h"

// A number a step measures, as a script asks for it, and how it is read from the answers.
// Plain C++.
//
//   ;@measure NAME response PATTERN [LIMITS] [UNIT]   a number in the next response frame
//   ;@measure NAME decoded PATTERN [LIMITS] [UNIT]    in the decoder's explanation of it
//   ;@measure NAME line PATTERN [LIMITS] [UNIT]       in an answer line (line dialect)
//   ;@measure NAME time [LIMITS]                      the exchange's own time in ms
//
// NAME and PATTERN are one word each, or a text in double quotes. PATTERN is an expectation
// pattern with one placeholder, "{#}" (decimal) or "{#x}" (hexadecimal), where the number
// stands (capture.h). LIMITS is in the syntax of verdict/measurement_text.h ("3.0..3.6",
// "<=300", ">=10", "=5", ">3,<3.6"); a word that begins with a digit, a sign, a point, "<",
// ">" or "=" is taken for limits. UNIT is any other word ("V", "mV", "%"); time is in ms.
namespace kestrova {

enum class MeasureSource { Response, Decoded, Line, Time };

struct MeasureRule {
    std::string name;
    MeasureSource source = MeasureSource::Response;
    std::string pattern; // as written (printable form), placeholder included; empty for time
    MeasurementLimits limits;
    std::string unit;
};

// A name a measurement goes under: printable, up to 64 bytes, blanks inside allowed.
inline constexpr std::size_t kMaxMeasureNameBytes = 64;
inline constexpr std::size_t kMaxMeasureUnitBytes = 16;

// Reads what follows ";@measure". `udv`: the script is in the line dialect there. On error
// nothing is returned and `error` says what is wrong.
std::optional<MeasureRule> parseMeasureDirective(std::string_view rest, bool udv,
                                                 std::string& error);

// The number `rule` reads from `text` (a match text), when the text holds it.
std::optional<double> measuredValue(const MeasureRule& rule, std::string_view text);

// Tries every pattern rule not yet measured into `into` against one answer: `shown` is the
// frame or line as shown (a match text), `decoded` gives the decoder's explanation (a match
// text) when a rule asks for it. Each value is judged against its rule's limits.
void applyMeasures(const std::vector<MeasureRule>& rules, bool line, std::string_view shown,
                   const std::function<std::string()>& decoded, std::vector<Measurement>& into);

// The first pattern rule that found no number, or null.
const MeasureRule* missingMeasure(const std::vector<MeasureRule>& rules,
                                  const std::vector<Measurement>& taken);

// The exchange's time, `ms` from the command's send to the answer complete, for every time
// rule not yet measured, kept to a tenth of a millisecond and judged.
void addTimeMeasures(const std::vector<MeasureRule>& rules, double ms,
                     std::vector<Measurement>& into);

} // namespace kestrova
