#include "link/os_bytes_waiting.h"

#include <windows.h>

namespace kestrova {

int OsBytesWaiting(qintptr handle) {
    if (handle == 0 || reinterpret_cast<HANDLE>(handle) == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(reinterpret_cast<HANDLE>(handle), &errors, &status)) {
        return 0;
    }
    return static_cast<int>(status.cbInQue);
}

} // namespace kestrova
