#pragma once

// The protocol's control characters. They are bytes on the wire; the texts that carry
// them are std::string with one char per byte.
namespace kestrova {

inline constexpr char STX = '\x02';
inline constexpr char ETX = '\x03';
inline constexpr char EOT = '\x04';
inline constexpr char ACK = '\x06';
inline constexpr char LF = '\x0A';
inline constexpr char SO = '\x0E';
inline constexpr char SI = '\x0F';
inline constexpr char NAK = '\x15';

} // namespace kestrova
