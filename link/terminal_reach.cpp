#include "link/terminal_reach.h"

#include <algorithm>

namespace kestrova {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// The floor of `ns` to a whole second, for negative times too.
std::int64_t wholeSeconds(std::int64_t ns) {
    return ns >= 0 ? ns / kNsPerSecond : -((-ns + kNsPerSecond - 1) / kNsPerSecond);
}

bool madeNoEarlierThan(std::int64_t linkMade, std::int64_t terminalMade) {
    if (linkMade % kNsPerSecond == 0) {
        return wholeSeconds(linkMade) >= wholeSeconds(terminalMade);
    }
    return linkMade >= terminalMade;
}

} // namespace

TerminalReach ReachOf(const DeviceIdentity& identity) {
    if (!identity.known || !identity.pseudoTerminal) {
        return TerminalReach::NotATerminal;
    }
    if (identity.links.empty()) {
        return TerminalReach::ByNumber;
    }
    const FileStamp& naming = identity.links.back();
    const std::int64_t linkMade = std::min(naming.changedNs, naming.madeNs);
    // A terminal's status change time is the moment it was made: reading and writing it move
    // only its other two stamps. A later change of its owner or mode moves it too; a link
    // made before that is then refused, which errs on the safe side.
    return madeNoEarlierThan(linkMade, identity.node.changedNs)
               ? TerminalReach::ThroughItsLink
               : TerminalReach::ThroughALinkLeftBehind;
}

} // namespace kestrova
