/*
 * Rebuilds the port list from registry values and from the port names a caller supplies.
 * ScanForComPorts drives the work: FindUdvPorts empties the list and writes the driver's entries,
 * names not yet listed are then appended as physical ports, and the result is sorted. The driver's
 * entries must come first, because a physical name is skipped when an entry for it already exists.
 * The steps share iPortIndex, which is the next free slot while entries are added and therefore
 * ends as their count.
 */
#include "ports/port_discovery.h"

#include <array>
#include <utility>

namespace kestrova {

namespace {

constexpr int kUdvDeviceIndices = 32;

enum class IndexStyle { FourDigits, Plain };

// The places where the driver records a UDV device, tried in this order for each index.
struct UdvPlace {
    std::string_view descriptionKey; // followed by the index
    IndexStyle style;
    std::string_view descriptionValue;
    std::string_view entryKey; // followed by the index; empty: the description's own key
};

constexpr std::array<UdvPlace, 3> kUdvPlaces{{
    {"System\\CurrentControlSet\\Services\\Class\\Dra-Vex\\", IndexStyle::FourDigits, "DriverDesc",
     "Enum\\Root\\Dra-Vex\\"},
    {"System\\CurrentControlSet\\Services\\Class\\DraVex\\", IndexStyle::FourDigits, "DriverDesc",
     "Enum\\Root\\DraVex\\"},
    {"System\\CurrentControlSet\\Services\\DRAVEXCL\\Parameters\\Devices\\UDVDevice",
     IndexStyle::Plain, "FriendlyName", ""},
}};

// The padding has to match the key names exactly: index 7 becomes "0007" in the four-digit style
// and "7" in the plain one.
std::string indexText(int n, IndexStyle style) {
    std::string digits = std::to_string(n);
    if (style == IndexStyle::FourDigits && digits.size() < 4) {
        digits.insert(0, 4 - digits.size(), '0');
    }
    return digits;
}

// Stores the entry in the next free slot; false when the list is full.
bool appendEntry(PortList& list, std::string entry) {
    // On a full list nothing is overwritten and iPortIndex stays put, so it remains a valid count;
    // the caller counts the refused entry.
    if (list.iPortIndex < 0 || static_cast<std::size_t>(list.iPortIndex) >= list.sPortList.size()) {
        return false;
    }
    list.sPortList[static_cast<std::size_t>(list.iPortIndex)] = std::move(entry);
    ++list.iPortIndex;
    return true;
}

std::string decimalAtLeastThreeDigits(std::uint32_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    return digits;
}

std::string upperHexPairs(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Plain char may be signed, so without the cast a byte such as 0xFF could turn into a
        // negative index into kDigits.
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

} // namespace

std::string GetRegistryValue(const Registry& registry, RegRoot root, std::string_view subKey,
                             std::string_view valueName) {
    const std::optional<RegValue> value = registry.query(root, subKey, valueName);
    if (!value || value->bytes.size() > kRegistryValueBufferBytes) {
        return std::string(kNotFound);
    }
    const std::string& bytes = value->bytes;
    switch (value->type) {
    case kRegDword: {
        // A short value reads its missing high bytes as zero.
        std::uint32_t number = 0;
        for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
            // The bytes are little-endian: 2C 01 gives 0x2C + (0x01 << 8) = 300.
            number |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
        }
        return decimalAtLeastThreeDigits(number);
    }
    case kRegBinary:
        return upperHexPairs(bytes);
    default:
        // The last byte goes without being looked at, so string values must carry their NUL:
        // "COM5" plus NUL reads as "COM5".
        return bytes.empty() ? std::string() : bytes.substr(0, bytes.size() - 1);
    }
}

int FindUdvPorts(PortList& list, const Registry& registry) {
    for (std::string& slot : list.sPortList) {
        slot.clear();
    }
    list.iPortIndex = 0;
    int dropped = 0;
    for (int n = 0; n < kUdvDeviceIndices; ++n) {
        // The search does not stop at the first hit, so one index can yield an entry from each
        // place that has a description.
        for (const UdvPlace& place : kUdvPlaces) {
            const std::string index = indexText(n, place.style);
            const std::string descriptionKey = std::string(place.descriptionKey) + index;
            const std::string description = GetRegistryValue(
                registry, RegRoot::LocalMachine, descriptionKey, place.descriptionValue);
            if (description == kNotFound) {
                continue;
            }
            const std::string entryKey =
                place.entryKey.empty() ? descriptionKey : std::string(place.entryKey) + index;
            // Only the description decides whether a device is listed. A missing PortName or
            // UsePort puts the text "Not Found" into the entry instead. With PortName "COM5",
            // description "Box" and a numeric UsePort of 1, the entry reads "COM5->Box (UDV port)
            // on 001".
            std::string entry =
                GetRegistryValue(registry, RegRoot::LocalMachine, entryKey, "PortName");
            entry += "->";
            entry += description;
            entry += kUdvPortMarker;
            entry += " on ";
            entry += GetRegistryValue(registry, RegRoot::LocalMachine, entryKey, "UsePort");
            if (!appendEntry(list, std::move(entry))) {
                ++dropped;
            }
        }
    }
    return dropped;
}

bool PortAlreadyExists(const PortList& list, std::string_view portName) {
    // The arrow ends the name, so "COM1" does not match an entry for "COM12".
    const std::string wanted = std::string(portName) + "->";
    for (std::size_t i = 0; i < kComparedPortSlots && i < list.sPortList.size(); ++i) {
        if (list.sPortList[i].find(wanted) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::int64_t LeadingNumber(std::string_view text, std::size_t pos, std::int64_t cap) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
    }
    std::int64_t number = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // The test comes before the multiplication, so the product cannot overflow. With the
        // default cap the limit is 99,999,999: up to there another digit gives at most
        // 999,999,999, beyond it the result is the cap and stays there.
        number = number > (cap - 9) / 10 ? cap : number * 10 + (text[pos] - '0');
    }
    return number;
}

std::int64_t PortSortKey(std::string_view entry) {
    // Absurdly long digit runs still sort after every real port number.
    return LeadingNumber(entry, 3, 999'999'999'999'999'999);
}

void SortComPorts(PortList& list) {
    // Relies on iPortIndex still being the number of entries, as the scan leaves it, and not a
    // selected entry.
    if (list.iPortIndex <= 1) {
        return;
    }
    auto& slots = list.sPortList;
    const std::size_t count = kComparedPortSlots < slots.size() ? kComparedPortSlots : slots.size();
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            // The inner loop starts at 0, not at i + 1, which is why "less than" gives ascending
            // order: for COM5, COM3 the swap happens at i = 1, j = 0. Empty slots are passed over;
            // their key of 0 would otherwise move them ahead of the ports.
            if (!slots[i].empty() && !slots[j].empty() &&
                PortSortKey(slots[i]) < PortSortKey(slots[j])) {
                std::swap(slots[i], slots[j]);
            }
        }
    }
}

ScanOutcome ScanForComPorts(PortList& list, const Registry& registry,
                            const std::vector<std::string>& portNames) {
    ScanOutcome outcome;
    outcome.dropped = FindUdvPorts(list, registry);
    for (const std::string& name : portNames) {
        // The list grows during this loop, so a name given twice is also caught here, as long as
        // its first entry lies in the compared slots.
        if (name.empty() || PortAlreadyExists(list, name)) {
            continue;
        }
        if (!appendEntry(list, name + std::string(kPhysicalPortSuffix))) {
            ++outcome.dropped;
        }
    }
    SortComPorts(list);
    outcome.entries = list.iPortIndex;
    return outcome;
}

} // namespace kestrova
