#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Name of a control character in angle brackets ("<STX>"), for bytes 0-31 and 127;
// empty for every other byte.
std::string_view ControlCharName(unsigned char byte);

// "<0xHH>" with upper-case digits.
std::string HexToken(unsigned char byte);

// Appends the bytes as upper-case hex pairs separated by single spaces ("02 34 34 03"), for
// traces and reports that must show every byte.
void AppendHexBytes(std::string& out, std::string_view bytes);

// Renders bytes for the terminal pane: mode 0 names control characters, mode 2 shows
// every byte as a hex token, any other mode shows bytes below 32 as hex tokens.
std::string FormatForDisplay(std::string_view text, std::uint8_t viewMode);

// Mode 0 with every byte from 0x80 up as a hex token as well: a text that any file, terminal
// or report shows as it is, and that reads back to the same bytes by eye ("<STX>44<0xEE>").
std::string PrintableForm(std::string_view text);

// Caption of the display button for a mode; nullopt leaves the caption as it was.
std::optional<std::string> ViewCaptionFor(std::uint8_t viewMode);

} // namespace kestrova
