#include "link/os_bytes_waiting.h"

#include <sys/ioctl.h>

namespace kestrova {

int OsBytesWaiting(NativeSerialHandle handle) {
    if (handle < 0) {
        return 0;
    }
    int count = 0;
    if (::ioctl(handle, FIONREAD, &count) != 0 || count < 0) {
        return 0;
    }
    return count;
}

} // namespace kestrova
