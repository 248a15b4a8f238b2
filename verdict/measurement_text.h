#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verdict/measurement.h"

// A measurement judged and told: whether a value is within its limits, the one way its number
// is written, its limits in the script's own syntax, and the words of a value out of them.
// Every face (the step line, the unit line, JUnit, the store, the report) takes these texts
// from here, so a value reads the same everywhere. Plain C++.
//
// Limits as a script writes them (every bound inclusive unless said otherwise):
//   LOW..HIGH     both, inclusive                3.0..3.6
//   <=HIGH  <HIGH a high limit only              <=300
//   >=LOW   >LOW  a low limit only               >=10
//   =VALUE        equality                       =5
//   A,B           one low and one high bound     >3.0,<3.6   >=0,<100
// A number is decimal (sign, point, exponent) or hexadecimal with "0x" (0x7F).
namespace kestrova {

// Within the limits (no limits: always).
bool withinLimits(double value, const MeasurementLimits& limits);
// A measurement of `value` with its verdict against `limits`.
Measurement judgedMeasurement(std::string name, double value, std::string unit,
                              MeasurementLimits limits);

// The shortest text that reads back to the same double: "3.3", "412", "-0.25", "1e+21";
// negative zero as "0". Not a number and the infinities as "nan", "inf", "-inf".
std::string measurementNumber(double value);
// The limits in the script's syntax ("3.3..3.6", "<=300", "=5", ">3,<3.6"); empty with none.
std::string limitsText(const MeasurementLimits& limits);
// For step and unit lines: "supply voltage=3.312 V (3..3.6 V)", "count=7" with no limits;
// an equality reads "(=5 V)" and a one-sided limit "(<=300 ms)".
std::string measurementText(const Measurement& measurement);
// Why a value out of its limits fails its step: "answer time 412 ms above the limit 300 ms",
// "supply voltage 2.9 V below the limit 3 V", "count 4, not the required 5"; a value on an
// exclusive bound: "answer time 300 ms at the limit 300 ms, which it must stay under". Empty
// when within.
std::string breachText(const Measurement& measurement);

// Every measurement out of its limits, each as breachText says it, joined by "; "; empty when
// all are within: the reason a step fails for its measurements.
std::string breachesText(const std::vector<Measurement>& measurements);
// Each measurement as measurementText says it, joined by ", " (at most `most`, then "and N
// more"); empty with none. What a step line and a unit line add.
std::string measurementsText(const std::vector<Measurement>& measurements, std::size_t most = 50);

// A number as limits and answers write it: decimal with an optional sign, point and exponent,
// or hexadecimal after "0x"; finite only. Nothing for anything else.
std::optional<double> parseMeasurementNumber(std::string_view text);
// Limits in the syntax above. Nothing, and `error` saying why, for a text that is not one
// (not a number, low above high, an empty range).
std::optional<MeasurementLimits> parseLimits(std::string_view text, std::string& error);

} // namespace kestrova
