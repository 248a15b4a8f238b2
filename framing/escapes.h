#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Escape conversion of typed command text: "\Xhh" / "\Xh" become one byte, "\\" one
// backslash. The pass structure is deliberately the historical one (see escapes.cpp):
// command-set files written for the device rely on its exact results.
namespace kestrova {

// Value 0-15 of a single hex digit; any other text (also empty or longer) gives 0.
std::uint8_t Hex2Dec(std::string_view text);

void ConvertHexValues(std::string& text);
void ConvertBackSlashes(std::string& text);

} // namespace kestrova
