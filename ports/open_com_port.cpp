/*
 * Opens an ordinary port in a fixed order: close it if open, write the options, empty the input
 * buffer, set the receive threshold, open, read CTS. Only with CTS up does testDevice() send the
 * two probe commands, after which DeviceAnswered() judges the response left in the shared
 * WindowState. Each outcome is written to the terminal, and all but a full success return false.
 */
#include "ports/open_com_port.h"

#include <string>

#include "framing/control_chars.h"
#include "link/device_test.h"

namespace kestrova {

namespace {

constexpr std::size_t kNotDockedStars = 92;
constexpr std::size_t kOpenedStarsBase = 50;
constexpr std::size_t kRespondedStars = 41;
constexpr std::size_t kNoResponseStars = 34;

std::string stars(std::size_t count) {
    return std::string(count, '*');
}

void reportNotDocked(TerminalSink& terminal) {
    terminal.append(std::string(kCrLf) + stars(kNotDockedStars) + kCrLf +
                    "*** The port opened but the device does not appear to be in the dock, "
                    "please replace it. ***" +
                    kCrLf + stars(kNotDockedStars) + kCrLf);
}

bool testDevice(LinkContext& link) {
    WindowState& state = link.state;
    const std::string name = link.port.portName();
    // The rule grows with the port name: "COM3" gives 50 + 4 = 54 stars.
    const std::string line = stars(kOpenedStarsBase + name.size());
    link.terminal.append(std::string(kCrLf) + line + kCrLf + "*** " + name +
                         " opened successfully, will test device ***" + kCrLf + line + kCrLf +
                         kCrLf);

    // The probe always goes out framed STX/ETX; the operator's framing comes back after.
    const std::uint8_t savedHeaderMode = state.HeaderMode;
    state.HeaderMode = 0;
    link.window.setHeaderCaption();

    OTP_Send(link, std::string(kDockTestCommand), true);
    // This command must stay last, since DeviceAnswered() looks for its number in the response.
    OTP_Send(link, std::string(kVersionTestCommand), true);

    const bool answered = DeviceAnswered(state);
    if (answered) {
        link.terminal.append(std::string(kCrLf) + stars(kRespondedStars) + kCrLf +
                             "*** The device responded successfully ***" + kCrLf +
                             stars(kRespondedStars) + kCrLf + kCrLf);
    } else {
        link.terminal.append(std::string(kCrLf) + stars(kNoResponseStars) + kCrLf +
                             "*** The device did NOT respond ***" + kCrLf +
                             "***    (in OpenTheComPort())   ***" + kCrLf +
                             stars(kNoResponseStars) + kCrLf + kCrLf);
    }

    // Both outcomes pass through here, so the operator's framing returns after a failed test too.
    // The caption is set again because it was refreshed for the probe's mode.
    state.HeaderMode = savedHeaderMode;
    link.window.setHeaderCaption();
    return answered;
}

} // namespace

void WritePortOption(SerialComponent& port, const PortOption& option) {
    port.setOption(std::string(option.name), option.value);
}

bool DeviceAnswered(const WindowState& state) {
    const std::string marker = std::string(1, STX) + std::string(kVersionTestCommand);
    // The marker may stand anywhere in the response, so bytes ahead of the STX do not spoil the
    // match. A match alone is not enough: the length and the validity flag must agree as well.
    return state.sResponse.find(marker) != std::string::npos &&
           state.sResponse.size() >= kMinVersionAnswerLength && state.bResponseValid;
}

bool OpenTheComPort(LinkContext& link) {
    SerialComponent& port = link.port;
    bool result = false;
    if (link.state.bLoading) {
        // Start-up has not given the component its port and settings yet.
        link.terminal.setText("Port not opened");
    } else {
        link.state.bUdvMode = false;
        link.terminal.setText("Please wait, trying to open " + port.portName() + "..." + kCrLf);

        if (port.portOpen()) {
            port.setPortOpen(false);
        }
        for (const PortOption& option : kOpenTimeOptions) {
            WritePortOption(port, option);
        }
        port.clearInBuffer();
        // With a threshold of 1 the component raises a receive event from the first character;
        // without receive events the device would never seem to answer.
        port.setRThreshold(1);
        if (!port.setPortOpen(true)) {
            // A busy, absent or forbidden port is an everyday event, not a reason to stop:
            // say why in one line and let the operator choose another.
            const std::string reason = port.lastError();
            link.terminal.append("Port not opened: " + (reason.empty() ? port.portName() : reason) +
                                 kCrLf);
        } else {
            link.pump.processEvents();
            if (!port.cts()) {
                // The port is left open here although the result is false, so a caller cannot take
                // false to mean closed.
                reportNotDocked(link.terminal);
            } else {
                result = testDevice(link);
            }
        }
    }
    port.clearInBuffer();
    return result;
}

} // namespace kestrova
