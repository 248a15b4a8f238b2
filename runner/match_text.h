#pragma once

#include <string>
#include <string_view>

// The text an expectation pattern is matched against, and a pattern as it is matched. Bytes
// are matched in their printable form (control characters by name, "<STX>"; bytes from 0x80
// up as "<0xEE>"), with every "<" the device sent set apart, so the device's own text
// "<0xEE>" and the byte 0xEE never read alike. Plain functions over text.
namespace kestrova {

// In a match text a "<" the device sent stands as this character, which the printable form
// never holds.
inline constexpr char kSentLessThan = '\x01';

// What a pattern is matched against: the bytes' printable form with every "<" the device
// sent as kSentLessThan.
std::string MatchText(std::string_view bytes);
// A match text as people read it (kSentLessThan back to "<").
std::string ReadableMatchText(std::string_view matchText);

// A pattern as it is matched: a "<" that begins a byte's name ("<STX>", "<0xEE>") stays the
// name; "\<", or a "<" that begins none, is a "<" the device sent. Other escapes are kept.
std::string PatternForm(std::string_view pattern);

} // namespace kestrova
