#include "link/os_port_claim.h"

#include <cerrno>
#include <cstring>

#include <sys/file.h>
#include <unistd.h>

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
    reason = kDeviceInUse;
    return false;
}

bool DeviceAccessAllowed(const std::string& path) {
    return ::access(path.c_str(), R_OK | W_OK) == 0;
}

} // namespace kestrova
