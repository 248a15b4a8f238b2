#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Escape conversion of typed command text: "\Xhh" / "\Xh" become one byte, "\\" one
// backslash. The fixed number of passes and where each pass searches from are deliberate
// (see escapes.cpp): engineers' command-set files rely on their exact results.
namespace kestrova {

// Value 0-15 of a single hex digit; any other text (also empty or longer) gives 0.
std::uint8_t Hex2Dec(std::string_view text);

void ConvertHexValues(std::string& text);
void ConvertBackSlashes(std::string& text);

} // namespace kestrova
