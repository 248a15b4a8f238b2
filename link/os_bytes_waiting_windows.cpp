#include "link/os_bytes_waiting.h"

#include <windows.h>

namespace kestrova {

int OsBytesWaiting(NativeSerialHandle handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handle, &errors, &status)) {
        return 0;
    }
    return static_cast<int>(status.cbInQue);
}

// Writes on Windows are overlapped: a full line queues them, it never refuses one.
bool OsTakesBytesNow(NativeSerialHandle handle) {
    (void)handle;
    return true;
}

} // namespace kestrova
