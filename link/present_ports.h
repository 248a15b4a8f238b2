#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the system says of the serial devices present right now. Plain data, so the rules
// that compare a lost device with what came back can be tested against a made-up list.
namespace kestrova {

struct PresentPort {
    std::string name;     // the system's short name: "ttyUSB0", "COM7"
    std::string location; // the path a program opens: "/dev/ttyUSB0", "\\.\COM7"
    std::string description;
    std::string manufacturer;
    std::string serialNumber;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
};

// The ports the system enumerates (Qt's port info). Pseudo-terminals are not among them.
std::vector<PresentPort> ListPresentPorts();

// Changes whenever the system's serial device nodes may have come or gone (on Unix the
// modification times of /dev and /dev/serial/by-id); empty where the system has no such
// stamp. Cheap enough to ask several times a second.
std::string SystemDeviceStamp();

// The entry for a device path (by location, short name or the path a link resolves to);
// nothing when the system does not list it.
std::optional<PresentPort> FindPresentPort(const std::vector<PresentPort>& present,
                                           const std::string& path,
                                           const std::string& resolvedPath = {});

} // namespace kestrova
