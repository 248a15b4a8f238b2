#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Writes the terminal pane's bytes to `path` exactly as they are (no conversion of line
// ends or characters). An existing file is replaced only once the new bytes are on disk; on
// failure it stays as it was and `error` says why.
bool WriteTerminalText(const std::string& path, std::string_view bytes, std::string& error);

} // namespace kestrova
