#pragma once

#include "state/window_state.h"
#include "ports/registry.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova {

class frmMain;

// What the load sequence works with besides the window: the program-wide port list, where the
// ports come from, and the commands that choose and open a port. The program binds them to the
// interface dialog and the two openers; tests bind them to the simulated PIN-pad or to
// recorders.
struct StartupEnvironment {
    PortList& ports;
    const Registry& registry;
    // Names ("COM1", ...) of the ordinary ports present, in the serial component's order.
    std::function<std::vector<std::string>()> portNames;
    // The Comms command: the interface dialog, then the chosen port opened.
    std::function<void()> comms;
    // The openers of an ordinary port and of the USB device's virtual port.
    std::function<bool()> openSerial;
    std::function<bool()> openUdv;
    // Runs once the saved port number and line settings are on the serial component, before
    // the pane is cleared and the port opened (the session log starts here, so its header
    // names them and it records the opening).
    std::function<void()> settingsApplied = {};
};

// Which opener the last step used, for the caller's record.
enum class StartOpener { None, Serial, Udv };

struct StartOutcome {
    int portsListed = 0;
    int portsDropped = 0;        // found after every slot of the list was taken
    bool savedPortFound = false; // the saved port was among the entries
    bool dialogShown = false;    // the Comms command ran
    StartOpener opener = StartOpener::None;
};

// The component's receive threshold after start: a receive event for every waiting byte.
inline constexpr int kStartReceiveThreshold = 1;

// The main window's load sequence, run once: placement restored and the window shown, the
// ports scanned, the settings loaded and shown, the serial component given its port number
// and line settings, the saved port looked up in the list, the last command set loaded, and
// the port opened, after the interface dialog when the saved port is not there. A step that
// fails is skipped silently; nothing here indexes outside the port list.
StartOutcome StartMainWindow(frmMain& window, const std::string& iniFileName,
                             StartupEnvironment& environment);

// The line the pane gets when a scan found more ports than the list holds.
std::string DroppedPortsLine(int dropped);

} // namespace kestrova
