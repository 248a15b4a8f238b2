#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Converts UTF-16 little-endian bytes to UTF-8. An unpaired surrogate or an odd last byte
// becomes U+FFFD, so malformed input still converts to something and never reads past the end.
std::string utf16leToUtf8(std::string_view bytes);

// Converts UTF-8 to UTF-16 code units, as the system's wide-character calls take them. A byte
// that does not begin or continue a well-formed sequence (also an overlong form, a surrogate or
// a sequence cut off at the end) becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool isUtf8(std::string_view text);

// Text in the Western European Windows code page (1252) as UTF-8. The five codes that page
// leaves unassigned keep their Latin-1 meaning, so every byte converts.
std::string windows1252ToUtf8(std::string_view bytes);

// 8-bit text of unknown kind as UTF-8: kept when it is well-formed UTF-8 (a file edited by
// hand), otherwise read as code page 1252 (what the Western Windows tools write).
std::string eightBitTextToUtf8(std::string_view bytes);

} // namespace kestrova
