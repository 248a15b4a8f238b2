#pragma once

#include <string>
#include <string_view>

#include "verdict/numbers_text.h"

// Text for an HTML page: every value that came from a device, an operator or a script goes
// through htmlEscaped, so a captured "<script>" shows as text and never runs, and a control
// byte or a byte that is not UTF-8 shows as "<0xHH>" (PrintableValue).
namespace kestrova {

std::string htmlEscaped(std::string_view text);

} // namespace kestrova
