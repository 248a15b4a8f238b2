#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/port_numbering.h"
#include "link/serial_component.h"

// What a test run opens for a port given as text ("COM3", a device path, "simulator"), with
// what the settings file says about its port. Shared by the one-port run, the many-port run
// and the station.
namespace kestrova {

// What the settings file says about a port (where it leads, its serial line settings, the
// framing), read without the window.
struct PortConfig {
    PortMap portMap;
    std::string lineSettings = "9600,e,7,1";
    std::uint8_t headerMode = 0;
};

// Nothing when the file exists but cannot be used; error then says why. A missing file
// gives the defaults.
std::optional<PortConfig> ReadPortConfig(const std::string& iniFileName, std::string& error);

struct PortTarget {
    // Configured (line settings set) but not opened.
    std::unique_ptr<SerialComponent> comm;
    // The device the port leads to: a path, or "simulator".
    std::string device;
    // The map the component opens its number through, for the reconnect watch.
    PortMap map;
    // The built-in simulated PIN-pad: nothing can leave and come back.
    bool simulated = false;
};

PortTarget MakePortTarget(const std::string& port, const PortConfig& config);

// The device a port given as text leads to: a path, "simulator", or empty for a number this
// system has no device for.
std::string PortDevice(const std::string& port, const PortMap& map);

// Why `device` (PortDevice) can never be a serial port: it is there and is a regular file or
// a folder. Nothing when it may be one (a device node, a path not there yet, a COM name, the
// simulator).
std::optional<std::string> NotASerialDevice(const std::string& device);

// "given twice: /dev/pts/4 is ./bay1" when two of the ports lead to one device (a link and
// the node it names, a number mapped to a path also given): opened twice, the second open
// would be refused by the first. The simulated PIN-pad is a new one for each port.
std::optional<std::string> SameDeviceTwice(const std::vector<std::string>& ports,
                                           const PortMap& map);

} // namespace kestrova
