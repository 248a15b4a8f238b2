#include "link/os_bytes_waiting.h"

#include <cerrno>

#include <poll.h>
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

bool OsTakesBytesNow(NativeSerialHandle handle) {
    if (handle < 0) {
        return false;
    }
    pollfd look{handle, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&look, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // A hang-up or an error says yes: the write then reports it, as before.
    return ready != 0;
}

} // namespace kestrova
