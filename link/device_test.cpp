/*
 * Sends a framed command and repeats it while the device refuses. OTP_Send formats the text once
 * and runs the loop; OTP_SendCommand writes the frame and waits. The two share the reply flags in
 * the link's window state, which the loop reads after each attempt to choose between ending and
 * repeating.
 */
#include "link/device_test.h"

#include <cstdint>

#include "framing/display.h"
#include "framing/frame_builder.h"
#include "link/send_cycle.h"

namespace kestrova {

namespace {

constexpr std::uint8_t kMaxRetries = 2;

} // namespace

bool OTP_SendCommand(LinkContext& link, const std::string& frame, bool waitForResponse) {
    WindowState& state = link.state;
    // Cleared before the write, so a reply flag left from an earlier exchange cannot count for
    // this one.
    state.bResponseValid = false;
    state.bAckRcvd = false;
    state.bNakRcvd = false;
    SendThisData(link, frame);
    TellCommandSent(link, frame);
    if (!waitForResponse) {
        return true;
    }
    WaitForAResponse(link);
    return state.bAckRcvd || state.bNakRcvd;
}

void OTP_Send(LinkContext& link, const std::string& commandText, bool waitFlag) {
    (void)waitFlag;
    WindowState& state = link.state;
    if (state.ClearMode == 1) {
        link.terminal.clear();
        state.sResponse.clear();
    }
    std::string text = commandText;
    const std::string frame = ConvertToSendFormat(text, state.HeaderMode, state.bUdvMode);
    const std::string echo = FormatForDisplay(frame, state.ViewMode);

    std::uint8_t retries = 0;
    do {
        link.terminal.append(kCrLf);
        link.terminal.append(std::string(kEchoPrefix) + echo);
        const bool answered = OTP_SendCommand(link, frame, true);
        // A silent device, or unframed mode where no acknowledge exists, counts as done;
        // otherwise the receive handler has already ended the line.
        if (!answered || state.HeaderMode == 2) {
            // Set without an ACK having come, to end the loop without counting a retry.
            state.bAckRcvd = true;
            link.terminal.append(kCrLf);
        }
        if (!state.bAckRcvd) {
            // Reached on a NAK without an ACK: retries goes 1, 2, 3, and 3 ends the loop.
            ++retries;
        }
    } while (retries <= kMaxRetries && !state.bAckRcvd);

    if (retries > kMaxRetries) {
        AppendRetryBanner(link);
    }
    if (state.bCmdTableChanged && link.commandList != nullptr) {
        link.commandList->applyAppendRule();
    }
}

} // namespace kestrova
