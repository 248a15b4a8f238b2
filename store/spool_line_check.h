#pragma once

#include <optional>
#include <string>
#include <string_view>

// A check on each spool line and on the ".sent" mark, so bytes changed on the disk are told
// from what was written: a row whose step number or time changed is not stored as another
// row, and a mark moved along its file does not pass rows over. A row's line is its text, a
// space and eight hex digits of a SHA-256 of that text.
namespace kestrova {

// The check of `bytes`: eight lower-case hex digits.
std::string lineCheck(std::string_view bytes);

// `line` ("...\n") with its check before the '\n'.
std::string sealedLine(std::string_view line);
// The line as it was before sealedLine ("...\n"); nothing when its check does not match.
std::optional<std::string> unsealedLine(std::string_view line);

} // namespace kestrova
