#include "link/receive_handler.h"

#include <array>
#include <string>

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
    char byte;
    const char* text;
    bool WindowState::*flag; // set besides bResponseReady; null for none
};

constexpr std::array<SingleCharItem, 3> kSingleCharItems{{
    {ACK, " (ACK rcvd)", &WindowState::bAckRcvd},
    {EOT, "(EOT rcvd)", nullptr},
    {NAK, " (Rcvd NAK)", &WindowState::bNakRcvd},
}};

struct FrameKind {
    char start;
    char end;
};

constexpr std::array<FrameKind, 2> kFrameKinds{{{STX, ETX}, {SI, SO}}};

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

class DepthCount {
public:
    explicit DepthCount(int& depth) : depth_(depth) { ++depth_; }
    ~DepthCount() { --depth_; }
    DepthCount(const DepthCount&) = delete;
    DepthCount& operator=(const DepthCount&) = delete;

private:
    int& depth_;
};

// Appends what is waiting to sRxBuffer; true when something was appended.
bool readWaiting(LinkContext& link) {
    if (link.port.inBufferCount() <= 0) {
        return false;
    }
    std::string bytes = link.port.input();
    if (bytes.empty()) {
        link.prompts.message("didn't get input", "", PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    link.state.sRxBuffer += bytes;
    return true;
}

void handleFrame(LinkContext& link, char end) {
    WindowState& state = link.state;
    const std::size_t p = state.sRxBuffer.find(end, 1);
    if (p == std::string::npos || p + 1 >= state.sRxBuffer.size()) {
        return; // the end character or the LRC is still to come
    }
    // Take the frame out before anything can run events (SendThisData may), so a pass
    // nested in there sees only the bytes behind it: nothing is handled twice.
    const std::string whole = state.sRxBuffer;
    const std::string frame = whole.substr(0, p + 2);
    state.sRxBuffer.erase(0, p + 2);

    if (Valid_Response(std::string_view(frame).substr(1))) {
        SendThisData(link, std::string(1, ACK));
        link.terminal.append("Rcvd <--  " + FormatForDisplay(whole, 0) + " (ACK sent)" + kCrLf);
        const std::string_view shown(whole.data(), whole.size() - 1);
        link.terminal.append(DecodeResponse(FormatForDisplay(shown, 0)) + kCrLf);
        state.bResponseValid = true;
    } else {
        SendThisData(link, std::string(1, NAK));
        link.terminal.append("Rcvd <--  " + FormatForDisplay(whole, 0) + " (NAK sent)" + kCrLf);
        state.bResponseValid = false;
    }
    state.bResponseReady = true;
    state.sResponse = frame;
}

void takeFramedItem(LinkContext& link, double& deadline) {
    WindowState& state = link.state;
    if (state.sRxBuffer.empty()) {
        return;
    }
    const char head = state.sRxBuffer.front();
    for (const FrameKind& kind : kFrameKinds) {
        if (head == kind.start) {
            deadline = link.pump.now() + kItemDeadlineSeconds;
            handleFrame(link, kind.end);
            return;
        }
    }
    for (const SingleCharItem& item : kSingleCharItems) {
        if (head == item.byte) {
            deadline = link.pump.now() + kItemDeadlineSeconds;
            if (item.flag != nullptr) {
                state.*item.flag = true;
            }
            state.bResponseReady = true;
            state.sRxBuffer.erase(0, 1);
            link.terminal.append(std::string(item.text) + kCrLf);
            return;
        }
    }
    state.sRxBuffer.erase(0, 1);
}

enum class UdvStep { Leave, Continue };

UdvStep takeUdvLine(LinkContext& link, double lastByteTime) {
    WindowState& state = link.state;
    if (state.sRxBuffer.empty()) {
        return UdvStep::Leave;
    }
    const bool complete = state.sRxBuffer.back() == LF;
    if (!complete && link.pump.now() - lastByteTime < kUdvLineGraceSeconds) {
        return UdvStep::Continue;
    }
    std::string line = std::move(state.sRxBuffer);
    state.sRxBuffer.clear();
    state.bResponseReady = true;
    link.terminal.append(std::string(kCrLf) + "UDV Rcvd <--  " +
                         FormatForDisplay(line, state.ViewMode) + kCrLf);
    state.sResponse = std::move(line);
    state.bResponseValid = true;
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
    double lastByteTime = link.pump.now();
    while (true) {
        if (readWaiting(link)) {
            lastByteTime = link.pump.now();
        }
        link.pump.sleepMs(kPassSleepMs);
        if (readWaiting(link)) {
            lastByteTime = link.pump.now();
        }
        if (state.bUdvMode) {
            if (takeUdvLine(link, lastByteTime) == UdvStep::Leave) {
                return;
            }
        } else {
            takeFramedItem(link, deadline);
        }
        link.pump.sleepMs(kPassSleepMs);
        link.pump.processEvents();

        const bool waiting = link.port.inBufferCount() > 0;
        // A partial frame keeps the pass polling for its rest, but only while a port is
        // open to bring it; otherwise it waits in sRxBuffer for the next receive event.
        const bool holding = !state.sRxBuffer.empty() && link.port.portOpen();
        if (!waiting && !holding && link.pump.now() >= deadline) {
            return;
        }
    }
}

} // namespace

bool Valid_Response(std::string_view body) {
    unsigned char lrc = 0;
    for (const char c : body) {
        lrc ^= static_cast<unsigned char>(c);
    }
    return lrc == 0;
}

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
    link.port.setCommHandler([&link] { HandleCommEvent(link); });
    link.port.setPortLostHandler(
        [&link](const std::string& line) { link.terminal.append(kCrLf + line + kCrLf); });
}

} // namespace kestrova
