/*
 * Sends command frames to the device and, on request, runs events until a response is flagged or
 * time runs out. SendUserCommand builds the frame, echoes it to the terminal, writes it through
 * SendCommand and SendThisData, tells the listeners, and repeats while bAckRcvd is false. The
 * flags in link.state are shared with the code that runs during event processing, so the loops
 * test them again after each pass.
 */
#include "link/send_cycle.h"

#include "framing/control_chars.h"
#include "framing/display.h"
#include "framing/frame_builder.h"

namespace kestrova {

namespace {

constexpr double kResponseWaitSeconds = 3.0;
// The waits below sleep this long between event passes when nothing has happened, so a
// wait does not keep a processor core busy; it is far below anything the operator sees.
constexpr int kWaitPollMs = 5;
constexpr std::uint8_t kMaxRetries = 2;

} // namespace

void SendThisData(LinkContext& link, std::string data) {
    if (!link.port.portOpen()) {
        return;
    }
    if (link.port.outBufferCount() > 0) {
        const DepthCount exchange(link.exchangeDepth);
        link.window.setStatusPanel2(kWaitForXmit);
        // A port that disappears while we wait has nothing left to drain.
        while (link.port.portOpen() && link.port.outBufferCount() > 0) {
            link.pump.processEvents();
            // Asked again because the event pass may have drained the buffer or closed the port,
            // and then there is nothing to sleep for.
            if (link.port.portOpen() && link.port.outBufferCount() > 0) {
                link.pump.sleepMs(1);
            }
        }
        link.window.setStatusPanel2("");
        if (!link.port.portOpen()) {
            return;
        }
    }
    link.port.setOption(kPerWriteOption, kPerWriteOptionValue);
    // data is this function's own copy, so the line feed reaches the port but not the caller's
    // frame. SendUserCommand therefore echoes it separately, and listeners get the frame without
    // it.
    if (link.state.bUdvMode) {
        data.push_back(LF);
    }
    link.port.output(data);
}

bool SendCommand(LinkContext& link, const std::string& frame, bool waitForResponse) {
    SendThisData(link, frame);
    if (waitForResponse) {
        WaitForAResponse(link);
    }
    return true;
}

// The loop tests its condition last, so a bResponseReady already set on entry still gets one event
// pass and then ends the wait without a sleep.
std::string WaitForAResponse(LinkContext& link) {
    const DepthCount exchange(link.exchangeDepth);
    // A monotonic clock: the wait ends on time across midnight or a clock change.
    const double deadline = link.pump.now() + kResponseWaitSeconds;
    std::string shownSeconds;
    bool timeUp = false;
    do {
        link.pump.processEvents();
        const double now = link.pump.now();
        if (now >= deadline) {
            timeUp = true;
        } else {
            // The cast drops the fraction: 2.9 seconds left shows 2, and the last second shows 0.
            // The panel is written only when the number changes, not on every 5 ms pass.
            const std::string seconds = std::to_string(static_cast<int>(deadline - now));
            if (seconds != shownSeconds) {
                link.window.setStatusPanel2(seconds);
                shownSeconds = seconds;
            }
            if (!link.state.bResponseReady) {
                link.pump.sleepMs(kWaitPollMs);
            }
        }
    } while (!link.state.bResponseReady && !timeUp);
    link.window.setStatusPanel2("");
    std::string result = link.state.sResponse;
    // Cleared after a timeout as well, so the next wait does not end on this one's flag.
    link.state.bResponseReady = false;
    return result;
}

void TellCommandSent(LinkContext& link, const std::string& frame) {
    const double now = link.pump.now();
    for (LinkListener* listener : link.listeners) {
        listener->commandSent(frame, now);
    }
}

void AppendRetryBanner(LinkContext& link) {
    link.terminal.append(std::string(kCrLf) + kBannerLine + kCrLf + kBannerText + kCrLf +
                         kBannerLine + kCrLf);
}

void SendUserCommand(LinkContext& link, std::int16_t selectNext, const std::string& commandText) {
    WindowState& state = link.state;
    if (state.ClearMode == 1) {
        link.terminal.clear();
        state.sResponse.clear();
    } else {
        link.terminal.append(kCrLf);
    }

    std::string text = commandText;
    // Built once, before the loop, so each repeat sends and echoes the same bytes.
    const std::string frame = ConvertToSendFormat(text, state.HeaderMode, state.bUdvMode);
    const std::string echo = FormatForDisplay(frame, state.ViewMode);

    // No ACK is awaited here: the flag read below is whatever the receive handler has set,
    // typically by an earlier exchange.
    std::uint8_t retries = 0;
    do {
        if (state.bUdvMode) {
            link.terminal.append(kUdvPrefix);
            state.bAckRcvd = true;
        }
        link.terminal.append(std::string(kEchoPrefix) + echo);
        if (state.bUdvMode) {
            link.terminal.append(FormatForDisplay(std::string(1, LF), state.ViewMode));
        }
        SendCommand(link, frame, false);
        TellCommandSent(link, frame);
        // With the flag staying false, retries goes 1, 2, 3 and the loop stops after three sends;
        // 3 > kMaxRetries then brings the banner. With the flag true, as UDV mode forces above,
        // one send is enough and retries stays 0.
        if (!state.bAckRcvd) {
            ++retries;
        }
    } while (retries <= kMaxRetries && !state.bAckRcvd);

    if (retries > kMaxRetries) {
        AppendRetryBanner(link);
    }
    if (link.commandList == nullptr) {
        return;
    }
    if (state.bCmdTableChanged) {
        link.commandList->applyAppendRule();
    }
    if (selectNext > 0) {
        link.commandList->selectNextEntry();
    }
    link.commandList->updateCommandLineStatus();
}

std::string ReadCardCommandText(WindowState& state, LinkWindowHooks& window) {
    if (state.bUdvMode) {
        return "/read card Swipe the card";
    }
    state.HeaderMode = 0;
    window.setHeaderCaption();
    return "80Swipe the card";
}

void SendReadCardCommand(LinkContext& link) {
    // The text is produced before SendUserCommand runs, so outside UDV mode HeaderMode is already
    // 0 when the frame is built.
    SendUserCommand(link, 0, ReadCardCommandText(link.state, link.window));
}

} // namespace kestrova
