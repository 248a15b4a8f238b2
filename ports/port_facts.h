#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/port_numbering.h"
#include "link/present_ports.h"

// What the system knows of the device behind a port number, for the interface dialog's tool
// tip: what the system lists of it (description, maker, serial number, USB ids), where the
// settings file routes it, and whether it is a pseudo-terminal without modem lines.
namespace kestrova {

struct PortFacts {
    std::string routedPath;   // the settings file's PortMap path; empty when not routed
    std::string resolvedPath; // where a link leads, when that is another path
    std::optional<PresentPort> listed;
    bool pseudoTerminal = false;
};

// Pseudo-terminal slaves and the master multiplexer ("/dev/pts/3", "/dev/ptmx").
bool IsPseudoTerminalPath(const std::string& path);

// The tool tip's lines for the facts, joined by line feeds; empty when nothing is known.
std::string PortFactsText(const PortFacts& facts);

// The facts of port `number` on this system: the map's path or the system's device, looked up
// in the system's port list and in the file system.
PortFacts SystemPortFacts(std::int16_t number, const PortMap& map);

} // namespace kestrova
