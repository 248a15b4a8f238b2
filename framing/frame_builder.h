#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {

// Appends the LRC: XOR of every byte after the first.
void AddLRC(std::string& text);

// Converts escapes and frames the text for the given framing mode (0 STX/ETX, 1 SI/SO,
// anything else unframed). In UDV mode the text goes out exactly as typed. The result
// also replaces `text`, as callers echo what they pass in.
std::string ConvertToSendFormat(std::string& text, std::uint8_t headerMode, bool udvMode);

// Caption of the framing button for a mode; nullopt leaves the caption as it was.
std::optional<std::string> HeaderCaptionFor(std::uint8_t headerMode);

} // namespace kestrova
