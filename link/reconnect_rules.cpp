/*
 * Decides, without touching a port, what to remember of an open port and what to reopen after it
 * is lost. WatchedPortFor takes the record at the open; the poll in reconnect_watcher.cpp then
 * passes it through MayBeTheLostDevice, NeedsPortList and ListPacing, and ChooseReopen gives the
 * verdict from their results. Only ListPacing keeps state between calls; the other functions work
 * from their arguments alone.
 */
#include "link/reconnect_rules.h"

#include "link/terminal_reach.h"

namespace kestrova {

namespace {

// Both sides know the id: they must agree. One side silent: no objection.
bool idAgrees(const std::optional<std::uint16_t>& a, const std::optional<std::uint16_t>& b) {
    return !a || !b || *a == *b;
}

// The number a listed port has under the naming, when that number leads back to it (the
// settings file may have given the number to another device).
std::optional<Reopen> reopenFor(const PresentPort& port, const PortMap& map,
                                const PortNaming& naming) {
    // The location is tried before the name, and the first one whose number leads back to the same
    // text wins; a port with neither gives nothing.
    for (const std::string* device : {&port.location, &port.name}) {
        if (device->empty()) {
            continue;
        }
        const std::optional<int> number = naming.portForDevice(*device);
        if (number && DeviceForPort(*number, map, naming) == *device) {
            return Reopen{*number, *device};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<WatchedPort> WatchedPortFor(int number, const PortMap& map,
                                          const std::vector<PresentPort>& present,
                                          const std::string& resolvedPath,
                                          const PortNaming& naming) {
    const std::string device = DeviceForPort(number, map, naming);
    if (device.empty() || device == kSimulatorTarget) {
        return std::nullopt;
    }
    WatchedPort watched;
    watched.number = number;
    watched.path = device;
    // Routed means the map itself holds the number, which later makes the path alone decide the
    // return.
    watched.routed = map.count(number) > 0;
    // A device missing from the list is still watched, but with no serial number and no ids, so it
    // can only be recognised by its path.
    if (const auto listed = FindPresentPort(present, device, resolvedPath)) {
        watched.serialNumber = listed->serialNumber;
        watched.vendorId = listed->vendorId;
        watched.productId = listed->productId;
    }
    return watched;
}

bool IsSameDevice(const WatchedPort& lost, const PresentPort& candidate) {
    // The test for an empty serial number keeps two adapters that both report none from matching
    // each other.
    return !lost.serialNumber.empty() && candidate.serialNumber == lost.serialNumber &&
           idAgrees(lost.vendorId, candidate.vendorId) &&
           idAgrees(lost.productId, candidate.productId);
}

bool MayBeTheLostDevice(const DeviceIdentity& atOpen, const DeviceIdentity& now) {
    // Whatever was there before: a terminal named by its number, or reached through a link
    // older than it, is whoever asked for a terminal last.
    const TerminalReach reach = ReachOf(now);
    if (reach == TerminalReach::ByNumber || reach == TerminalReach::ThroughALinkLeftBehind) {
        return false;
    }
    if (!atOpen.known) {
        return true;
    }
    if (!now.known) {
        return false;
    }
    // From here both identities are known. Two real device nodes pass; if either side is a
    // pseudo-terminal, only links that differ from those at the open let it through.
    if (!atOpen.pseudoTerminal && !now.pseudoTerminal) {
        return true;
    }
    return !now.links.empty() && now.links != atOpen.links;
}

bool NeedsPortList(const WatchedPort& lost, bool pathPresent) {
    if (lost.routed) {
        return false;
    }
    // With a serial number the list is needed even when the path exists, since another adapter may
    // have taken that path.
    return !lost.serialNumber.empty() || !pathPresent;
}

bool ListPacing::listNow(const std::string& stamp) {
    if (stamp.empty()) {
        // True on looks 0, 4, 8 and so on, so the first look of a watch reads the list.
        return looksSince_++ % kLooksWithoutStamp == 0;
    }
    // A new stamp restarts the count: that look and the next seven read the list, then none do
    // until the stamp changes again.
    if (!last_ || *last_ != stamp) {
        last_ = stamp;
        looksSince_ = 0;
    }
    if (looksSince_ >= kLooksAfterChange) {
        return false;
    }
    ++looksSince_;
    return true;
}

std::optional<Reopen> ChooseReopen(const WatchedPort& lost, const std::vector<PresentPort>& present,
                                   bool pathPresent, const PortMap& map, const PortNaming& naming) {
    if (lost.path.empty() || lost.number <= 0) {
        return std::nullopt;
    }
    const Reopen same{lost.number, lost.path};
    if (lost.routed) {
        return pathPresent ? std::optional<Reopen>(same) : std::nullopt;
    }
    const std::optional<PresentPort> atPath = FindPresentPort(present, lost.path);
    // The old path is checked before the scan, so an adapter that returned to its place keeps its
    // number. A match elsewhere that has no usable number is passed over and the scan goes on.
    if (!lost.serialNumber.empty()) {
        if (atPath && IsSameDevice(lost, *atPath)) {
            return same;
        }
        for (const PresentPort& candidate : present) {
            if (IsSameDevice(lost, candidate)) {
                if (auto moved = reopenFor(candidate, map, naming)) {
                    return moved;
                }
            }
        }
        // Something else now answers at the old path: not our device.
        if (atPath && !atPath->serialNumber.empty()) {
            return std::nullopt;
        }
    }
    if (atPath || pathPresent) {
        return same;
    }
    return std::nullopt;
}

std::string PortBackLine(int lostNumber, const Reopen& reopened) {
    std::string line = "Port " + PortNameFor(reopened.number) + " back";
    if (reopened.number != lostNumber) {
        line += " (was " + PortNameFor(lostNumber) + ", now " + reopened.path + ")";
    }
    return line;
}

std::string EntryForMovedPort(const std::string& entry, int number) {
    const std::size_t arrow = entry.find("->");
    // The text from the arrow on is kept: "COM33->abc" with number 34 becomes "COM34->abc". The
    // part before the arrow must read as a port name.
    if (arrow != std::string::npos && PortNumberFromName(entry.substr(0, arrow))) {
        return PortNameFor(number) + entry.substr(arrow);
    }
    return PortNameFor(number) + "->(physical port)";
}

} // namespace kestrova
