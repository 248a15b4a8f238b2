#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/device_identity.h"
#include "link/port_numbering.h"
#include "link/present_ports.h"

// The decisions behind reopening a port that was lost: what to remember of it while it is
// open, whether something that appeared is the same device, and which number to reopen.
// Plain functions over plain data; the watcher that asks them is thin.
namespace kestrova {

// The port as it was when it opened, kept for its return.
struct WatchedPort {
    int number = 0;
    std::string path;    // the device the number led to
    bool routed = false; // the settings file's PortMap chose the path
    // A USB adapter's identity, as the system listed it at the open; an empty serial number
    // means none is known (a plain serial port, a pseudo-terminal).
    std::string serialNumber;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    // What the path led to at the open (the watcher fills it in).
    DeviceIdentity identity;
};

// What to remember of port `number` when it opens; nothing when there is nothing that could
// come back (the simulated PIN-pad, a number without a device). `resolvedPath` is the path a
// link (such as /dev/serial/by-id/...) leads to, when the caller knows it.
std::optional<WatchedPort> WatchedPortFor(int number, const PortMap& map,
                                          const std::vector<PresentPort>& present,
                                          const std::string& resolvedPath = {},
                                          const PortNaming& naming = SystemPortNaming());

// True when `candidate` is the lost USB adapter: the same serial number, and the same vendor
// and product ids where both sides know them. Without a serial number nothing matches.
bool IsSameDevice(const WatchedPort& lost, const PresentPort& candidate);

// Whether what the lost path leads to now may be the device that was lost, judged from the
// identities at the open and now. A device node of its own (a serial port, a USB adapter's
// node) may be: the serial number decides between adapters. A pseudo-terminal only when a
// link on the path was made anew since the open (as a device program makes its link again
// when it restarts): its number alone is handed to whichever program asks next, so a
// pseudo-terminal named by number, or reached through a link left behind, is another
// program's. Where nothing was known at the open (Windows, a port not opened yet), anything
// present may be, but a pseudo-terminal named by its number or reached through a link older
// than it (ReachOf): a terminal that appears there is another program's.
bool MayBeTheLostDevice(const DeviceIdentity& atOpen, const DeviceIdentity& now);

// Whether the system's port list is needed to decide (listing costs more than looking at one
// path, and a routed path or a plain port at its old path is decided without it).
bool NeedsPortList(const WatchedPort& lost, bool pathPresent);

// Paces the reading of the system's port list while a USB adapter is away: reading it costs
// milliseconds, looking at the devices' stamp (when the system's device nodes last changed)
// costs nothing. The list is read when the stamp changes and for a few looks after (a new
// device's details can come a moment after its node); where the system gives no stamp, every
// few looks.
class ListPacing {
public:
    static constexpr int kLooksAfterChange = 8;
    static constexpr int kLooksWithoutStamp = 4;

    // Whether this look reads the list; `stamp` is empty where the system gives none.
    bool listNow(const std::string& stamp);

private:
    std::optional<std::string> last_;
    int looksSince_ = 0;
};

struct Reopen {
    int number = 0;
    std::string path;
};

// What to reopen now, or nothing while the device is still away. `pathPresent`: the lost
// path exists again. A routed port is back when its path is; a USB adapter when its serial
// number shows up, at its old path or under another name (the number follows the name, as
// long as that number leads to that device); any other port when its path is back. A
// different adapter at the old path (another serial number listed there) is not the device.
std::optional<Reopen> ChooseReopen(const WatchedPort& lost, const std::vector<PresentPort>& present,
                                   bool pathPresent, const PortMap& map,
                                   const PortNaming& naming = SystemPortNaming());

// The pane's line for a port that came back (without line ends): "Port COM41 back", or,
// when it came back under another number, "Port COM34 back (was COM33, now /dev/ttyUSB1)".
std::string PortBackLine(int lostNumber, const Reopen& reopened);

// The port-list entry naming the port after its number moved: the number of an entry that
// begins "COMn->" is replaced; any other entry gives "COMm->(physical port)".
std::string EntryForMovedPort(const std::string& entry, int number);

} // namespace kestrova
