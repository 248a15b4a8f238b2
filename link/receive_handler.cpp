#include "link/receive_handler.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "decode/decode_response.h"
#include "framing/control_chars.h"
#include "framing/display.h"
#include "link/send_cycle.h"

namespace kestrova {

namespace {

constexpr double kEntryDeadlineSeconds = 0.5;
constexpr double kItemDeadlineSeconds = 0.1;
constexpr int kPassSleepMs = 100;
// Passes may nest (events run inside a pass); beyond this depth a receive event leaves
// the bytes to the passes already running, which read until nothing is waiting.
constexpr int kMaxReceivePassDepth = 4;

struct SingleCharItem {
    RxItemKind kind;
    const char* text;
    bool WindowState::*flag; // set besides bResponseReady; null for none
};

constexpr std::array<SingleCharItem, 3> kSingleCharItems{{
    {RxItemKind::Ack, " (ACK rcvd)", &WindowState::bAckRcvd},
    {RxItemKind::Eot, "(EOT rcvd)", nullptr},
    {RxItemKind::Nak, " (Rcvd NAK)", &WindowState::bNakRcvd},
}};

struct EventReport {
    int code;
    const char* text;
};

constexpr std::array<EventReport, 4> kPlainReports{{
    {kCommEvSend, "Event_Send"},
    {kCommEvCd, "Event_Carrier"},
    {kCommEvEof, "Event_Eof"},
    {kCommEvTransfer, "Event_Transfer"},
}};

const char* trueFalse(bool value) {
    return value ? "True" : "False";
}

// Puts the receive threshold back to 1 on every way out of the handler.
class ThresholdRestore {
public:
    explicit ThresholdRestore(SerialComponent& port) : port_(port) {}
    ~ThresholdRestore() { port_.setRThreshold(1); }
    ThresholdRestore(const ThresholdRestore&) = delete;
    ThresholdRestore& operator=(const ThresholdRestore&) = delete;

private:
    SerialComponent& port_;
};

// Appends what is waiting to the receive buffer; true when something was appended.
bool readWaiting(LinkContext& link) {
    if (link.port.inBufferCount() <= 0) {
        return false;
    }
    std::string bytes = link.port.input();
    if (bytes.empty()) {
        link.prompts.message("didn't get input", "", PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    // Each run with the time it reached the program, which may be a pass's sleep or two
    // before now.
    const double now = link.pump.now();
    std::size_t at = 0;
    for (const ByteArrival& run : link.port.lastInputArrivals()) {
        const std::size_t count = std::min(run.bytes, bytes.size() - at);
        link.engine.received(std::string_view(bytes).substr(at, count), now - run.secondsBefore);
        at += count;
    }
    link.engine.received(std::string_view(bytes).substr(at), now);
    return true;
}

void tellJunk(LinkContext& link, const std::string& junk) {
    if (junk.empty()) {
        return;
    }
    const double now = link.pump.now();
    for (LinkListener* listener : link.listeners) {
        listener->junkDropped(junk, now);
    }
}

void tellItem(LinkContext& link, const RxItem& item) {
    const double now = link.pump.now();
    for (LinkListener* listener : link.listeners) {
        listener->itemTaken(item, now);
    }
}

// The frame is already out of the buffer (taken before anything can run events, which
// SendThisData may): a pass nested in there sees only the bytes behind it.
void showFrame(LinkContext& link, const RxItem& item) {
    WindowState& state = link.state;
    SendThisData(link, std::string(1, item.reply));
    link.terminal.append(FrameLineText(item) + kCrLf);
    if (item.lrcValid) {
        link.terminal.append(DecodedLineText(item) + kCrLf);
    }
    state.bResponseValid = item.lrcValid;
    state.bResponseReady = true;
    state.sResponse = item.bytes;
}

// Takes one item from the front of the buffer; true when one was taken.
bool takeFramedItem(LinkContext& link, double& deadline) {
    const RxTake take = link.engine.takeFramed(link.pump.now());
    tellJunk(link, take.junk);
    if (!take.item) {
        return false;
    }
    const RxItem& item = *take.item;
    deadline = link.pump.now() + kItemDeadlineSeconds;
    switch (item.kind) {
    case RxItemKind::Frame:
        showFrame(link, item);
        break;
    case RxItemKind::Dropped:
        link.terminal.append(std::string(kCrLf) + DroppedLineText(item) + kCrLf);
        break;
    default:
        for (const SingleCharItem& single : kSingleCharItems) {
            if (item.kind == single.kind) {
                if (single.flag != nullptr) {
                    link.state.*single.flag = true;
                }
                link.state.bResponseReady = true;
                link.terminal.append(std::string(single.text) + kCrLf);
            }
        }
        break;
    }
    tellItem(link, item);
    return true;
}

enum class UdvStep { Leave, Continue };

UdvStep takeUdvLine(LinkContext& link) {
    if (link.engine.empty()) {
        return UdvStep::Leave;
    }
    const RxTake take = link.engine.takeLine(link.pump.now());
    if (!take.item) {
        return UdvStep::Continue;
    }
    WindowState& state = link.state;
    state.bResponseReady = true;
    link.terminal.append(std::string(kCrLf) + "UDV Rcvd <--  " +
                         FormatForDisplay(take.item->bytes, state.ViewMode) + kCrLf);
    state.sResponse = take.item->bytes;
    state.bResponseValid = true;
    tellItem(link, *take.item);
    return UdvStep::Continue;
}

void receivePass(LinkContext& link, double deadline) {
    if (link.port.inBufferCount() <= 0) {
        return;
    }
    if (link.receivePassDepth >= kMaxReceivePassDepth) {
        return;
    }
    DepthCount depth(link.receivePassDepth);
    WindowState& state = link.state;
    while (true) {
        readWaiting(link);
        link.pump.sleepMs(kPassSleepMs);
        readWaiting(link);
        if (state.bUdvMode) {
            if (takeUdvLine(link) == UdvStep::Leave) {
                return;
            }
        } else if (takeFramedItem(link, deadline)) {
            // One item per pass keeps the design's pace; a flood is drained at once.
            while (link.engine.size() > kBacklogBytes && takeFramedItem(link, deadline)) {
            }
        }
        link.pump.sleepMs(kPassSleepMs);
        link.pump.processEvents();

        const bool waiting = link.port.inBufferCount() > 0;
        // A partial frame keeps the pass polling for its rest, but only while a port is
        // open to bring it; otherwise it waits in the buffer for the next receive event.
        const bool holding = !state.sRxBuffer.empty() && link.port.portOpen();
        if (!waiting && !holding && link.pump.now() >= deadline) {
            return;
        }
    }
}

} // namespace

void HandleCommEvent(LinkContext& link) {
    link.port.setRThreshold(0);
    const ThresholdRestore restore(link.port);
    const double deadline = link.pump.now() + kEntryDeadlineSeconds;
    const int code = link.port.commEvent();

    for (const EventReport& report : kPlainReports) {
        if (code == report.code) {
            link.terminal.append(std::string(kCrLf) + report.text + kCrLf);
            return;
        }
    }
    switch (code) {
    case kCommEvReceive:
        receivePass(link, deadline);
        return;
    case kCommEvCts: {
        const bool cts = link.port.cts();
        const bool dsr = link.port.dsr();
        const char* dock = cts ? (dsr ? " Placed in dock" : " Cable connected")
                               : (dsr ? " Removed from dock" : " Cable disconnected");
        link.terminal.append(std::string(kCrLf) + "Event_Cts -> " + trueFalse(cts) + dock + kCrLf);
        return;
    }
    case kCommEvDsr: {
        const bool dsr = link.port.dsr();
        link.terminal.append(std::string(kCrLf) + "Event_Dsr -> " + trueFalse(dsr) + " (" +
                             (dsr ? "Cable connected" : "Cable disconnected") + ")" + kCrLf);
        return;
    }
    case kCommErRxOver:
        link.prompts.message("Comm Error # " + std::to_string(code) + "\rInBuffer Overflow",
                             "OnComm", PromptButtons::Ok, PromptIcon::None);
        return;
    default:
        return;
    }
}

void AttachReceiveHandler(LinkContext& link) {
    link.bufferReset.attach();
    link.port.setCommHandler([&link] { HandleCommEvent(link); });
    link.port.setPortLostHandler(
        [&link](const std::string& line) { link.terminal.append(kCrLf + line + kCrLf); });
}

} // namespace kestrova
