#include "link/os_port_claim.h"

namespace kestrova {

// A serial port opens on Windows with no sharing at all: a second opener is refused there.
bool ClaimOpenDevice(NativeSerialHandle handle, std::string& reason) {
    (void)handle;
    (void)reason;
    return true;
}

} // namespace kestrova
