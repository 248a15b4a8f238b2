#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which device a path leads to, as far as the file system can tell: every symbolic link on
// the way and the device node at the end, each with the stamps that change when it is made
// anew. A pseudo-terminal's number is handed to the next program that asks for one the moment
// it is freed, so a path that exists again after a loss proves nothing by itself; these facts
// tell a link that its device made again from one left behind. Plain data; the system's
// calls fill it (one file per operating system).
namespace kestrova {

// One file on the way from the path to the device.
struct FileStamp {
    std::uint64_t fileSystem = 0;
    std::uint64_t inode = 0;
    std::int64_t changedNs = 0; // status change time: the moment the file was made, for these
    std::string target;         // a link's text; empty for the node
    // Modification time: for a link, when it was made (a link's text is never changed; a
    // rename moves only its change time). A node's moves as it is used.
    std::int64_t madeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

struct DeviceIdentity {
    // False where the system tells none of this (Windows) and while the path leads to no
    // device node: nothing can then be judged from it.
    bool known = false;
    std::vector<FileStamp> links; // the links followed from the path, in order
    FileStamp node;
    std::uint64_t deviceNumber = 0; // which device the node stands for (major and minor)
    bool pseudoTerminal = false;
};

// The identity of what `path` leads to now, read from the file system without opening it.
DeviceIdentity IdentifyDevice(const std::string& path);

} // namespace kestrova
