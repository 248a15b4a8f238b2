/*
 * Translates between port numbers, "COM" names and the devices a system opens. A PortNaming
 * carries the system's rule as a pair of functions, one for each direction, so the same lookup
 * code serves both kinds of system. A PortMap built from key and value pairs is consulted before
 * that rule, both when a number is opened and when the ports present are listed. Nothing here
 * opens or probes a device: the caller passes in the devices present and a function that tests a
 * mapped target.
 */
#include "link/port_numbering.h"

#include <array>
#include <charconv>
#include <set>

namespace kestrova {

namespace {

// Digits only, no sign, no blanks; a number in 0..kMaxPortNumber.
std::optional<int> wholeNumber(std::string_view digits) {
    // Five digits are enough for kMaxPortNumber and keep the value at 99999 or less, which fits an
    // int; that is why the from_chars result needs no check.
    if (digits.empty() || digits.size() > 5) {
        return std::nullopt;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (value > kMaxPortNumber) {
        return std::nullopt;
    }
    return value;
}

bool isComPrefix(std::string_view name) {
    if (name.size() < 3) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const char c = name[i];
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != "COM"[i]) {
            return false;
        }
    }
    return true;
}

// One family of Unix device names and the port numbers it occupies.
struct UnixFamily {
    std::string_view prefix;
    int firstPort; // port number of device index 0
    int count;     // how many indices the family owns
};

// The ranges must not overlap, and the two functions below rely on the same rows to be each
// other's inverse. "/dev/ttyUSB3" is 33 + 3 = port 36, and 36 - 33 leads back to index 3. The last
// family's count makes its highest index 32702, which is port 32767.
constexpr std::array<UnixFamily, 3> kUnixFamilies{{
    {"/dev/ttyS", 1, 32},
    {"/dev/ttyUSB", 33, 32},
    {"/dev/ttyACM", 65, kMaxPortNumber - 65 + 1},
}};

std::string unixDeviceForPort(int number) {
    for (const UnixFamily& family : kUnixFamilies) {
        if (number >= family.firstPort && number < family.firstPort + family.count) {
            return std::string(family.prefix) + std::to_string(number - family.firstPort);
        }
    }
    return {};
}

std::optional<int> unixPortForDevice(std::string_view device) {
    for (const UnixFamily& family : kUnixFamilies) {
        if (device.size() > family.prefix.size() &&
            device.substr(0, family.prefix.size()) == family.prefix) {
            const std::optional<int> index = wholeNumber(device.substr(family.prefix.size()));
            // "ttyS01" is not ttyS1: a leading zero names another device.
            const bool leadingZero =
                device.size() > family.prefix.size() + 1 && device[family.prefix.size()] == '0';
            // The count check keeps a family inside its own range: "/dev/ttyS32" gets no number,
            // since 1 + 32 = 33 belongs to "/dev/ttyUSB0".
            if (index && !leadingZero && *index < family.count) {
                return family.firstPort + *index;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string windowsDeviceForPort(int number) {
    if (number < 1 || number > kMaxPortNumber) {
        return {};
    }
    return PortNameFor(number);
}

std::optional<int> windowsPortForDevice(std::string_view device) {
    return PortNumberFromName(device);
}

} // namespace

const PortNaming kWindowsPortNaming{&windowsDeviceForPort, &windowsPortForDevice};
const PortNaming kUnixPortNaming{&unixDeviceForPort, &unixPortForDevice};

std::optional<int> PortNumberFromName(std::string_view name) {
    if (!isComPrefix(name)) {
        return std::nullopt;
    }
    // wholeNumber lets 0 through, but ports start at 1, so "COM0" is turned away below.
    const std::optional<int> number = wholeNumber(name.substr(3));
    if (!number || *number < 1) {
        return std::nullopt;
    }
    return number;
}

// Does not check the range; windowsDeviceForPort does so before calling it.
std::string PortNameFor(int number) {
    return "COM" + std::to_string(number);
}

PortMap PortMapFromEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
    PortMap map;
    for (const auto& [key, value] : entries) {
        const std::optional<int> number = PortNumberFromName(key);
        std::string_view target = value;
        while (!target.empty() && target.front() == ' ') {
            target.remove_prefix(1);
        }
        while (!target.empty() && target.back() == ' ') {
            target.remove_suffix(1);
        }
        if (number && !target.empty()) {
            // Keys that give the same number, such as "com3" and "COM3", share one entry, and the
            // later one wins.
            map[*number] = std::string(target);
        }
    }
    return map;
}

std::string DeviceForPort(int number, const PortMap& map, const PortNaming& naming) {
    // The target is returned as it stands, even when it is kSimulatorTarget, so the caller must
    // look for that word before opening anything.
    if (const auto entry = map.find(number); entry != map.end()) {
        return entry->second;
    }
    return naming.deviceForPort(number);
}

std::vector<std::string> PortNamesFor(const std::vector<std::string>& presentDevices,
                                      const PortMap& map,
                                      const std::function<bool(const std::string&)>& targetPresent,
                                      const PortNaming& naming) {
    // The set orders by number, which puts COM2 before COM10, and drops repeats.
    std::set<int> numbers;
    for (const std::string& device : presentDevices) {
        const std::optional<int> number = naming.portForDevice(device);
        // A mapped number no longer means this device. With 1 mapped to "/dev/ttyUSB0", a present
        // "/dev/ttyS0" must not make COM1 appear; the next loop decides by the mapped target.
        if (number && map.find(*number) == map.end()) {
            numbers.insert(*number);
        }
    }
    for (const auto& [number, target] : map) {
        // With an empty targetPresent function, only simulator entries count.
        if (target == kSimulatorTarget || (targetPresent && targetPresent(target))) {
            numbers.insert(number);
        }
    }
    std::vector<std::string> names;
    names.reserve(numbers.size());
    for (const int number : numbers) {
        names.push_back(PortNameFor(number));
    }
    return names;
}

} // namespace kestrova
