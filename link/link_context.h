#pragma once

#include <vector>

#include "link/link_seams.h"
#include "link/receive_engine.h"
#include "link/serial_component.h"
#include "state/window_state.h"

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

// Hears what the window's link does, for faces that only watch (the outcome panel, the
// session record). Called on the user-interface thread, after the pane has been written.
class LinkListener {
public:
    virtual ~LinkListener() = default;
    // A command frame went out from a send cycle or the device test (each repeat counts).
    virtual void commandSent(const std::string& frame, double now) { (void)frame, (void)now; }
    // The receive handler took an item (its reply, if any, has been written).
    virtual void itemTaken(const RxItem& item, double now) { (void)item, (void)now; }
    // Bytes the receive rules discarded without showing them.
    virtual void junkDropped(const std::string& bytes, double now) { (void)bytes, (void)now; }
};

// Empties the receive buffer whenever the port opens, closes or is lost, so the bytes of one
// connection are never glued to the answers of the next.
class ReceiveBufferReset : public SerialObserver {
public:
    ReceiveBufferReset(SerialComponent& port, ReceiveEngine& engine)
        : port_(port), engine_(engine) {}
    ~ReceiveBufferReset() override { port_.removeObserver(this); }
    ReceiveBufferReset(const ReceiveBufferReset&) = delete;
    ReceiveBufferReset& operator=(const ReceiveBufferReset&) = delete;

    void attach() { port_.addObserver(this); }
    void portOpenChanged(bool) override { engine_.clear(); }
    void portLost(const std::string&) override { engine_.clear(); }

private:
    SerialComponent& port_;
    ReceiveEngine& engine_;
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
    // How many waits of the window's exchanges (a send, the device test) are pumping events
    // right now. Counted in the waits themselves: only there can anything else run while an
    // exchange is under way. Whatever else wants the port (a test run) waits until this is
    // 0, or it would take an answer meant for the exchange.
    int exchangeDepth = 0;
    // The receive rules, working on the window's receive buffer.
    ReceiveEngine engine{state.sRxBuffer};
    ReceiveBufferReset bufferReset{port, engine};
    // Not owned; see LinkListener.
    std::vector<LinkListener*> listeners{};
};

inline constexpr const char* kCrLf = "\r\n";

// Counts itself in `depth` for as long as it lives.
class DepthCount {
public:
    explicit DepthCount(int& depth) : depth_(depth) { ++depth_; }
    ~DepthCount() { --depth_; }
    DepthCount(const DepthCount&) = delete;
    DepthCount& operator=(const DepthCount&) = delete;

private:
    int& depth_;
};

// True while an exchange of the window waits on the device.
inline bool ExchangeUnderWay(const LinkContext& link) {
    return link.exchangeDepth > 0;
}

} // namespace kestrova
