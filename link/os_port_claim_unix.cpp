#include "link/os_port_claim.h"

#include <cerrno>
#include <cstring>

#include <sys/file.h>

namespace kestrova {

bool ClaimOpenDevice(NativeSerialHandle handle, std::string& reason) {
    if (handle < 0) {
        reason = std::strerror(EBADF);
        return false;
    }
    int result = 0;
    do {
        result = ::flock(handle, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return true;
    }
    if (errno != EWOULDBLOCK) {
        return true; // a device that takes no such lock: the open's own guards are all there is
    }
    reason = "the device is in use by another program";
    return false;
}

} // namespace kestrova
