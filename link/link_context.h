#pragma once

#include "app/window_state.h"
#include "link/link_seams.h"
#include "link/serial_component.h"

namespace kestrova {

// The command list operations of the main window that a send ends with. The window
// implements them on its command box; tests record the calls.
class CommandListHooks {
public:
    virtual ~CommandListHooks() = default;
    // Adds the command box's text as a new last entry unless an entry already equals it
    // (both trimmed of spaces), then selects the first equal entry (see ApplyAppendRule).
    virtual void applyAppendRule() = 0;
    // Selects the entry after the selected one (the first when none is selected) and looks
    // its text up in the catalogue; does nothing on the last entry or an empty list (see
    // NextEntryIndex).
    virtual void selectNextEntry() = 0;
    virtual void updateCommandLineStatus() = 0;
};

// Everything the link works on. The main window owns one and keeps it alive as long as
// the serial component may raise events.
struct LinkContext {
    WindowState& state;
    SerialComponent& port;
    TerminalSink& terminal;
    EventPump& pump;
    MessagePrompts& prompts;
    LinkWindowHooks& window;
    CommandListHooks* commandList = nullptr; // null: the send skips the list steps

    // How many receive passes are running inside one another right now.
    int receivePassDepth = 0;
};

inline constexpr const char* kCrLf = "\r\n";

} // namespace kestrova
