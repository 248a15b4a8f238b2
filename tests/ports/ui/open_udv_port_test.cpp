/*
 * Checks Open_UDV_Port, which opens the selected port list entry as a UDV port. The opener waits
 * for held keys to come up, takes the port number from the entry or else asks the device driver
 * for it, opens the port, and sends /ver and then /get dev_version. Both answers have to be long
 * enough before it returns true. The rig supplies the device, driver, clock, keys and window
 * timer, so a test can make one step fail and then look at the terminal text, the prompts and the
 * port.
 */
#include <gtest/gtest.h>

#include <string>

#include "ports/open_udv_port.h"
#include "ports_ui_support.h"

namespace kestrova {
namespace {

using portstest::PortsRig;

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

std::string stars(std::size_t n) {
    return std::string(n, '*');
}

// The version text appears in both answers, so its length decides whether they are long enough to
// be accepted; the default is well above the limit.
PinPadSettings udvDevice(std::string version = "KT-PP 01.02.03") {
    PinPadSettings settings;
    settings.dialect = Dialect::Udv;
    settings.versionText = std::move(version);
    return settings;
}

// A rig whose selected entry is `entry`, the simulated device answering on `simPort`.
struct UdvRig : PortsRig {
    UdvRig(const std::string& entry, std::int16_t simPort, PinPadSettings settings = udvDevice())
        : PortsRig(std::move(settings)) {
        sim.setPortNumbers({1, simPort});
        // The component starts on COM1, away from the entry's port, so a later commPort equal to
        // simPort shows that the opener moved it. iPortNumber is the port it goes back to when the
        // device does not answer.
        sim.setCommPort(1);
        setEntries({"COM1->(physical port)", entry});
        ports.iPortIndex = 1;
        ports.iPortNumber = 1;
    }
};

TEST(OpenUdvPort, NamedEntryOpensAndIdentifies) {
    UdvRig rig("COM7->Kestrova UDV (UDV port) on 1", 7);

    EXPECT_TRUE(Open_UDV_Port(rig.open));

    const std::string text = rig.terminal.text();
    EXPECT_EQ(text.rfind("Please wait... Attempting to open COM7->Kestrova UDV (UDV port) on "
                         "1\r\n\r\nUDV Sent  --> /ver<LF>\r\n",
                         0),
              0u)
        << text;
    EXPECT_TRUE(contains(text, "UDV Sent  --> /get dev_version<LF>\r\n")) << text;
    EXPECT_TRUE(contains(text, "\r\n" + stars(36) + "\r\n*** UDV Port successfully opened ***\r\n" +
                                   stars(36) + "\r\n\r\n"))
        << text;
    EXPECT_EQ(rig.sim.model().receivedLines(),
              (std::vector<std::string>{"/ver", "/get dev_version"}));
    EXPECT_TRUE(rig.sim.portOpen());
    EXPECT_EQ(rig.sim.commPort(), 7);
    EXPECT_TRUE(rig.state.bUdvMode);
    EXPECT_TRUE(rig.state.sResponse.empty());
    // One on and off pair for each of the two questions: the window timer is started to wait for
    // an answer and stopped afterwards.
    EXPECT_EQ(rig.window.timerSwitches, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(rig.prompts.beeps, 1);
    EXPECT_TRUE(rig.devices.opened.empty());
    EXPECT_EQ(rig.sim.options().at("DiscardNulls"), 0);
    EXPECT_EQ(rig.sim.options().at("Handshake"), 0);
    EXPECT_EQ(rig.sim.options().at("InputLength"), 0);
}

TEST(OpenUdvPort, FreshComponentStillHearsTheAnswers) {
    // Opened first thing, before any ordinary opening switched the receive events on.
    UdvRig rig("COM7->Kestrova UDV (UDV port) on 1", 7);
    // With a threshold of 0 the component raises no receive events, so the opener has to set 1
    // itself or it would hear no answer.
    rig.sim.setRThreshold(0);
    EXPECT_TRUE(Open_UDV_Port(rig.open));
    EXPECT_EQ(rig.sim.rThreshold(), 1);
}

TEST(OpenUdvPort, ParenthesisedNumberNeedsNoDriver) {
    UdvRig rig("Not Found->Reader (COM8) (UDV port) on Not Found", 8);
    EXPECT_TRUE(Open_UDV_Port(rig.open));
    EXPECT_EQ(rig.sim.commPort(), 8);
    EXPECT_TRUE(rig.devices.opened.empty());
}

TEST(OpenUdvPort, IllegalComNumbersAreRefused) {
    // Refused are 3, 4 and the 0 that comes from the "Com" in Communication. Each has a COM in its
    // text, so the driver is not asked either.
    const char* entries[] = {
        "COM3->Reader (UDV port) on 1",
        "  COM4->Reader (UDV port) on 1  ",
        "Not Found->USB Communication Port (UDV port) on Not Found",
    };
    for (const char* entry : entries) {
        UdvRig rig(entry, 7);
        EXPECT_FALSE(Open_UDV_Port(rig.open)) << entry;
        std::string trimmed = entry;
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        EXPECT_EQ(rig.terminal.text(), "Please wait... Attempting to open " + std::string(entry) +
                                           "\r\n\"" + trimmed +
                                           "\" is not a legal virtual com port.\r\n");
        EXPECT_EQ(rig.prompts.beeps, 1);
        EXPECT_TRUE(rig.devices.opened.empty());
        EXPECT_FALSE(rig.sim.portOpen());
        EXPECT_TRUE(rig.state.bUdvMode);
    }
}

TEST(OpenUdvPort, DriverQueryGivesThePort) {
    UdvRig rig("Not Found->Reader (UDV port) on Not Found", 12);
    // The number sits at characters 28 and 29, and the NUL behind it ends the digits. The terminal
    // shows the answer with that NUL, so the comparison includes it.
    const std::string answer = "port_name: Kestrova UDV COM12" + std::string(1, '\0');
    rig.devices.devices["\\\\.\\Reader"].answer = answer;

    EXPECT_TRUE(Open_UDV_Port(rig.open));

    EXPECT_EQ(rig.devices.written, (std::vector<std::string>{"/get port_name\n"}));
    EXPECT_TRUE(contains(rig.terminal.text(), "Get Port_Name respose -> " + answer + "\r\n"));
    EXPECT_EQ(rig.sim.commPort(), 12);
}

TEST(OpenUdvPort, DriverAnswerWithoutComLeavesThePort) {
    UdvRig rig("Not Found->Reader (UDV port) on Not Found", 7);
    rig.sim.setCommPort(7);
    // The digits stand where a number is expected, at characters 28 and 29, but without COM in
    // front they are not used, and the component stays on 7.
    rig.devices.devices["\\\\.\\Reader"].answer = "port_name: Kestrova UDV xxx12";
    EXPECT_TRUE(Open_UDV_Port(rig.open)); // the open is still tried, on the port it had
    EXPECT_EQ(rig.sim.commPort(), 7);
}

TEST(OpenUdvPort, DriverFailures) {
    struct Case {
        const char* name;
        bool present;
        bool writeFails;
        bool readFails;
    };
    const Case cases[] = {
        {"absent", false, false, false},
        {"write fails", true, true, false},
        {"read fails", true, false, true},
    };
    for (const Case& c : cases) {
        UdvRig rig("Not Found->Reader (UDV port) on Not Found", 7);
        if (c.present) {
            // Looking the path up creates the device in the scripted namespace. Leaving its answer
            // unset is what makes the read fail.
            auto& device = rig.devices.devices["\\\\.\\Reader"];
            device.writeFails = c.writeFails;
            if (!c.readFails) {
                device.answer = "port_name: Kestrova UDV COM7";
            }
        }
        EXPECT_FALSE(Open_UDV_Port(rig.open)) << c.name;
        EXPECT_EQ(rig.prompts.beeps, 1) << c.name;
        EXPECT_FALSE(rig.sim.portOpen()) << c.name;
        // A missing device brings up a prompt; once it has opened, a failed write or read is
        // reported on the terminal alone.
        if (!c.present) {
            ASSERT_EQ(rig.prompts.shown.size(), 1u);
            EXPECT_EQ(rig.prompts.shown[0].text, "Unable to open the device");
            EXPECT_EQ(rig.prompts.shown[0].title, "Error");
            EXPECT_EQ(rig.prompts.shown[0].icon, PromptIcon::Exclamation);
        } else {
            EXPECT_TRUE(rig.prompts.shown.empty()) << c.name;
            EXPECT_TRUE(contains(rig.terminal.text(), "Could not get port number!\r\n")) << c.name;
        }
    }
}

TEST(OpenUdvPort, SystemDeviceNamespaceFailsToOpenHere) {
#ifndef _WIN32
    UdvRig rig("Not Found->Reader (UDV port) on Not Found", 7);
    std::unique_ptr<DeviceNamespace> system = makeSystemDeviceNamespace();
    // Same rig, with the system's device namespace in place of the scripted one. The device path
    // cannot be opened outside Windows, so the outcome is that of an absent device.
    PortOpenContext context{rig.link, rig.ports, rig.window, rig.keys, *system};
    EXPECT_FALSE(Open_UDV_Port(context));
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].text, "Unable to open the device");
#endif
}

TEST(OpenUdvPort, RefusedPortReplacesTheTerminalText) {
    UdvRig rig("COM9->Reader (UDV port) on 1", 7); // nothing on COM9
    EXPECT_FALSE(Open_UDV_Port(rig.open));
    EXPECT_EQ(rig.terminal.text(), "Cannot open device.  (Err #" +
                                       std::to_string(rig.sim.lastErrorNumber()) +
                                       " No such port: COM9)\r\n");
    EXPECT_EQ(rig.prompts.beeps, 1);
}

TEST(OpenUdvPort, SilentDeviceFailsAndRestoresThePort) {
    UdvRig rig("COM7->Kestrova UDV (UDV port) on 1", 7);
    rig.sim.model().faults().silent = true;
    // Neither the starting port 1 nor the tried port 7, so a final commPort of 3 has to come from
    // iPortNumber.
    rig.ports.iPortNumber = 3;

    EXPECT_FALSE(Open_UDV_Port(rig.open));

    const std::string text = rig.terminal.text();
    EXPECT_TRUE(contains(text, "\r\n" + stars(34) + "\r\n*** The device did NOT respond ***\r\n" +
                                   "***    (in Open_UDV_Port())    ***\r\n" + stars(34) +
                                   "\r\n\r\n\r\nCOM7 closed"))
        << text;
    EXPECT_FALSE(rig.sim.portOpen());
    EXPECT_EQ(rig.sim.commPort(), 3);
    EXPECT_EQ(rig.sim.model().receivedLines(), (std::vector<std::string>{"/ver"}));
    EXPECT_TRUE(rig.state.bUdvMode);
    EXPECT_FALSE(rig.window.timerOn);
}

TEST(OpenUdvPort, AnswerOf21CharactersCountsAsNone) {
    // "/ver" is answered "Kestrova PIN-pad " + version + LF: 18 + version characters.
    struct Case {
        const char* version;
        std::size_t linesSent;
    };
    // Three version characters make 21, so the opener gives up after /ver. Four make 22, and it
    // goes on to the second question, whose answer of 13 + 4 + 1 = 18 characters then fails.
    const Case cases[] = {{"abc", 1}, {"abcd", 2}};
    for (const Case& c : cases) {
        UdvRig rig("COM7->Kestrova UDV (UDV port) on 1", 7, udvDevice(c.version));
        EXPECT_FALSE(Open_UDV_Port(rig.open)); // "dev_version: abcd" + LF is short too
        EXPECT_EQ(rig.sim.model().receivedLines().size(), c.linesSent) << c.version;
    }
}

TEST(OpenUdvPort, UnexpectedErrorsShowTheErrorBox) {
    struct Case {
        std::string entry;
        std::int16_t index;
        const char* text;
    };
    // The list has 33 slots, 0 to 32, so 33 and -1 both fall outside. In the last case the index
    // is good, but 99999 exceeds the 32767 a port number can hold.
    const Case cases[] = {
        {"COM7->X (UDV port) on 1", 33, "Error: 9: Subscript out of range"},
        {"COM7->X (UDV port) on 1", -1, "Error: 9: Subscript out of range"},
        {"COM99999->X (UDV port) on 1", 1, "Error: 6: Overflow"},
    };
    for (const Case& c : cases) {
        UdvRig rig(c.entry, 7);
        rig.ports.iPortIndex = c.index;
        EXPECT_FALSE(Open_UDV_Port(rig.open)) << c.text;
        ASSERT_EQ(rig.prompts.shown.size(), 1u) << c.text;
        EXPECT_EQ(rig.prompts.shown[0].text, c.text);
        EXPECT_EQ(rig.prompts.shown[0].title, "ERROR!!!");
        EXPECT_EQ(rig.prompts.shown[0].icon, PromptIcon::Critical);
        EXPECT_TRUE(rig.state.bUdvMode);
        EXPECT_FALSE(rig.sim.portOpen());
    }
}

TEST(OpenUdvPort, WaitsUntilAltOAndEnterAreUp) {
    UdvRig rig("COM7->Kestrova UDV (UDV port) on 1", 7);
    rig.sim.setCommPort(7);
    ASSERT_TRUE(rig.sim.setPortOpen(true)); // the opener closes it only after the keys are up
    rig.keys.press(Key::Alt);
    rig.keys.press(Key::O);
    int rounds = 0;
    bool closedWhileHeld = false;
    // Counts the opener's event rounds and lets the keys go one at a time, O at round 3 and Alt at
    // round 5. A port found closed before round 6 means the opener did not wait for both.
    rig.onEvents = [&] {
        ++rounds;
        if (!rig.sim.portOpen() && rounds < 6) {
            closedWhileHeld = true;
        }
        if (rounds == 3) {
            rig.keys.release(Key::O);
        }
        if (rounds == 5) {
            rig.keys.release(Key::Alt);
        }
    };
    EXPECT_TRUE(Open_UDV_Port(rig.open));
    EXPECT_FALSE(closedWhileHeld);
    EXPECT_GE(rounds, 5);
}

TEST(OpenUdvPort, KeyWhoseReleaseWasNeverSeenDoesNotHang) {
    UdvRig rig("COM7->Kestrova UDV (UDV port) on 1", 7);
    rig.keys.press(Key::Enter);
    // Measured on the rig's own clock. Enter stays down, so the wait has to end through its time
    // limit, after which the opening goes on as usual.
    const double start = rig.pump.now();
    EXPECT_TRUE(Open_UDV_Port(rig.open));
    EXPECT_GE(rig.pump.now() - start, kKeyReleaseWaitLimitSeconds);
}

TEST(OpenUdvPort, StoppedTimerDoesNotHangTheAnswerWait) {
    UdvRig rig("COM7->Kestrova UDV (UDV port) on 1", 7);
    // The window timer never ticks here, so the wait for an answer has to end without it;
    // otherwise this call would not return.
    rig.window.timerTicks = false;
    rig.sim.model().faults().silent = true;
    EXPECT_FALSE(Open_UDV_Port(rig.open));
}

} // namespace
} // namespace kestrova
