#include "link/device_identity.h"

// Built on Windows only: a port is a name ("COM7") the system gives to one device, with no
// file of its own to tell it by. Nothing is known, so a port whose name is there again counts
// as back, as it always has.
namespace kestrova {

DeviceIdentity IdentifyDevice(const std::string& path) {
    (void)path;
    return DeviceIdentity{};
}

} // namespace kestrova
