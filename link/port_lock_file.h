#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The serial port's classic lock file, as other programs on the machine make it: a file
// "LCK..name" in the lock folder holding the process id of the program that has the port
// open. Qt's own lock takes a lock file of another program's making for a stale one of its own
// and replaces it, which would share the port; these read the file the way its makers meant.
namespace kestrova {

// The process a lock file names: its first line as decimal text (padded with spaces, as most
// programs write it, or as Qt writes it, followed by more lines), or, when the file is exactly
// four bytes, one binary number (the oldest form). Nothing when it names no process.
std::optional<long long> LockFileProcess(std::string_view content);

// The names ("LCK..pts_9") a program holding the device may have given its lock file, for the
// path the port is opened by and for the device node it leads to: the path past "/dev/" with
// its slashes as underscores (the whole path so for one elsewhere), as Qt names them, and the
// node's last part alone, as the older programs do. No name twice.
std::vector<std::string> LockFileNames(const std::string& path, const std::string& node);

} // namespace kestrova
