#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Converts UTF-16 little-endian bytes to UTF-8. An unpaired surrogate or an odd last byte
// becomes U+FFFD, so malformed input still converts to something and never reads past the end.
std::string utf16leToUtf8(std::string_view bytes);

} // namespace kestrova
