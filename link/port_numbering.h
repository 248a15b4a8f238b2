#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Port numbers ("COM" + n) are the program's currency on every system. These functions
// turn numbers into the devices a system opens and back.
namespace kestrova {

// Numbers mapped by the settings file's "PortMap" section: a device path or the word
// "simulator", which the caller interprets.
using PortMap = std::map<int, std::string>;
inline constexpr std::string_view kSimulatorTarget = "simulator";
inline constexpr int kMaxPortNumber = 32767;

// "COM12" (any letter case) gives 12; anything else, and numbers outside 1-32767, nothing.
std::optional<int> PortNumberFromName(std::string_view name);
std::string PortNameFor(int number);

// Builds the map from the section's key/value pairs; keys that are not "COM<n>" and empty
// values are skipped (the section is hand-written; a typo must not stop the program).
PortMap PortMapFromEntries(const std::vector<std::pair<std::string, std::string>>& entries);

// How one kind of system names its serial devices.
struct PortNaming {
    // Device for a port number, empty when the system has none for it.
    std::string (*deviceForPort)(int number);
    // Port number of a device as the system enumerates it.
    std::optional<int> (*portForDevice)(std::string_view device);
};

// Windows: port n is "COMn".
extern const PortNaming kWindowsPortNaming;
// Elsewhere: COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65 on /dev/ttyACM0 on.
extern const PortNaming kUnixPortNaming;
// The naming of the system this program was built for.
const PortNaming& SystemPortNaming();

// What opening a port number means: the map's entry when there is one (an explicit entry
// wins over the system's rule), else the system's device; empty when there is none.
std::string DeviceForPort(int number, const PortMap& map,
                          const PortNaming& naming = SystemPortNaming());

// Names ("COM1", ...) of the ports present, in number order without repeats. A present
// device counts under its rule number unless the map gives that number another target; a
// map entry counts when its target is present or is the simulator.
std::vector<std::string> PortNamesFor(const std::vector<std::string>& presentDevices,
                                      const PortMap& map,
                                      const std::function<bool(const std::string&)>& targetPresent,
                                      const PortNaming& naming = SystemPortNaming());

} // namespace kestrova
