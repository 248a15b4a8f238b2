#pragma once

#include <string>

namespace kestrova {

// SHA-256 of a file's bytes in lower-case hex, read in pieces; empty when it cannot be read.
// Names a script's exact content in the results store.
std::string FileSha256(const std::string& path);

} // namespace kestrova
