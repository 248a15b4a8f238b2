#pragma once

#include <string>
#include <vector>

#include "link/port_numbering.h"
#include "ports/port_facts.h"

// "kestrova-tester --list-ports": the ports the interface dialog offers, one line each, with
// what the system knows of them, so a CI job or an SSH session can find its device without a
// window.
namespace kestrova {

// One line, the fields separated by tabs: the port's name, the device it leads to, the
// description, the serial number and the USB ids as VID:PID in hex; "-" where nothing is
// known. "COM33\t/dev/ttyUSB0\tFT232R USB UART\tA50285BI\t0403:6001"
std::string PortListingLine(const std::string& name, const std::string& device,
                            const PortFacts& facts);

// The lines for the ports present on this system, the map's entries included.
std::vector<std::string> SystemPortListing(const PortMap& map);

} // namespace kestrova
