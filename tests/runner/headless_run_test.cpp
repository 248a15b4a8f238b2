// The headless program end to end: kestrova-tester --run against kestrova-sim on a
// pseudo-terminal (and against its own simulated PIN-pad), with its lines, report and exit
// codes; Ctrl+C and SIGTERM stop it cleanly with the report of the steps run.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "qt_test_support.h"
#include "runner/headless_options.h"

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace kestrova {
namespace {

TEST(HeadlessOptions, ReadTheRunOptionsAndRefuseWhatIsMissingOrWrong) {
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
    EXPECT_TRUE(WantsHeadlessRun({"--port", "COM1", "--run=x"}));
    EXPECT_FALSE(WantsHeadlessRun({"--settings", "x", "--demo"}));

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

using kestrova::testing::TestApp;

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override {
        if (sim.state() != QProcess::NotRunning) {
            sim.closeWriteChannel(); // --exit-on-stdin-eof
            if (!sim.waitForFinished(5000)) {
                sim.kill();
                sim.waitForFinished(5000);
            }
        }
    }

    // Starts kestrova-sim and returns its pseudo-terminal's path.
    QString startSim(QStringList args = {}) {
        args << "--exit-on-stdin-eof";
        sim.start(KT_SIM_PROGRAM, args);
        if (!sim.waitForStarted(5000)) {
            return {};
        }
        for (int k = 0; k < 100 && !sim.canReadLine(); ++k) {
            sim.waitForReadyRead(100);
        }
        return QString::fromUtf8(sim.readLine()).trimmed();
    }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    void startTester(QProcess& tester, const QStringList& args) {
        QStringList all = args;
        // A settings file of the test's own, so the one beside the program is never read.
        if (!all.contains("--settings")) {
            all << "--settings" << writeFile("none.INI", "");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("QT_QPA_PLATFORM"); // no display needed: nothing may ask for one
        environment.remove("DISPLAY");
        tester.setProcessEnvironment(environment);
        tester.start(KT_TESTER_PROGRAM, all);
        ASSERT_TRUE(tester.waitForStarted(5000));
    }

    Outcome runTester(const QStringList& args) {
        QProcess tester;
        startTester(tester, args);
        Outcome outcome;
        if (!tester.waitForFinished(60000)) {
            tester.kill();
            tester.waitForFinished(5000);
            return outcome;
        }
        outcome.exitCode = tester.exitStatus() == QProcess::NormalExit ? tester.exitCode() : -1;
        outcome.out = QString::fromUtf8(tester.readAllStandardOutput());
        outcome.err = QString::fromUtf8(tester.readAllStandardError());
        return outcome;
    }

    static int countCases(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        QXmlStreamReader reader(&file);
        int cases = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            cases += reader.isStartElement() && reader.name() == u"testcase" ? 1 : 0;
        }
        return reader.hasError() ? -2 : cases;
    }

    QTemporaryDir dir;
    QProcess sim;
};

constexpr const char* kScript = "; smoke test\r\n"
                                ";@expect response <STX>44KT-PP*\r\n"
                                "44\r\n"
                                ";@expect decoded *\r\n"
                                "72\r\n"
                                "0210123456789ABCDEF\r\n";

TEST_F(HeadlessRun, PassesAgainstTheSimulatorOnAPseudoTerminalAndWritesTheReport) {
    const QString pty = startSim();
    ASSERT_FALSE(pty.isEmpty());
    const QString script = writeFile("smoke.txt", kScript);
    const QString report = dir.filePath("report.xml");
    const Outcome outcome = runTester({"--run", script, "--port", pty, "--junit", report});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out.toStdString() << outcome.err.toStdString();
    const QStringList lines = outcome.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << outcome.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("[1/3] PASS ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("smoke.txt:3  44")) << lines[0].toStdString();
    EXPECT_TRUE(lines[2].startsWith("[3/3] PASS ")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "3 passed, 0 failed");
    EXPECT_EQ(countCases(report), 3);
}

TEST_F(HeadlessRun, AFailedStepExitsOneAndSaysWhatWasExpectedAndWhatCame) {
    const QString pty = startSim({"--nak", "1"});
    ASSERT_FALSE(pty.isEmpty());
    const QString script = writeFile("nak.txt", kScript);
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
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    const QString script = writeFile("bad.txt", "44\r\n;@expect maybe\r\n72\r\n");
    const QString report = dir.filePath("bad.xml");
    const Outcome outcome = runTester({"--run", script, "--port", device, "--junit", report});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains("bad.txt:2: expect what?")) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.isEmpty());
    char byte = 0;
    EXPECT_LE(::read(master, &byte, 1), 0);
    EXPECT_FALSE(QFile::exists(report));
    ::close(master);
}

TEST_F(HeadlessRun, APortThatCannotBeOpenedExitsTwo) {
    const QString script = writeFile("ok.txt", "44\r\n");
    const Outcome outcome = runTester({"--run", script, "--port", dir.filePath("no-such-tty")});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains("cannot open")) << outcome.err.toStdString();
}

// The fault as it was found: a folder at the settings path ended the run with an abort.
TEST_F(HeadlessRun, ASettingsFileThatCannotBeReadExitsTwoAndSaysWhy) {
    const QString script = writeFile("ok.txt", "44\r\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.INI"));
    const std::pair<QString, QString> cases[] = {
        {dir.filePath("folder.INI"), "Is a directory"},
        {"/dev/zero", "Not a regular file (a device, pipe or socket)"},
    };
    for (const auto& [settings, reason] : cases) {
        const Outcome outcome =
            runTester({"--run", script, "--port", "simulator", "--settings", settings});
        EXPECT_EQ(outcome.exitCode, 2) << outcome.err.toStdString();
        EXPECT_TRUE(
            outcome.err.contains("cannot read the settings file " + settings + ": " + reason))
            << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.toStdString();
    }
}

TEST_F(HeadlessRun, PortNumbersMapThroughTheSettingsFileAndSimulatorIsBuiltIn) {
    const QString pty = startSim();
    ASSERT_FALSE(pty.isEmpty());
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
        const QString script = writeFile("long.txt", "44\r\n;@pause 60000\r\n72\r\n");
        const QString report = dir.filePath("stopped.xml");
        QFile::remove(report);
        QProcess tester;
        startTester(tester, {"--run", script, "--port", "simulator", "--junit", report});
        QString out;
        for (int k = 0; k < 100 && !out.contains("PASS"); ++k) {
            tester.waitForReadyRead(100);
            out += QString::fromUtf8(tester.readAllStandardOutput());
        }
        ASSERT_TRUE(out.contains("[1/2] PASS")) << out.toStdString();
        ::kill(static_cast<pid_t>(tester.processId()), signal);
        ASSERT_TRUE(tester.waitForFinished(10000));
        out += QString::fromUtf8(tester.readAllStandardOutput());
        EXPECT_EQ(tester.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tester.exitCode(), 1);
        EXPECT_TRUE(out.endsWith("1 passed, 0 failed\n")) << out.toStdString();
        EXPECT_TRUE(QString::fromUtf8(tester.readAllStandardError()).contains("run stopped"));
        EXPECT_EQ(countCases(report), 1);
    }
}

#endif

} // namespace
} // namespace kestrova
