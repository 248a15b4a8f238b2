// The headless program end to end: kestrova-tester --run against kestrova-sim on a
// pseudo-terminal (and against its own simulated PIN-pad), with its lines, report and exit
// codes; Ctrl+C and SIGTERM stop it cleanly with the report of the steps run.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "runner/headless_options.h"
#include "tester_process.h"

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace kestrova {
namespace {

// Option parsing is tested by direct calls; the other tests start real processes and are built
// only when the paths of both programs are defined. There the fixture starts the simulator, writes
// script and settings files into its folder and runs the tester, and the test reads exit code,
// output and report. Exit code 0 stands for a run with every step passed, 1 for a failed or
// stopped run, 2 for a run that could not begin.
TEST(HeadlessOptions, ReadTheRunOptionsAndRefuseWhatIsMissingOrWrong) {
    // Both spellings are mixed on purpose: the port is joined to its option by an equals sign, the
    // other values are arguments of their own.
    const HeadlessOptionsResult full =
        ParseHeadlessOptions({"--run", "s.txt", "--port=COM3", "--settings", "k.INI", "--junit",
                              "r.xml", "--stop-on-fail", "--repeat", "5"});
    ASSERT_EQ(full.error, "");
    EXPECT_EQ(full.options.scriptPath, "s.txt");
    EXPECT_EQ(full.options.port, "COM3");
    EXPECT_EQ(full.options.settingsPath, "k.INI");
    EXPECT_EQ(full.options.junitPath, "r.xml");
    EXPECT_TRUE(full.options.stopOnFail);
    EXPECT_EQ(full.options.repeat, 5u);
    // --run is found at any position and in its joined form too. Other options alone do not ask
    // for a headless run.
    EXPECT_TRUE(WantsHeadlessRun({"--port", "COM1", "--run=x"}));
    EXPECT_FALSE(WantsHeadlessRun({"--settings", "x", "--demo"}));

    // A count must be a whole number from 1 up: 0 is refused, and so is 2x, although it begins
    // with a digit. The second case ends with --run, so there is no argument left to be its value.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--run", "s.txt"}, "--run needs --port"},
        {{"--port", "COM1", "--run"}, "--run needs a value"},
        {{"--run", "s", "--port", "COM1", "--repeat", "0"}, "--repeat needs a count"},
        {{"--run", "s", "--port", "COM1", "--repeat", "2x"}, "--repeat needs a count"},
        {{"--run", "s", "--port", "COM1", "--demo"}, "unknown argument for a test run: --demo"},
    };
    for (const auto& [args, fragment] : bad) {
        const std::string error = ParseHeadlessOptions(args).error;
        EXPECT_NE(error.find(fragment), std::string::npos) << error;
    }
}

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)

using HeadlessRun = kestrova::testing::TesterFixture;
using kestrova::testing::Outcome;

constexpr const char* kScript = "; smoke test\r\n"
                                ";@expect response <STX>44KT-PP*\r\n"
                                "44\r\n"
                                ";@expect decoded *\r\n"
                                "72\r\n"
                                "0210123456789ABCDEF\r\n";

TEST_F(HeadlessRun, PassesAgainstTheSimulatorOnAPseudoTerminalAndWritesTheReport) {
    // An empty path means the simulator did not come up; going on would only fail later with a
    // less clear message.
    const QString pty = startSim();
    ASSERT_FALSE(pty.isEmpty());
    const QString script = writeFile("smoke.txt", kScript);
    const QString report = dir.filePath("report.xml");
    const Outcome outcome = runTester({"--run", script, "--port", pty, "--junit", report});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out.toStdString() << outcome.err.toStdString();
    // Empty parts are dropped because the output ends with a newline, which would otherwise add a
    // fifth, empty entry to three step lines and the totals.
    const QStringList lines = outcome.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << outcome.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("[1/3] PASS ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("smoke.txt:3  44")) << lines[0].toStdString();
    EXPECT_TRUE(lines[2].startsWith("[3/3] PASS ")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "3 passed, 0 failed");
    EXPECT_EQ(countCases(report), 3);
}

TEST_F(HeadlessRun, AFailedStepExitsOneAndSaysWhatWasExpectedAndWhatCame) {
    // The simulator refuses one command with NAK and then answers as usual, so just the first step
    // of the run fails.
    const QString pty = startSim({"--nak", "1"});
    ASSERT_FALSE(pty.isEmpty());
    const QString script = writeFile("nak.txt", kScript);
    // Two rounds of three commands are numbered through as six steps. Without --stop-on-fail the
    // run goes on after the failure, hence 5 passed and 1 failed.
    const Outcome outcome = runTester({"--run", script, "--port", pty, "--repeat", "2"});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains("[1/6] FAIL")) << outcome.out.toStdString();
    EXPECT_TRUE(outcome.out.contains(
        "nak.txt:3  44  -- the device refused the command; expected ACK; got NAK"))
        << outcome.out.toStdString();
    EXPECT_TRUE(outcome.out.endsWith("5 passed, 1 failed\n")) << outcome.out.toStdString();
}

TEST_F(HeadlessRun, TheLineDialectRunsAgainstTheSimulatorsUdvPort) {
    const QString pty = startSim({"--udv"});
    ASSERT_FALSE(pty.isEmpty());
    const QString script = writeFile("udv.txt", ";@dialect udv\n"
                                                ";@expect line Kestrova PIN-pad KT-PP*\n"
                                                "/ver\n"
                                                ";@expect line *COM8*\n"
                                                "/get port_name\n");
    const Outcome outcome = runTester({"--run", script, "--port", pty});
    // One missed expectation is enough for exit code 1. The PASS of the first step shows that the
    // dialect itself worked.
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains("[1/2] PASS")) << outcome.out.toStdString();
    // The simulator's UDV port is COM7: the second expectation is wrong on purpose.
    EXPECT_TRUE(outcome.out.contains("udv.txt:5  /get port_name  -- the answer line differs; "
                                     "expected *COM8*; got "))
        << outcome.out.toStdString();
}

TEST_F(HeadlessRun, AScriptErrorNamesTheLineAndNothingIsSent) {
    // A pseudo-terminal of the test's own: whatever the program sends would be readable here.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    // The other end of a pseudo-terminal can be opened only after grantpt and unlockpt, so both
    // come before its name is handed to the tester.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    // The first command is correct and the mistake comes after it. A program that sent while it
    // was still reading the script would have sent 44 by then.
    const QString script = writeFile("bad.txt", "44\r\n;@expect maybe\r\n72\r\n");
    const QString report = dir.filePath("bad.xml");
    const Outcome outcome = runTester({"--run", script, "--port", device, "--junit", report});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains("bad.txt:2: expect what?")) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.isEmpty());
    char byte = 0;
    // Opened non-blocking, the read returns at once. Both 0 and -1 mean that no byte came; which
    // of them it is does not matter.
    EXPECT_LE(::read(master, &byte, 1), 0);
    // No run took place, so no report may appear, although one was asked for.
    EXPECT_FALSE(QFile::exists(report));
    ::close(master);
}

TEST_F(HeadlessRun, APortThatCannotBeOpenedExitsTwo) {
    const QString script = writeFile("ok.txt", "44\r\n");
    // The script is valid and the path lies in the test's own folder, where no such file was made,
    // so the port alone causes the exit code.
    const Outcome outcome = runTester({"--run", script, "--port", dir.filePath("no-such-tty")});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains("cannot open")) << outcome.err.toStdString();
}

TEST_F(HeadlessRun, PortNumbersMapThroughTheSettingsFileAndSimulatorIsBuiltIn) {
    const QString pty = startSim();
    ASSERT_FALSE(pty.isEmpty());
    // One number leads to the pseudo-terminal, the other to the built-in simulator. The loop adds
    // the plain name simulator, and all three must give the same totals.
    const QString settings =
        writeFile("map.INI", "[PortMap]\r\nCOM41=" + pty.toUtf8() + "\r\nCOM42=simulator\r\n");
    const QString script = writeFile("map.txt", kScript);
    for (const char* port : {"COM41", "COM42", "simulator"}) {
        const Outcome outcome =
            runTester({"--run", script, "--port", port, "--settings", settings});
        EXPECT_EQ(outcome.exitCode, 0)
            << port << outcome.out.toStdString() << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.endsWith("3 passed, 0 failed\n")) << port;
    }
}

TEST_F(HeadlessRun, InterruptStopsCleanlyAndTheReportHoldsTheStepsRun) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // The pause of 60 seconds holds the run in its second step while the signal is sent. It is
        // far longer than the 10 seconds allowed for the exit below, so a program that sat the
        // pause out would fail.
        const QString script = writeFile("long.txt", "44\r\n;@pause 60000\r\n72\r\n");
        const QString report = dir.filePath("stopped.xml");
        // Both rounds use the same path. A report left by SIGINT would otherwise pass for the one
        // SIGTERM has to produce.
        QFile::remove(report);
        QProcess tester;
        startTester(tester, {"--run", script, "--port", "simulator", "--junit", report});
        QString out;
        // Waits up to 100 times 100 ms for the first PASS line. A signal sent earlier could stop
        // the run before a step is finished, and the counts below would not hold.
        for (int k = 0; k < 100 && !out.contains("PASS"); ++k) {
            tester.waitForReadyRead(100);
            out += QString::fromUtf8(tester.readAllStandardOutput());
        }
        ASSERT_TRUE(out.contains("[1/2] PASS")) << out.toStdString();
        ::kill(static_cast<pid_t>(tester.processId()), signal);
        ASSERT_TRUE(tester.waitForFinished(10000));
        out += QString::fromUtf8(tester.readAllStandardOutput());
        // A process killed by the signal's default action would be reported as a crash; a normal
        // exit means the signal was handled.
        EXPECT_EQ(tester.exitStatus(), QProcess::NormalExit);
        // No step failed, yet a stopped run must not look like a passed one, so the code is 1 and
        // not 0.
        EXPECT_EQ(tester.exitCode(), 1);
        EXPECT_TRUE(out.endsWith("1 passed, 0 failed\n")) << out.toStdString();
        EXPECT_TRUE(QString::fromUtf8(tester.readAllStandardError()).contains("run stopped"));
        EXPECT_EQ(countCases(report), 1);
    }
}

#endif

} // namespace
} // namespace kestrova
