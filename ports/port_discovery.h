#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/window_state.h"
#include "ports/registry.h"

// Building the port list: the UDV ports from the USB driver's registry keys, then the ordinary
// ports the serial component reports, ordered by port number. Other code parses the entry texts
// ("->" after the port name, " (UDV port)" marking a UDV entry), so they are built exactly.
namespace kestrova {

inline constexpr std::string_view kNotFound = "Not Found";
inline constexpr std::string_view kPhysicalPortSuffix = "->(physical port)";
inline constexpr std::string_view kUdvPortMarker = " (UDV port)";
// A registry value longer than this does not fit the query buffer and reads as Not Found.
inline constexpr std::size_t kRegistryValueBufferBytes = 2048;
// The duplicate test and the sort look at these first slots only; the last slot is neither
// compared nor sorted.
inline constexpr std::size_t kComparedPortSlots = 32;

struct ScanOutcome {
    int entries = 0; // the number of entries in the list, also left in iPortIndex
    // Ports found after every slot was taken. They are not listed; a caller should tell the
    // operator, since a missing port is otherwise a mystery.
    int dropped = 0;
};

// The value as text: a 32-bit number (type 4) in decimal with at least three digits, raw bytes
// (type 3) as upper-case hex pairs, anything else as its bytes without the last (the
// terminating NUL). "Not Found" when the key or value is missing or too long.
std::string GetRegistryValue(const Registry& registry, RegRoot root, std::string_view subKey,
                             std::string_view valueName);

// Empties the list and appends the UDV entries of the driver's keys. Returns how many entries
// did not fit.
int FindUdvPorts(PortList& list, const Registry& registry);

// True when one of the first 32 entries contains portName + "->" (exact case).
bool PortAlreadyExists(const PortList& list, std::string_view portName);

// Numbers larger than this are not accumulated further; every caller refuses them anyway.
inline constexpr std::int64_t kEntryNumberCap = 1'000'000'000;

// The number formed by the digits at `pos` (0-based), blanks before them skipped; it ends at
// the first character that is not a digit. 0 when there are none or pos lies past the end.
// Longer digit runs stop at `cap` (which must end in 9 or 0) instead of overflowing.
std::int64_t LeadingNumber(std::string_view text, std::size_t pos,
                           std::int64_t cap = kEntryNumberCap);

// The sort key: the number formed by the digits from the fourth character on, leading blanks
// skipped; 0 when there are none.
std::int64_t PortSortKey(std::string_view entry);

// One exchange pass over the first 32 slots; it leaves the entries in ascending key order.
// Entries of equal key end in the order this particular pass gives them (keys 3a 1b 3c 1d
// become 1b 1d 3c 3a), so it must not be swapped for a library sort.
void SortComPorts(PortList& list);

// Rebuilds the list from the registry and the serial component's port names (given in the
// component's order; empty names are ignored). Leaves iPortIndex at the number of entries and
// iPortNumber as it was.
ScanOutcome ScanForComPorts(PortList& list, const Registry& registry,
                            const std::vector<std::string>& portNames);

} // namespace kestrova
