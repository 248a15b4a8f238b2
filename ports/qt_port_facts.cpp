/*
 * Gathers the facts of a port number through Qt's file functions and the system's port list,
 * leaving them all empty when the number has no device or leads to the simulator.
 */
#include "ports/port_facts.h"

#include <QFileInfo>

namespace kestrova {

PortFacts SystemPortFacts(std::int16_t number, const PortMap& map) {
    PortFacts facts;
    const std::string device = DeviceForPort(number, map);
    if (device.empty() || device == kSimulatorTarget) {
        return facts;
    }
    if (map.count(number) > 0) {
        facts.routedPath = device;
    }
    // canonicalFilePath follows links and returns an empty string for a path that does not exist,
    // so the pseudo-terminal test below falls back to the device path.
    const std::string resolved =
        QFileInfo(QString::fromStdString(device)).canonicalFilePath().toStdString();
    if (resolved != device) {
        facts.resolvedPath = resolved;
    }
    facts.listed = FindPresentPort(ListPresentPorts(), device, resolved);
    facts.pseudoTerminal = IsPseudoTerminalPath(resolved.empty() ? device : resolved);
    return facts;
}

} // namespace kestrova
