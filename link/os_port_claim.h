#pragma once

#include <string>

#include "link/os_bytes_waiting.h"

namespace kestrova {

// Claims an open serial device for this program alone, whatever path it was opened by. On
// POSIX an exclusive advisory lock on the device itself: the serial port's lock file is
// named after the path, so the same device opened through a link and through its own name
// would otherwise be shared, and its exclusive-use flag does not stop a process running as
// root. False, with the reason, when another holder has the claim; a device that takes no
// such lock is not refused for it. On Windows the open is
// exclusive already and this always succeeds.
bool ClaimOpenDevice(NativeSerialHandle handle, std::string& reason);

// Why an open was refused when another program holds the device (its lock file, its
// exclusive-use flag, the claim above): the one wording every face shows.
inline constexpr const char* kDeviceInUse = "in use by another program";

// Whether a live program holds the device `path` leads to by a classic lock file (see
// port_lock_file.h) in one of the system's lock folders: then it is "in use by another
// program". A lock file naming a process that is gone is stale and removed. Nothing is
// opened but the lock files. Windows has no such files.
bool HeldByLockFile(const std::string& path);

// Whether this program may read and write the device at all, so that a refused open can
// be told apart: held by someone else, or forbidden to us. Looks without opening anything.
bool DeviceAccessAllowed(const std::string& path);

} // namespace kestrova
