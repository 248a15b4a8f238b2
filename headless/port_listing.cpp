/*
 * Turns the present ports into tab-separated text lines. SystemPortListing walks the port names,
 * finds the device and the system's facts for each through the same map, and hands them to
 * PortListingLine, which passes every column through field so that a line has exactly four tabs.
 */
#include "headless/port_listing.h"

#include <cstdio>

#include "framing/display.h"
#include "link/qt_serial_component.h"

namespace kestrova {

namespace {

std::string field(const std::string& text) {
    if (text.empty()) {
        return "-";
    }
    std::string out = PrintableForm(text);
    // Done after PrintableForm, so that no tab in its result can split a column.
    for (char& c : out) {
        c = c == '\t' ? ' ' : c;
    }
    return out;
}

// A missing half prints as 0000: vendor 0403 alone gives 0403:0000. With neither, the empty text
// becomes "-" in field.
std::string usbIds(const PresentPort& port) {
    if (!port.vendorId && !port.productId) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", static_cast<unsigned>(port.vendorId.value_or(0)),
                  static_cast<unsigned>(port.productId.value_or(0)));
    return text;
}

} // namespace

std::string PortListingLine(const std::string& name, const std::string& device,
                            const PortFacts& facts) {
    std::string description;
    std::string serial;
    std::string ids;
    if (facts.listed) {
        description = facts.listed->description;
        serial = facts.listed->serialNumber;
        ids = usbIds(*facts.listed);
    }
    // What the system lists wins; the fallbacks only fill an empty description, the simulator
    // before the pseudo-terminal.
    if (description.empty() && device == kSimulatorTarget) {
        description = "the simulated PIN-pad";
    } else if (description.empty() && facts.pseudoTerminal) {
        description = "pseudo-terminal";
    }
    return field(name) + "\t" + field(device) + "\t" + field(description) + "\t" + field(serial) +
           "\t" + field(ids);
}

std::vector<std::string> SystemPortListing(const PortMap& map) {
    QtSerialComponent component;
    component.setPortMap(map);
    std::vector<std::string> lines;
    for (const std::string& name : component.portNames()) {
        const std::optional<int> number = PortNumberFromName(name);
        if (!number) {
            continue;
        }
        const std::string device = DeviceForPort(*number, map);
        lines.push_back(
            PortListingLine(name, device, SystemPortFacts(static_cast<std::int16_t>(*number), map)));
    }
    return lines;
}

} // namespace kestrova
