/*
 * Looks a device path up in a list of ports by exact string comparison; the first match is
 * returned as a copy.
 */
#include "link/present_ports.h"

namespace kestrova {

std::optional<PresentPort> FindPresentPort(const std::vector<PresentPort>& present,
                                           const std::string& path,
                                           const std::string& resolvedPath) {
    if (path.empty()) {
        return std::nullopt;
    }
    for (const PresentPort& port : present) {
        // Without the emptiness check, an unresolved path would match an entry with no location.
        if (port.location == path || port.name == path ||
            (!resolvedPath.empty() && port.location == resolvedPath)) {
            return port;
        }
    }
    return std::nullopt;
}

} // namespace kestrova
