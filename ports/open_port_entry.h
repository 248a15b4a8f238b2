#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ports/port_discovery.h"

// Reading the port-list entries: which entries are UDV ports, which device a UDV entry names
// and which port number an entry or a driver's answer gives. Plain text rules, kept apart from
// the openers and the dialog so they can be checked as tables.
namespace kestrova {

// True when the entry carries the UDV marker " (UDV port)" (exact case, as the list builds it).
bool IsUdvEntry(std::string_view entry);

// The device path of a UDV entry for the driver query: "\\.\" + the text after the first "->",
// trimmed of blanks and cut before " (UDV port)" (found in any letter case). An entry without
// "->" gives its whole text as the name.
std::string UdvDevicePath(std::string_view entry);

// The port number a UDV entry names. P1 is where "(COM" starts, P2 where "COM" starts (any
// letter case). With neither, `named` is false and the driver has to be asked.
struct UdvEntryNumber {
    bool named = false;
    std::int64_t number = 0;
};
UdvEntryNumber UdvEntryPortNumber(std::string_view entry);

// Virtual ports of the USB device start above this number; lower ones are refused.
inline constexpr std::int64_t kLowestIllegalUdvPort = 4;

// The driver's answer to its port-name request holds the number at characters 28 to 30.
inline constexpr std::size_t kDriverAnswerNumberPos = 27;
inline constexpr std::size_t kDriverAnswerNumberLength = 3;
std::int64_t DriverAnswerPortNumber(std::string_view answer);

// The port number of an entry as the interface dialog reads it: the digits right after the
// first "COM" (exact case); without "COM", the digits from the third character on.
std::int64_t DialogPortNumber(std::string_view entry);

// The number as the 16-bit port properties hold it; out-of-range numbers give 0, which names
// no port.
std::int16_t ToPortNumber(std::int64_t number);

} // namespace kestrova
