#include "link/os_port_claim.h"

namespace kestrova {

// A serial port opens on Windows with no sharing at all: a second opener is refused there.
bool ClaimOpenDevice(NativeSerialHandle handle, std::string& reason) {
    (void)handle;
    (void)reason;
    return true;
}

bool HeldByLockFile(const std::string& path) {
    (void)path;
    return false;
}

// Windows answers "access denied" to a second opener of a port: the refusal means the port
// is held, never that the user may not use serial ports.
bool DeviceAccessAllowed(const std::string& path) {
    (void)path;
    return true;
}

} // namespace kestrova
