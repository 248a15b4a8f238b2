#pragma once

namespace kestrova {

// The operating system's handle of an open serial device, as QSerialPort::handle() gives it:
// a file descriptor here, a HANDLE on Windows. Spelled without Qt so that the system calls
// below can be built and tested where Qt is not at hand; the serial component checks that
// the two agree.
#ifdef _WIN32
using NativeSerialHandle = void*;
#else
using NativeSerialHandle = int;
#endif

// Bytes the operating system holds for an open serial device that have not yet been read
// into the program (0 when the count cannot be had).
int OsBytesWaiting(NativeSerialHandle handle);

} // namespace kestrova
