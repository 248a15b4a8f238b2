// A port the settings file routes to a pseudo-terminal, with kestrova-sim at the far end,
// behaves as a docked device: the opening tests the device, and the operator's first
// command goes out once. The session log records it all.
#ifdef KT_SIM_PROGRAM

#include "app/mainwindow/session_log.h"
#include "app/startup/startup_program.h"
#include "link/qt_event_pump.h"
#include "qt_test_support.h"
#include "record_support.h"
#include "startup_support.h"
#include "tests/support/text_count.h"

#include <QComboBox>
#include <QProcess>

namespace kestrova {
namespace {

using recordtest::chunksOf;
using recordtest::readFile;
using recordtest::wireLines;
using testing::CountOf;

TEST(PseudoTerminalPort, OpensPassesTheDeviceTestAndTheFirstCommandGoesOnce) {
    QProcess simulator;
    simulator.start(KT_SIM_PROGRAM, {"--exit-on-stdin-eof"});
    ASSERT_TRUE(simulator.waitForStarted(5000));
    ASSERT_TRUE(simulator.waitForReadyRead(5000));
    const std::string pty = simulator.readLine().trimmed().toStdString();
    ASSERT_FALSE(pty.empty());

    recordtest::TempFolder folder;
    const std::string ini = folder.path("pty.INI");
    startuptest::writeFile(ini,
                           "[PortMap]\r\nCOM41=" + pty + "\r\n[COMSettings]\r\nComPort= 41\r\n");
    const std::string log = folder.path("pty.log");
    startuptest::ScriptedPrompts prompts;
    QtEventPump pump;
    {
        StartupProgram program(ini, prompts, pump);
        frmMain& window = program.window();
        program.takeUpSessionLogAtStart(log);
        program.start();

        // The test's sends clear the pane; the log keeps the whole opening. Its header names
        // the saved port, where it leads and the settings file.
        window.sessionLog().flush();
        const std::string header = recordtest::headerLines(readFile(log));
        EXPECT_NE(header.find("# Port: COM41 (" + pty + ")\r\n# Line settings: "),
                  std::string::npos)
            << header;
        EXPECT_NE(header.find("# Settings file: " + ini + "\r\n"), std::string::npos) << header;
        const std::string opening = recordtest::unstampedLog(readFile(log));
        EXPECT_NE(opening.find("*** COM41 opened successfully, will test device ***"),
                  std::string::npos)
            << opening;
        EXPECT_NE(opening.find("*** The device responded successfully ***"), std::string::npos)
            << opening;
        EXPECT_EQ(opening.find("not appear to be in the dock"), std::string::npos);

        window.controls().cmbCommand->setEditText(QStringLiteral("44"));
        window.btnSend_Click();
        ASSERT_TRUE(testing::RunEventsUntil(
            [&] {
                return window.terminal().text().find("Decoded response -> ") != std::string::npos;
            },
            8000))
            << window.terminal().text();
        testing::RunEventsUntil([] { return false; }, 600); // room for a repeat to show itself
        const std::string pane = window.terminal().text();
        // Cleared before the send: this exchange alone, the echo once, acknowledged.
        EXPECT_EQ(pane.rfind("Sent  --> <STX>44<ETX><ETX> (ACK rcvd)\r\nRcvd <--  <STX>44", 0), 0u)
            << pane;
        EXPECT_EQ(CountOf(pane, "Sent  -->"), 1u) << pane;
        EXPECT_EQ(pane.find("FAILED"), std::string::npos) << pane;
        EXPECT_TRUE(prompts.asked.empty());

        window.sessionLog().flush();
        // On the wire: the device test's 72 and 44, then the operator's 44 once, each
        // answer acknowledged.
        const auto wire = wireLines(readFile(WireTracePathFor(log)));
        const std::string frame44("\x02\x34\x34\x03\x03", 5);
        const std::string frame72 = "\x02"
                                    "72\x03" +
                                    std::string(1, '7' ^ '2' ^ '\x03');
        const std::string ack(1, '\x06');
        EXPECT_EQ(chunksOf(wire, "TX"),
                  (std::vector<std::string>{frame72, ack, frame44, ack, frame44, ack}));
        const std::string logged = recordtest::unstampedLog(readFile(log));
        EXPECT_EQ(logged.substr(logged.size() - pane.size()), pane);
    }
    simulator.kill();
    simulator.waitForFinished(3000);
}

} // namespace
} // namespace kestrova

#endif // KT_SIM_PROGRAM
