/*
 * Checks OpenTheComPort against the simulated PIN-pad and, outside Windows, against a
 * pseudo-terminal. The opener announces the port, opens it, looks for the device in the dock, then
 * sends messages 72 and 44 and judges the answer to 44. An empty dock or a silent device makes it
 * return false but leaves the port open. The tests compare the terminal text, the frames the
 * device received and the state left behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "framing/control_chars.h"
#include "ports/open_com_port.h"
#include "ports_ui_support.h"

#if !defined(_WIN32)
#include <QSerialPort>

#include "../../link/pty_device.h"
#include "link/qt_serial_component.h"
#endif

namespace kestrova {
namespace {

using portstest::PortsRig;

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

std::string stars(std::size_t n) {
    return std::string(n, '*');
}

TEST(OpenTheComPort, DockedAnsweringDevicePasses) {
    PortsRig rig;
    // Mode 1 and UDV mode are set so that both changes show: the opener switches to mode 0 for the
    // test frames and back to 1, recorded as {0, 1}, and leaves UDV mode off.
    rig.state.HeaderMode = 1;
    rig.state.bUdvMode = true;
    rig.sim.setCommPort(1);

    EXPECT_TRUE(OpenTheComPort(rig.link));

    const std::string text = rig.terminal.text();
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with the line.
    EXPECT_EQ(text.rfind("Please wait, trying to open COM1...\r\n", 0), 0u) << text;
    EXPECT_TRUE(contains(text, "\r\n" + stars(54) +
                                   "\r\n*** COM1 opened successfully, will "
                                   "test device ***\r\n" +
                                   stars(54) + "\r\n\r\n"))
        << text;
    EXPECT_TRUE(contains(text, "\r\n" + stars(41) +
                                   "\r\n*** The device responded successfully ***\r\n" + stars(41) +
                                   "\r\n\r\n"))
        << text;
    EXPECT_FALSE(contains(text, "did NOT respond"));
    // 72 then 44, both framed STX/ETX although the operator had chosen SI/SO.
    const std::vector<std::string> frames = rig.sim.model().receivedFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].substr(0, 3), std::string(1, STX) + "72");
    EXPECT_EQ(frames[1].substr(0, 3), std::string(1, STX) + "44");
    EXPECT_EQ(rig.state.HeaderMode, 1);
    EXPECT_EQ(rig.window.captionModes, (std::vector<int>{0, 1}));
    EXPECT_FALSE(rig.state.bUdvMode);
    EXPECT_TRUE(rig.sim.portOpen());
    EXPECT_EQ(rig.sim.rThreshold(), 1);
    EXPECT_EQ(rig.sim.options().at("Handshake"), 0);
    EXPECT_EQ(rig.sim.options().at("DiscardNulls"), 0);
    EXPECT_EQ(rig.sim.inBufferCount(), 0);
}

TEST(OpenTheComPort, OutOfTheDockSendsNothing) {
    PortsRig rig;
    rig.sim.setDocked(false);
    rig.state.HeaderMode = 2;

    EXPECT_FALSE(OpenTheComPort(rig.link));

    const std::string banner = "\r\n" + stars(92) +
                               "\r\n*** The port opened but the device does not appear to be in "
                               "the dock, please replace it. ***\r\n" +
                               stars(92) + "\r\n";
    // The whole text is compared, so nothing about a device test may follow the banner. The header
    // mode stays 2 with no caption change, since the switch to mode 0 comes after the dock check.
    EXPECT_EQ(rig.terminal.text(), "Please wait, trying to open COM1...\r\n" + banner);
    EXPECT_TRUE(rig.sim.model().receivedFrames().empty());
    EXPECT_TRUE(rig.window.captionModes.empty());
    EXPECT_EQ(rig.state.HeaderMode, 2);
    EXPECT_TRUE(rig.sim.portOpen());
}

TEST(OpenTheComPort, SilentDeviceDidNotRespond) {
    PortsRig rig;
    rig.sim.model().faults().silent = true;

    EXPECT_FALSE(OpenTheComPort(rig.link));

    EXPECT_TRUE(contains(rig.terminal.text(),
                         "\r\n" + stars(34) + "\r\n*** The device did NOT respond ***\r\n" +
                             "***    (in OpenTheComPort())   ***\r\n" + stars(34) + "\r\n\r\n"))
        << rig.terminal.text();
    // Message 44 goes out even though 72 got no answer.
    EXPECT_EQ(rig.sim.model().receivedFrames().size(), 2u);
    EXPECT_TRUE(rig.sim.portOpen());
}

TEST(OpenTheComPort, VersionAnswerLengthDecides) {
    // The 44 answer frame is STX, "44", the version text, ETX and LRC: text + 5 characters.
    struct Case {
        std::string version;
        bool passes;
    };
    // Ten characters of version make a frame of 15, which fails; eleven make 16, which passes.
    const Case cases[] = {{"KT-PP 01.0", false}, {"KT-PP 01.02", true}};
    for (const Case& c : cases) {
        PinPadSettings settings;
        settings.versionText = c.version;
        PortsRig rig(settings);
        EXPECT_EQ(OpenTheComPort(rig.link), c.passes) << c.version;
    }
}

TEST(OpenTheComPort, BadLrcOnTheAnswerFails) {
    PortsRig rig;
    // 72's answer and then 44's: the second is the one judged.
    rig.sim.model().faults().badLrcNext = 2;
    EXPECT_FALSE(OpenTheComPort(rig.link));
    EXPECT_TRUE(contains(rig.terminal.text(), "did NOT respond"));
}

TEST(OpenTheComPort, StarLineFollowsPortNameLength) {
    PortsRig rig;
    rig.sim.setPortNumbers({12});
    rig.sim.setCommPort(12);
    EXPECT_TRUE(OpenTheComPort(rig.link));
    // One character more in the port name, one star more: 55 here against 54 for COM1.
    EXPECT_TRUE(
        contains(rig.terminal.text(), "\r\n" + stars(55) + "\r\n*** COM12 opened successfully"));
}

TEST(OpenTheComPort, RefusedWhileLoading) {
    PortsRig rig;
    rig.state.bLoading = true;
    // Starts true to show that the refusal comes before the opener touches UDV mode; a successful
    // opening leaves it false.
    rig.state.bUdvMode = true;
    EXPECT_FALSE(OpenTheComPort(rig.link));
    EXPECT_EQ(rig.terminal.text(), "Port not opened");
    EXPECT_FALSE(rig.sim.portOpen());
    EXPECT_TRUE(rig.state.bUdvMode);
}

TEST(OpenTheComPort, PortTheSystemRefusesIsReportedInOneLine) {
    PortsRig rig;
    rig.sim.setCommPort(5); // the simulator is on COM1 only
    EXPECT_FALSE(OpenTheComPort(rig.link));
    EXPECT_EQ(rig.terminal.text(), "Please wait, trying to open COM5...\r\n"
                                   "Port not opened: No such port: COM5\r\n");
    EXPECT_FALSE(rig.sim.portOpen());
    EXPECT_TRUE(rig.window.captionModes.empty());
}

#if !defined(_WIN32)
// The TEST button's and OK's opener on a real port another program holds: one line that says
// so, not the serial library's words for a lock it could not take.
TEST(OpenTheComPort, APortAnotherProgramHoldsIsInUse) {
    portstest::app();
    testing::PtyDevice device;
    ASSERT_TRUE(device.ok());
    // Holds the device until the test ends. QSerialPort takes a port exclusively, so the
    // component's own attempt below comes second and is turned away.
    QSerialPort other(QString::fromStdString(device.slavePath()));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
    QtSerialComponent port;
    // Ties port number 240 to the pseudo-terminal's path, so the opener can work with a plain
    // number; both appear in the message.
    port.setPortMap({{240, device.slavePath()}});
    port.setCommPort(240);
    WindowState state;
    portstest::ScriptedPump pump;
    portstest::StringTerminal terminal;
    portstest::RecordingPrompts prompts;
    portstest::RecordingWindow window{pump, state};
    // The context is put together by hand because the rig's link is tied to the simulator, and
    // this test needs the real serial component.
    LinkContext link{state, port, terminal, pump, prompts, window, nullptr};
    EXPECT_FALSE(OpenTheComPort(link));
    EXPECT_EQ(terminal.text(), "Please wait, trying to open COM240...\r\n"
                               "Port not opened: COM240 (" +
                                   device.slavePath() + "): in use by another program\r\n");
    EXPECT_FALSE(port.portOpen());
}
#endif

} // namespace
} // namespace kestrova
