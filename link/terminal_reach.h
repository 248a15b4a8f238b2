#pragma once

#include "link/device_identity.h"

// Whose pseudo-terminal a path leads to, as far as the file system can tell. A freed
// terminal's number goes to the next program on the machine that asks for one, and the
// terminal is made anew for it, so a link made before the terminal it now names was made for
// an earlier one: that link was left behind by a device that died, and the terminal belongs
// to another program. Every open of a port and every look for one that is away asks this.
namespace kestrova {

enum class TerminalReach {
    NotATerminal,           // a device node of its own (a serial port, an adapter), or unknown
    ByNumber,               // the terminal's own path (/dev/pts/N), no link on the way
    ThroughItsLink,         // the link naming it was made with it or after it
    ThroughALinkLeftBehind, // the link naming it is older than it: another program's terminal
};

// How `identity` reaches its device. Only the last link on the way counts (the one that names
// the terminal): links before it may be older aliases of a path that a device program makes
// anew. A link is taken as made at the earlier of its two stamps, and a stamp kept to whole
// seconds (a file system without finer ones) is compared by the second.
TerminalReach ReachOf(const DeviceIdentity& identity);

// The refusal of a path that leads through a link left behind, in every face's words.
inline constexpr const char* kLinkLeftBehind =
    "leads to another program's pseudo-terminal (the link is older than the terminal)";

} // namespace kestrova
