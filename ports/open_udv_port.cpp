#include "ports/open_udv_port.h"

#include <array>
#include <string>

#include "framing/control_chars.h"
#include "framing/display.h"
#include "link/send_cycle.h"
#include "ports/open_com_port.h"
#include "ports/open_port_entry.h"

namespace kestrova {

namespace {

constexpr std::size_t kSuccessStars = 36;
constexpr std::size_t kNoResponseStars = 34;
// Pause between two looks at the keys or at the answer, so the waits do not spin a core.
constexpr int kWaitPollMs = 5;

constexpr std::array<Key, kKeyCount> kReleaseKeys{Key::Alt, Key::O, Key::Enter};

std::string stars(std::size_t count) {
    return std::string(count, '*');
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool fail(PortOpenContext& context, const UdvError& error) {
    context.link.prompts.message("Error: " + std::to_string(error.number) + ": " +
                                     std::string(error.description),
                                 "ERROR!!!", PromptButtons::Ok, PromptIcon::Critical);
    return false;
}

// The keys that chose the port must be up before the device gets the line; otherwise the
// Enter still held would reach whatever has the focus next.
void waitForKeysReleased(PortOpenContext& context) {
    EventPump& pump = context.link.pump;
    const double limit = pump.now() + kKeyReleaseWaitLimitSeconds;
    while (true) {
        pump.processEvents();
        bool anyDown = false;
        for (const Key key : kReleaseKeys) {
            // Every key is asked on every round: a query also reports a press that came and
            // went since the last one.
            anyDown = context.keys.query(key) || anyDown;
        }
        if (!anyDown || pump.now() >= limit) {
            return;
        }
        pump.sleepMs(kWaitPollMs);
    }
}

// Asks the driver which COM port it gave the device. False when the device cannot be opened
// or the exchange fails; both are reported here.
bool askDriverForPort(PortOpenContext& context, const std::string& devicePath) {
    LinkContext& link = context.link;
    std::unique_ptr<DeviceHandle> device = context.devices.open(devicePath);
    if (!device) {
        link.prompts.beep();
        link.prompts.message(std::string(kDeviceOpenFailedText), "Error", PromptButtons::Ok,
                             PromptIcon::Exclamation);
        return false;
    }
    const bool written = device->write(std::string(kUdvPortNameRequest) + LF);
    std::optional<std::string> answer;
    if (written) {
        answer = device->read(kDriverAnswerBufferSize);
    }
    if (!written || !answer) {
        link.prompts.beep();
        link.terminal.append(std::string("Could not get port number!") + kCrLf);
        return false;
    }
    std::string bytes = answer->substr(0, kDriverAnswerBufferSize);
    // The pane shows what the driver sent, not the NUL padding of the read buffer behind it.
    link.terminal.append("Get Port_Name respose -> " + bytes + kCrLf);
    device.reset();

    // Read as the driver fills it: its bytes at the front of a buffer of NULs.
    std::string buffer = bytes;
    buffer.resize(kDriverAnswerBufferSize, '\0');
    if (buffer.find("COM") != std::string::npos) {
        link.port.setCommPort(ToPortNumber(DriverAnswerPortNumber(buffer)));
    }
    return true;
}

// Lets events run until an answer is in or the main window's timer has ticked once.
void waitForAnswer(PortOpenContext& context) {
    LinkContext& link = context.link;
    const double backstop = link.pump.now() + kAnswerWaitBackstopSeconds;
    link.state.bTimerTick = false;
    context.window.setTimer1Enabled(true);
    while (true) {
        link.pump.processEvents();
        if (!link.state.sResponse.empty() || link.state.bTimerTick || link.pump.now() >= backstop) {
            break;
        }
        link.pump.sleepMs(kWaitPollMs);
    }
    context.window.setTimer1Enabled(false);
}

bool identificationFailed(PortOpenContext& context) {
    LinkContext& link = context.link;
    link.terminal.append(std::string(kCrLf) + stars(kNoResponseStars) + kCrLf +
                         "*** The device did NOT respond ***" + kCrLf +
                         "***    (in Open_UDV_Port())    ***" + kCrLf + stars(kNoResponseStars) +
                         kCrLf + kCrLf);
    context.window.refreshTerminal();
    if (link.port.portOpen()) {
        link.port.setPortOpen(false);
        link.terminal.append(std::string(kCrLf) + link.port.portName() + " closed");
    }
    link.port.setCommPort(context.ports.iPortNumber);
    return false;
}

} // namespace

bool Open_UDV_Port(PortOpenContext& context) {
    LinkContext& link = context.link;
    WindowState& state = link.state;
    SerialComponent& port = link.port;

    // Phase 1: preparation.
    state.bUdvMode = true;
    WritePortOption(port, kOptDiscardNulls);
    waitForKeysReleased(context);
    if (port.portOpen()) {
        port.setPortOpen(false);
    }
    const int index = context.ports.iPortIndex;
    if (index < 0 || static_cast<std::size_t>(index) >= context.ports.sPortList.size()) {
        return fail(context, kErrIndexOutsideList);
    }
    const std::string entry = context.ports.sPortList[static_cast<std::size_t>(index)];
    const std::string devicePath = UdvDevicePath(entry);
    link.terminal.setText("Please wait... Attempting to open " + entry + kCrLf);
    context.window.refreshTerminal();

    const UdvEntryNumber named = UdvEntryPortNumber(entry);
    if (named.named) {
        // Phase 2a: the entry names its port.
        if (named.number <= kLowestIllegalUdvPort) {
            link.prompts.beep();
            link.terminal.append("\"" + std::string(trimBlanks(entry)) + "\"" +
                                 " is not a legal virtual com port." + kCrLf);
            return false;
        }
        const std::int16_t number = ToPortNumber(named.number);
        if (number == 0) {
            return fail(context, kErrPortNumberTooLarge);
        }
        port.setCommPort(number);
    } else if (!askDriverForPort(context, devicePath)) {
        // Phase 2b: the driver knows the port; it could not be asked.
        return false;
    }

    // Phase 3: open and identify.
    if (!port.setPortOpen(true)) {
        link.prompts.beep();
        link.terminal.setText("Cannot open device.  (Err #" +
                              std::to_string(port.lastErrorNumber()) + " " + port.lastError() +
                              ")" + kCrLf);
        context.window.refreshTerminal();
        return false;
    }
    WritePortOption(port, kOptHandshake);
    WritePortOption(port, kOptInputLength);
    // A component that no ordinary opening has prepared yet (the UDV port opened first thing
    // at start-up) raises no receive events, and the device would never seem to answer.
    if (port.rThreshold() != 1) {
        port.setRThreshold(1);
    }
    state.sResponse.clear();

    link.terminal.append(std::string(kCrLf) + kUdvPrefix + kEchoPrefix +
                         std::string(kUdvVersionCommand) +
                         FormatForDisplay(std::string(1, LF), state.ViewMode) + kCrLf);
    context.window.refreshTerminal();
    SendCommand(link, std::string(kUdvVersionCommand), true);
    waitForAnswer(context);
    if (state.sResponse.size() < kMinUdvAnswerLength) {
        return identificationFailed(context);
    }

    state.sResponse.clear();
    link.terminal.append(std::string(kUdvPrefix) + kEchoPrefix +
                         FormatForDisplay(std::string(kUdvDevVersionCommand) + LF, state.ViewMode) +
                         kCrLf);
    SendCommand(link, std::string(kUdvDevVersionCommand), true);
    waitForAnswer(context);
    if (state.sResponse.size() < kMinUdvAnswerLength) {
        return identificationFailed(context);
    }

    state.sResponse.clear();
    link.terminal.append(std::string(kCrLf) + stars(kSuccessStars) + kCrLf +
                         "*** UDV Port successfully opened ***" + kCrLf + stars(kSuccessStars) +
                         kCrLf + kCrLf);
    context.window.refreshTerminal();
    link.prompts.beep();
    return true;
}

} // namespace kestrova
