#pragma once

#include "state/window_state.h"
#include "link/link_context.h"
#include "ports/device_namespace.h"
#include "ports/key_state.h"

// What the port openers and the interface dialog need beyond the link: the program-wide port
// list, a few things of the main window, the keyboard and the device namespace.
namespace kestrova {

// The main window as the openers and the dialog see it; the window implements it, tests
// record the calls.
class PortWindowHooks {
public:
    virtual ~PortWindowHooks() = default;
    // Text of the first (leftmost) status-bar panel, which names the port in use.
    virtual void setStatusPanel1(const std::string& text) = 0;
    // Repaints the terminal pane at once, so progress shows while an opener still waits.
    virtual void refreshTerminal() = 0;
    // Switches the main window's one-second Timer1 on or off; every tick sets bTimerTick.
    virtual void setTimer1Enabled(bool enabled) = 0;
};

struct PortOpenContext {
    LinkContext& link;
    PortList& ports;
    PortWindowHooks& window;
    KeyState& keys;
    DeviceNamespace& devices;
};

} // namespace kestrova
