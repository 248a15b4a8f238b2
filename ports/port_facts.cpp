/*
 * Turns the facts gathered about a port into tool tip text and recognises pseudo-terminal paths by
 * their spelling alone, without touching the file system. PortFactsText collects the lines that
 * have something to say in a fixed order, then joins them, so absent facts leave no blank lines.
 */
#include "ports/port_facts.h"

#include <cstdio>
#include <vector>

namespace kestrova {

namespace {

// Pads with zeros to four lower-case digits, so 0x12 becomes "0012"; a 16-bit value plus its NUL
// fits the buffer easily.
std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

} // namespace

bool IsPseudoTerminalPath(const std::string& path) {
    constexpr std::string_view kSlaves = "/dev/pts/";
    // The size test demands something after the slash, so the bare directory "/dev/pts/" is not
    // taken for a terminal.
    return path == "/dev/ptmx" ||
           (path.size() > kSlaves.size() && path.compare(0, kSlaves.size(), kSlaves) == 0);
}

std::string PortFactsText(const PortFacts& facts) {
    std::vector<std::string> lines;
    if (!facts.routedPath.empty()) {
        std::string line = "Routed by the settings file (PortMap) to " + facts.routedPath;
        if (!facts.resolvedPath.empty() && facts.resolvedPath != facts.routedPath) {
            line += ", which leads to " + facts.resolvedPath;
        }
        lines.push_back(line);
    }
    if (facts.listed) {
        const PresentPort& port = *facts.listed;
        if (!port.description.empty()) {
            lines.push_back("Description: " + port.description);
        }
        if (!port.manufacturer.empty()) {
            lines.push_back("Manufacturer: " + port.manufacturer);
        }
        if (!port.serialNumber.empty()) {
            lines.push_back("Serial number: " + port.serialNumber);
        }
        std::string ids;
        if (port.vendorId) {
            ids = "Vendor id " + hex4(*port.vendorId);
        }
        if (port.productId) {
            // The wording depends on whether a vendor id came first: "Vendor id 0012, product id
            // 00ab", or "Product id 00ab" alone.
            ids += (ids.empty() ? "Product id " : ", product id ") + hex4(*port.productId);
        }
        if (!ids.empty()) {
            lines.push_back(ids);
        }
    }
    if (facts.pseudoTerminal) {
        lines.push_back("No modem lines (pseudo-terminal): reported as docked");
    }
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

} // namespace kestrova
