#pragma once

#include <string>
#include <string_view>

// Text for an HTML page: every value that came from a device, an operator or a script goes
// through htmlEscaped, so a captured "<script>" shows as text and never runs, and a control
// byte or a byte that is not UTF-8 shows as "<0xHH>" (PrintableValue).
namespace kestrova {

std::string htmlEscaped(std::string_view text);

// A share 0..1 as a percentage with one decimal: "97.5 %".
std::string percentText(double share);

// Seconds with one decimal: "61.0 s".
std::string secondsText(double seconds);

} // namespace kestrova
