// The whole link through QSerialPort against the kestrova-sim program on a pseudo-terminal.
#ifdef KT_SIM_PROGRAM

#include <gtest/gtest.h>

#include <QProcess>

#include "framing/display.h"
#include "link/qt_event_pump.h"
#include "link/qt_serial_component.h"
#include "link/receive_handler.h"
#include "link/send_cycle.h"
#include "link_fakes.h"
#include "qt_test_support.h"
#include "recording_serial.h"
#include "tests/support/text_count.h"

namespace kestrova::testing {
namespace {

// An arbitrary number that the port map below ties to the pseudo-terminal. It comes back in the
// text "Port COM200 lost".
constexpr std::int16_t kSimPort = 200;
// Handed to the simulator at its start, so the test knows the exact response and can work out its
// check byte.
const std::string kVersion = "KT-E2E 09.08.07";

class SimulatorProcess {
public:
    // The first line the program prints is taken as the terminal path. If it does not start, or
    // prints nothing within five seconds, the path stays empty, and the test checks for that
    // before it goes on.
    SimulatorProcess() {
        process_.start(KT_SIM_PROGRAM, {"--verbose", "--exit-on-stdin-eof", "--version-text",
                                        QString::fromStdString(kVersion)});
        if (process_.waitForStarted(5000) && process_.waitForReadyRead(5000)) {
            path_ = process_.readLine().trimmed().toStdString();
        }
    }
    // Waiting after the kill lets the process end before its QProcess is destroyed. If the test
    // has already called kill(), both calls find nothing running and return.
    ~SimulatorProcess() {
        process_.kill();
        process_.waitForFinished(3000);
    }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    const std::string& ptyPath() const { return path_; }
    // Reading empties the buffer, so a second call returns just what was printed since the first.
    std::string log() { return process_.readAllStandardError().toStdString(); }
    void kill() {
        process_.kill();
        process_.waitForFinished(3000);
    }

private:
    QProcess process_;
    std::string path_;
};

TEST(EndToEnd, CommandFortyFourThroughARealPortToTheSimulator) {
    TestApp();
    SimulatorProcess simulator;
    ASSERT_FALSE(simulator.ptyPath().empty()) << "kestrova-sim printed no terminal path";

    QtSerialComponent qtPort;
    qtPort.setPortMap({{kSimPort, simulator.ptyPath()}});
    // The link gets this wrapper and not qtPort itself, so the ACK sent by the receive handler is
    // recorded along with the command.
    RecordingSerial port(qtPort);
    port.setCommPort(kSimPort);
    port.setSettings("9600,e,7,1");
    ASSERT_TRUE(port.setPortOpen(true)) << port.lastError();
    port.setRThreshold(1);

    WindowState state;
    state.bAckRcvd = true; // as after a device test at opening
    StringTerminal terminal;
    QtEventPump pump;
    RecordingPrompts prompts;
    RecordingWindow window;
    LinkContext link{state, port, terminal, pump, prompts, window, nullptr};
    AttachReceiveHandler(link);

    SendUserCommand(link, 0, "44");
    const std::string decoded = "Decoded response -> Firmware/Revision: " + kVersion + "\r\n";
    ASSERT_TRUE(
        RunEventsUntil([&] { return terminal.text().find(decoded) != std::string::npos; }, 8000))
        << terminal.text();
    RunEventsUntil([] { return false; }, 500); // let a stray second ACK show itself

    // Builds the expected answer as STX, 44, version, ETX and check byte. The loop starts at 1
    // because the check byte leaves out STX but takes in ETX; for the command 44 the same sum is
    // 0x34 xor 0x34 xor 0x03 = 0x03.
    std::string response = std::string(1, '\x02') + "44" + kVersion + '\x03';
    char lrc = 0;
    for (std::size_t k = 1; k < response.size(); ++k) {
        lrc = static_cast<char>(lrc ^ response[k]);
    }
    response.push_back(lrc);
    EXPECT_EQ(terminal.text(), "\r\nSent  --> <STX>44<ETX><ETX> (ACK rcvd)\r\nRcvd <--  " +
                                   FormatForDisplay(response, 0) + " (ACK sent)\r\n" + decoded);
    // Exactly two writes: the frame, then one ACK for the response. A repeated frame or a second
    // ACK would add an entry.
    EXPECT_EQ(port.writes, (std::vector<std::string>{std::string("\x02\x34\x34\x03\x03", 5),
                                                     std::string(1, '\x06')}));
    EXPECT_EQ(state.sResponse, response);
    EXPECT_TRUE(state.bResponseValid);
    EXPECT_TRUE(prompts.shown.empty());
    // The device saw exactly the frame, byte for byte.
    EXPECT_NE(simulator.log().find("frame <STX>44<ETX><ETX>"), std::string::npos);

    // The device goes away while the port is open.
    simulator.kill();
    ASSERT_TRUE(RunEventsUntil([&] { return !port.portOpen(); }, 5000));
    // Compared as a difference, because the process has already used processor time. One second of
    // idle events must cost less than half a second of it.
    const double cpuBefore = ProcessCpuSeconds();
    RunEventsUntil([] { return false; }, 1000);
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.5) << "busy loop after the device went away";
    EXPECT_EQ(CountOf(terminal.text(), "Port COM200 lost"), 1u) << terminal.text();

    const std::size_t writesBefore = port.writes.size();
    SendUserCommand(link, 0, "44"); // a closed port: echo only
    EXPECT_EQ(port.writes.size(), writesBefore);
    // One echo from the first send and one from this one.
    EXPECT_EQ(CountOf(terminal.text(), "Sent  --> "), 2u);
}

} // namespace
} // namespace kestrova::testing

#endif // KT_SIM_PROGRAM
