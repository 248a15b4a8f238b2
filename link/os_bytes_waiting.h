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

// Whether the system would take at least one more byte for the device now. A device that
// stops reading fills the line's buffer, and a write then fails with "try again": that is
// a device not taking bytes yet, never a device gone. True where writes never fail so.
bool OsTakesBytesNow(NativeSerialHandle handle);

} // namespace kestrova
