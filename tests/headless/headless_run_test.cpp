// The headless program end to end: kestrova-tester --run against kestrova-sim on a
// pseudo-terminal (and against its own simulated PIN-pad), with its lines, log, report and
// exit codes; Ctrl+C, SIGTERM, SIGHUP and a closed output pipe stop it cleanly with the
// report of the steps run; everything that can be checked is checked before the first byte;
// a ";@wait-port" step rides out the device's restart.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <map>
#include <sstream>

#include "junit_check.h"
#include "headless/headless_options.h"
#include "tester_process.h"

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "pty_device.h"
#include "sim_process.h"
#endif

namespace kestrova {
namespace {

// ParseHeadlessOptions reports through its error text: when that is empty, the options can be
// used. WantsHeadlessRun is a separate, earlier question, whether the arguments ask for work
// without a window at all, and it answers with a plain yes or no.
TEST(HeadlessOptions, ReadTheRunOptionsAndRefuseWhatIsMissingOrWrong) {
    // Both spellings of a value are mixed on purpose, "--port=COM3" beside "--settings k.INI", and
    // two values hold a space to show that an argument is taken whole.
    const HeadlessOptionsResult full =
        ParseHeadlessOptions({"--run", "s.txt", "--port=COM3", "--settings", "k.INI", "--junit",
                              "r.xml", "--stop-on-fail", "--repeat", "5", "--station=Line 3",
                              "--operator", "Ana Lima"});
    // The fields checked next mean something only after a parse without error, so the test stops
    // here otherwise.
    ASSERT_EQ(full.error, "");
    EXPECT_EQ(full.options.scriptPath, "s.txt");
    EXPECT_EQ(full.options.port, "COM3");
    EXPECT_EQ(full.options.settingsPath, "k.INI");
    EXPECT_EQ(full.options.junitPath, "r.xml");
    EXPECT_TRUE(full.options.stopOnFail);
    EXPECT_EQ(full.options.repeat, 5u);
    EXPECT_EQ(full.options.stationName, "Line 3");
    EXPECT_EQ(full.options.operatorName, "Ana Lima");
    EXPECT_TRUE(WantsHeadlessRun({"--port", "COM1", "--run=x"}));
    EXPECT_TRUE(WantsHeadlessRun({"--list-ports"}));
    EXPECT_EQ(ParseHeadlessOptions({"--run", "s", "--port", "p", "--log=x.log"}).options.logPath,
              "x.log");
    EXPECT_FALSE(WantsHeadlessRun({"--settings", "x", "--demo"}));
    EXPECT_EQ(ParseHeadlessOptions({"--run", "s", "--port", "p", "--watch", "--results", "r.db",
                                    "--max-retests=3"})
                  .options.maxRetests,
              3u);
    EXPECT_TRUE(WantsHeadlessRun({"--results-flush", "r.db"}));
    const HeadlessOptions waits =
        ParseHeadlessOptions({"--run", "s", "--port", "p", "--results", "r.db", "--results-wait=3"})
            .options;
    EXPECT_EQ(waits.resultsWaitSeconds, 3u);
    // Without the option the wait is 10 seconds; the 3 above therefore came from the argument.
    EXPECT_EQ(ParseHeadlessOptions({"--run", "s", "--port", "p"}).options.resultsWaitSeconds, 10u);
    const HeadlessOptionsResult flush = ParseHeadlessOptions({"--results-flush", "r.db"});
    EXPECT_EQ(flush.error, "");
    EXPECT_EQ(flush.options.flushTarget, "r.db");

    // Each row pairs arguments with a part of the error they must give, so the rest of the wording
    // may change. "2x" is refused rather than read as 2, and a "--run" at the very end is told as
    // a missing value. Some rows are refused for their combination only: "--max-retests 2" is well
    // formed but has no "--results" beside it.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--run", "s.txt"}, "--run needs --port"},
        {{"--port", "COM1", "--run"}, "--run needs a value"},
        {{"--run", "s", "--port", "COM1", "--repeat", "0"}, "--repeat needs a count"},
        {{"--run", "s", "--port", "COM1", "--repeat", "2x"}, "--repeat needs a count"},
        {{"--run", "s", "--port", "COM1", "--demo"}, "unknown argument for a test run: --demo"},
        {{"--list-ports", "--run", "s"}, "leave out --run"},
        {{"--run", "s", "--port", "p", "--results", "r.db", "--max-retests", "0"},
         "--max-retests needs a count"},
        {{"--run", "s", "--port", "p", "--max-retests", "2"}, "--max-retests needs --results"},
        {{"--run", "s", "--port", "COM1", "--results-wait", "-1"}, "--results-wait needs seconds"},
        {{"--run", "s", "--port", "COM1", "--results-wait", "86401"}, "--results-wait needs"},
        {{"--results-flush", "r.db", "--run", "s", "--port", "p"}, "runs nothing: leave out --run"},
    };
    for (const auto& [args, fragment] : bad) {
        const std::string error = ParseHeadlessOptions(args).error;
        EXPECT_NE(error.find(fragment), std::string::npos) << error;
    }
}

// Each option's text sits under that option: a store's address under --results, not under
// the option printed after it.
TEST(HeadlessOptions, TheUsageTellsEachOptionUnderItsOwnName) {
    // Cuts the usage text into one block for each option, keyed by the option's name with its
    // dashes. Lines printed before the first option gather under the empty key.
    std::map<std::string, std::string> blocks;
    std::string option;
    std::istringstream usage(HeadlessUsage());
    for (std::string line; std::getline(usage, line);) {
        if (line.rfind("  --", 0) == 0) {
            // The search starts after the two-space indent. In "  --results X" the space is found
            // at 11, so substr(2, 9) gives "--results"; a line with nothing after the name is
            // taken to its end.
            const std::size_t end = line.find(' ', 2);
            option = line.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        }
        blocks[option] += line + "\n";
    }
    for (const auto& [name, block] : blocks) {
        SCOPED_TRACE(name);
        const bool namesAServer = block.find("postgresql://") != std::string::npos;
        // The comparison works both ways: it fails when the address is missing under --results and
        // when it turns up under another option.
        EXPECT_EQ(namesAServer, name == "--results");
    }
    // Indexing the map creates an empty block for an option the usage does not list, so a missing
    // option fails here as a missing word does.
    EXPECT_NE(blocks["--results"].find("spool"), std::string::npos);
    EXPECT_NE(blocks["--max-retests"].find("send to repair"), std::string::npos);
}

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)

using kestrova::testing::JUnitProblems;
using kestrova::testing::SimProcess;

using kestrova::testing::Outcome;

// Adds the reading of result files to the shared fixture, whose helpers write scripts, start the
// simulator and run the program with its output captured.
class HeadlessRun : public kestrova::testing::TesterFixture {
protected:
    // The report's problems as an outside JUnit reader sees them.
    static std::string reportProblems(const QString& path) { return JUnitProblems(path); }

    // A file that cannot be opened reads as empty text. A check that some text is present then
    // fails as it should, but a check that text is absent would pass, so such a check needs
    // another beside it, as runGreen below also counts the report's cases.
    QString readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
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
    // One line for each of the three steps and one for the totals. The test must stop on another
    // count, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 4) << outcome.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("[1/3] PASS ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("smoke.txt:3  44")) << lines[0].toStdString();
    EXPECT_TRUE(lines[2].startsWith("[3/3] PASS ")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "3 passed, 0 failed");
    EXPECT_EQ(countCases(report), 3);
    EXPECT_EQ(reportProblems(report), "");
}

TEST_F(HeadlessRun, AFailedStepExitsOneAndSaysWhatWasExpectedAndWhatCame) {
    const QString pty = startSim({"--nak", "1"});
    ASSERT_FALSE(pty.isEmpty());
    const QString script = writeFile("nak.txt", kScript);
    // Three steps run twice make the 6 in "[1/6]". The simulator refuses one command, so one step
    // fails; the run goes on after it because --stop-on-fail is not given, and the other five
    // pass.
    const Outcome outcome = runTester({"--run", script, "--port", pty, "--repeat", "2"});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains("[1/6] FAIL")) << outcome.out.toStdString();
    EXPECT_TRUE(outcome.out.contains(
        "nak.txt:3  44  -- the device refused the command; expected ACK; got NAK"))
        << outcome.out.toStdString();
    EXPECT_TRUE(outcome.out.endsWith("5 passed, 1 failed\n")) << outcome.out.toStdString();
}

// A failure is told by the name the script gave the step, its place beside it; a step that
// passed, or one without a name, keeps the line it always had.
TEST_F(HeadlessRun, AFailureLineNamesTheStepAsTheScriptNamedIt) {
    const QString pty = startSim();
    ASSERT_FALSE(pty.isEmpty());
    // A name holds for the next command only, so the last step has none. The NEVER pattern makes
    // the second and third steps fail, while the first has no expectation that could fail. This
    // gives the three cases: named and passed, named and failed, unnamed and failed.
    const QString script = writeFile("unit.txt", ";@name firmware\n"
                                                 "44\n"
                                                 ";@name keypad cancel\n"
                                                 ";@advice Cancel key does not answer: change the keypad\n"
                                                 ";@expect response <STX>NEVER*\n"
                                                 "72\n"
                                                 ";@expect response <STX>NEVER*\n"
                                                 "44\n");
    const Outcome outcome = runTester({"--run", script, "--port", pty});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    const QStringList lines = outcome.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << outcome.out.toStdString();
    // The script's path stands between the name and the line.
    const struct {
        const char* start;
        const char* name;
        const char* place;
    } want[] = {
        {"[1/3] PASS ", " ms  ", "unit.txt:2  44"},
        {"[2/3] FAIL ", " ms  keypad cancel (", "unit.txt:6)  72  -- "},
        {"[3/3] FAIL ", " ms  ", "unit.txt:8  44  -- "},
    };
    // Each line is checked in pieces, because the time and the folder of the script differ from
    // run to run.
    for (std::size_t k = 0; k < std::size(want); ++k) {
        const QString& line = lines[static_cast<int>(k)];
        EXPECT_TRUE(line.startsWith(want[k].start)) << line.toStdString();
        const qsizetype name = line.indexOf(want[k].name);
        // indexOf gives -1 for a missing name, and the order check that follows would accept -1 as
        // lying before the place; this check rules that out.
        EXPECT_GE(name, 0) << line.toStdString();
        EXPECT_GT(line.indexOf(want[k].place), name) << line.toStdString();
    }
    EXPECT_FALSE(lines[0].contains("firmware")) << "a step that passed keeps its line";
    // The closing bracket is the sign: the place is put in brackets only behind a step's name, so
    // an unnamed step shows "unit.txt:8" followed by a space.
    EXPECT_FALSE(lines[2].contains("unit.txt:8)")) << "an unnamed step keeps its line";
    EXPECT_TRUE(lines[0].endsWith("unit.txt:2  44")) << lines[0].toStdString();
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
    // The run as a whole fails through its second step. The first must still pass, which shows
    // that the connection and the dialect work and that only the expectation differs.
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains("[1/2] PASS")) << outcome.out.toStdString();
    // The simulator's UDV port is COM7: the second expectation is wrong on purpose.
    EXPECT_TRUE(outcome.out.contains("udv.txt:5  /get port_name  -- the answer line differs; "
                                     "expected *COM8*; got "))
        << outcome.out.toStdString();
}

TEST_F(HeadlessRun, APortThatCannotBeOpenedIsNamedOnceAsGiven) {
    const QString script = writeFile("ok.txt", "44\r\n");
    const QString tty = dir.filePath("no-such-tty");
    Outcome outcome = runTester({"--run", script, "--port", tty});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.err, "kestrova-tester: cannot open " + tty + ": No such file or directory\n");
    // "sim" is not the built-in name, so it is refused like any port that cannot be opened, with a
    // hint at the right spelling.
    outcome = runTester({"--run", script, "--port", "sim"});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains("--port simulator")) << outcome.err.toStdString();
}

TEST_F(HeadlessRun, WhatCanBeCheckedIsCheckedBeforeTheFirstByte) {
    // A pseudo-terminal of the test's own: whatever the program sends would be readable here.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    // The terminal's other end can be opened by the program only after grantpt and unlockpt, so
    // both come before its path is handed out.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a buffer that a later call may overwrite; the QString keeps a copy.
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    const QString script = writeFile("ok.txt", "44\r\n");
    const QString missing = dir.filePath("missing/x");
    // Holds only what sets a case apart: the loop adds the port to each, and the plain script
    // where the case names none.
    struct Case {
        QStringList args;
        QString message;
    };
    const QString report = dir.filePath("bad.xml");
    // In each case one thing is wrong while the port itself could be opened. The last row shows
    // the step count being worked out ahead: 100000 repeats in the script times 1000000000 runs is
    // 10^14 steps, over the limit of 10^12, so it is refused without starting.
    const Case cases[] = {
        {{"--run", writeFile("bad.txt", "44\r\n;@expect maybe\r\n72\r\n"), "--junit", report},
         "bad.txt:2: expect what?"},
        {{"--settings", missing}, "cannot read the settings file " + missing +
                                      ": No such file or directory"},
        {{"--junit", missing}, "cannot write the report " + missing + ": No such file"},
        {{"--junit", dir.path()}, "cannot write the report " + dir.path() + ": it is a folder"},
        {{"--log", missing}, "cannot write the session log " + missing + ": No such file"},
        {{"--run", dir.path()}, dir.path() + ": is a folder, not a script file"},
        {{"--run", "/dev/zero"}, "/dev/zero: is not a regular file"},
        {{"--repeat", "1000000000", "--run", writeFile("big.txt", ";@repeat 100000\n44\n;@end\n")},
         "the run would send more than 1000000000000 steps"},
    };
    for (const Case& c : cases) {
        QStringList args = c.args;
        if (!args.contains("--run")) {
            args << "--run" << script;
        }
        const Outcome outcome = runTester(args << "--port" << device);
        // Exit code 2 stands for a run refused before it began; a run that started and had a
        // failed step gives 1. Standard output stays empty because no step was run.
        EXPECT_EQ(outcome.exitCode, 2) << c.message.toStdString();
        EXPECT_TRUE(outcome.err.contains(c.message)) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.toStdString();
    }
    // The terminal was opened with O_NONBLOCK, so a read with nothing waiting returns at once with
    // -1 instead of hanging the test. A result of 1 would mean that one of the refused runs had
    // written to the port.
    char byte = 0;
    EXPECT_LE(::read(master, &byte, 1), 0); // not a byte went out
    // The refused run's report says why.
    EXPECT_TRUE(readFile(report).contains("bad.txt:2: expect what?")) << readFile(report).toStdString();
    EXPECT_EQ(reportProblems(report), "");
    ::close(master);
}

// A CI that always publishes the report must never see the last run's green one after a
// run that died or was refused.
TEST_F(HeadlessRun, AGreenReportDoesNotOutliveARunThatDiedOrWasRefused) {
    const QString report = dir.filePath("ci.xml");
    const QString passing = writeFile("ok.txt", "44\r\n");
    // Puts a passing report at the shared path before each bad run, so that the later checks can
    // succeed only if that run replaced it. An ASSERT in here leaves the lambda, not the test.
    const auto runGreen = [&] {
        const Outcome green = runTester({"--run", passing, "--port", "simulator", "--junit", report});
        ASSERT_EQ(green.exitCode, 0) << green.err.toStdString();
        ASSERT_FALSE(readFile(report).contains("<error")) << readFile(report).toStdString();
        ASSERT_EQ(countCases(report), 1);
    };

    // Killed mid-run, with no chance to write its report.
    runGreen();
    // The 60-second pause holds the run between its two steps, which leaves ample time to kill it
    // once the first PASS is seen.
    const QString slow = writeFile("slow.txt", "44\r\n;@pause 60000\r\n72\r\n");
    QProcess tester;
    startTester(tester, {"--run", slow, "--port", "simulator", "--junit", report});
    const QString out = readUntil(tester, "[1/2] PASS");
    // The kill must not come before this line is printed, or the run might not have begun.
    ASSERT_TRUE(out.contains("[1/2] PASS")) << out.toStdString();
    ::kill(static_cast<pid_t>(tester.processId()), SIGKILL);
    ASSERT_TRUE(tester.waitForFinished(10000));
    // A process cannot catch SIGKILL, so this text cannot be written on the way out: the
    // unfinished report has to be in place at the path while the steps are still running.
    EXPECT_TRUE(readFile(report).contains("<error message=\"the run did not finish\""))
        << readFile(report).toStdString();
    EXPECT_EQ(reportProblems(report), "");

    // Refused at its checks: the report holds the reason.
    const QString tty = dir.filePath("no-such-tty");
    // The two refusals happen at different points, one when the port is opened and one when the
    // script is read; both must reach the report.
    const std::pair<QStringList, QString> refusals[] = {
        {{"--run", passing, "--port", tty}, "cannot open " + tty},
        {{"--run", writeFile("bad.txt", ";@expect maybe\r\n44\r\n"), "--port", "simulator"},
         "bad.txt:1: expect what?"},
    };
    for (const auto& [args, reason] : refusals) {
        // Each refusal starts from a green report again, since the one before has already replaced
        // it.
        runGreen();
        const Outcome refused = runTester(QStringList(args) << "--junit" << report);
        EXPECT_EQ(refused.exitCode, 2) << refused.err.toStdString();
        const QString xml = readFile(report);
        EXPECT_TRUE(xml.contains("<error message=\"the run was refused: ")) << xml.toStdString();
        EXPECT_TRUE(xml.contains(reason)) << xml.toStdString();
        EXPECT_EQ(reportProblems(report), "");
    }
}

TEST_F(HeadlessRun, AFailedGotPastedIntoTheScriptPassesAndTheLogAndReportHoldTheTrace) {
    // Two different mistakes. The first pattern asks for another version. The second includes the
    // check byte: 37 ^ 32 ^ 30 ^ 03 = 36, which is the character 6, while patterns are compared
    // with the frame up to ETX, so the pasted "got" texts leave it out.
    const QString wrong = writeFile("wrong.txt", ";@expect response <STX>44KT-PP 09.*\r\n"
                                                 "44\r\n"
                                                 ";@name version after the boot\r\n"
                                                 ";@expect response <STX>720<ETX>6\r\n"
                                                 "72\r\n");
    const QString report = dir.filePath("wrong.xml");
    const QString log = dir.filePath("run.log");
    const Outcome failed = runTester(
        {"--run", wrong, "--port", "simulator", "--junit", report, "--log", log});
    EXPECT_EQ(failed.exitCode, 1) << failed.err.toStdString();
    // What each failure got, cut where the LRC's verdict begins.
    QStringList got;
    // Takes the text between "; got " and " (LRC ok)". The first marker is six characters long,
    // hence the 6 in both the start and the length; lines without both markers in that order, such
    // as the totals, are passed over.
    for (const QString& line : failed.out.split('\n', Qt::SkipEmptyParts)) {
        const qsizetype from = line.indexOf("; got ");
        const qsizetype to = line.indexOf(" (LRC ok)");
        if (from >= 0 && to > from) {
            got << line.mid(from + 6, to - from - 6);
        }
    }
    // Both entries are used to build the next script, so a missing one has to end the test here.
    ASSERT_EQ(got.size(), 2) << failed.out.toStdString();
    EXPECT_TRUE(failed.out.contains("the pattern holds the frame's LRC \"6\""))
        << failed.out.toStdString();

    // The received texts go back in as expectations unchanged. This holds the program to a rule:
    // what it prints as "got" must be valid pattern text that matches the same answer.
    const QString pasted = writeFile("pasted.txt", ";@expect response " + got[0].toUtf8() +
                                                       "\r\n44\r\n;@expect response " +
                                                       got[1].toUtf8() + "\r\n72\r\n");
    const Outcome passed = runTester({"--run", pasted, "--port", "simulator"});
    EXPECT_EQ(passed.exitCode, 0) << passed.out.toStdString();
    EXPECT_TRUE(passed.out.endsWith("2 passed, 0 failed\n")) << passed.out.toStdString();

    // The log holds the printed lines behind their time; the trace every byte.
    const QString logText = readFile(log);
    EXPECT_TRUE(logText.contains(QRegularExpression(
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[1/2\\] FAIL ")))
        << logText.toStdString();
    EXPECT_TRUE(logText.contains(" 0 passed, 2 failed\r\n")) << logText.toStdString();
    // The wire trace sits beside the log under a name made from it: run.log gives run.wire.log.
    const QString wire = readFile(dir.filePath("run.wire.log"));
    // Command 44 in its frame: 02, the two digits, 03, then the check byte, 34 ^ 34 ^ 03 = 03.
    EXPECT_TRUE(wire.contains(" TX 02 34 34 03 03\r\n")) << wire.toStdString();
    EXPECT_TRUE(wire.contains(" OPEN simulator\r\n")) << wire.toStdString();
    // Each failed case carries the trace of its step.
    const QString xml = readFile(report);
    // A step without a name is reported under its command, a named one under its name.
    EXPECT_TRUE(xml.contains("name=\"44\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("name=\"version after the boot\"")) << xml.toStdString();
    // Excluding "<" keeps the match inside a single system-out element, so the bytes are found in
    // a step's own trace and not somewhere later in the report.
    EXPECT_TRUE(xml.contains(QRegularExpression("<system-out>[^<]* TX 02 34 34 03 03\n")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QRegularExpression("<system-out>[^<]* TX 02 37 32 03 06\n")))
        << xml.toStdString();
    EXPECT_EQ(reportProblems(report), "");
}

// Runs appended to one log are told apart as the window's sessions are: each run's part of
// the log and of the wire trace starts with the header.
TEST_F(HeadlessRun, EachRunAppendedToOneLogStartsWithItsHeader) {
    const QString log = dir.filePath("both.log");
    // The settings file is empty and there only for its path, which the header of each run must
    // name.
    const QString settings = writeFile("line.INI", "");
    for (const char* name : {"first.txt", "second.txt"}) {
        const Outcome outcome = runTester({"--run", writeFile(name, "44\r\n"), "--port",
                                           "simulator", "--log", log, "--settings", settings});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    }
    struct Case {
        QString path;
        QString title;   // the header's first line ends so
        QString runLine; // a line of the run, found after its header
    };
    // The same order is checked in both files; they differ only in how the header's first line
    // ends and in the text that marks a run.
    const Case cases[] = {
        {log, " session log", "Test run: "},
        {dir.filePath("both.wire.log"), " wire trace", " START simulator"},
    };
    for (const Case& c : cases) {
        const QStringList lines = readFile(c.path).split("\r\n", Qt::SkipEmptyParts);
        QList<int> headers;
        QList<int> runs;
        for (int k = 0; k < lines.size(); ++k) {
            // Only the beginning and the end of the header line are compared, so whatever stands
            // between them may change.
            if (lines[k].startsWith("# Kestrova Tester") && lines[k].endsWith(c.title)) {
                headers << k;
            }
            if (lines[k].contains(c.runLine)) {
                runs << k;
            }
        }
        ASSERT_EQ(headers.size(), 2) << readFile(c.path).toStdString();
        ASSERT_EQ(runs.size(), 2) << readFile(c.path).toStdString();
        // The wanted order is header, run, header, run, with the first header on the very first
        // line. Counting two of each would not be enough: both headers could stand before both
        // runs.
        EXPECT_EQ(headers[0], 0);
        EXPECT_LT(runs[0], headers[1]);
        EXPECT_LT(headers[1], runs[1]);
        EXPECT_TRUE(lines.contains("# Port: simulator")) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains("# Settings file: " + settings)) << lines.join('\n').toStdString();
    }
}

TEST_F(HeadlessRun, OptionsAreUnderstoodWithoutADisplay) {
    const QString script = writeFile("ok.txt", "44\r\n");
    struct Case {
        QStringList args;
        int exitCode;
        QString fragment; // in standard output or error
    };
    const Case cases[] = {
        {{"--bogus"}, 2, "unknown argument: --bogus"},
        {{"-platform", "offscreen", "--bogus"}, 2, "Usage: kestrova-tester"},
        {{"--run", script, "--port", "simulator", "--bogus"}, 2,
         "unknown argument for a test run: --bogus"},
        {{"--version"}, 0, "kestrova-tester 0"},
    };
    for (const Case& c : cases) {
        QProcess tester;
        startTester(tester, c.args);
        ASSERT_TRUE(tester.waitForFinished(30000));
        const QString all =
            QString::fromUtf8(tester.readAllStandardOutput() + tester.readAllStandardError());
        // Checked apart from the exit code because QProcess gives a meaningful code only after a
        // normal exit; an abort over a missing display would show up here as a crash.
        EXPECT_EQ(tester.exitStatus(), QProcess::NormalExit) << c.args.join(' ').toStdString();
        EXPECT_EQ(tester.exitCode(), c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(all.contains(c.fragment)) << all.toStdString();
    }
}

TEST_F(HeadlessRun, ListPortsNamesEachPortWithWhatIsKnownOfIt) {
    const QString pty = startSim();
    ASSERT_FALSE(pty.isEmpty());
    // Gives the list two entries known beforehand, one that leads to a real pseudo-terminal and
    // one to the built-in simulator.
    const QString settings =
        writeFile("map.INI", "[PortMap]\r\nCOM41=" + pty.toUtf8() + "\r\nCOM42=simulator\r\n");
    const Outcome outcome = runTester({"--list-ports", "--settings", settings});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    const QStringList lines = outcome.out.split('\n', Qt::SkipEmptyParts);
    // The lines are looked up rather than counted, because the machine running the test may have
    // ports of its own.
    EXPECT_TRUE(lines.contains("COM41\t" + pty + "\tpseudo-terminal\t-\t-")) << outcome.out.toStdString();
    EXPECT_TRUE(lines.contains("COM42\tsimulator\tthe simulated PIN-pad\t-\t-"))
        << outcome.out.toStdString();
    for (const QString& line : lines) {
        // Four tabs make five fields. A field with nothing known holds "-" rather than being left
        // out, so a script that splits the line finds each field in its place.
        EXPECT_EQ(line.count('\t'), 4) << line.toStdString();
    }
}

// The fault as it was found: a folder at the settings path ended the run with an abort.
TEST_F(HeadlessRun, ASettingsFileThatCannotBeReadExitsTwoAndSaysWhy) {
    const QString script = writeFile("ok.txt", "44\r\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.INI"));
    // Both paths can exist and still hold no settings. /dev/zero could even be opened and read
    // without end, so the kind of file has to be looked at, not just whether opening works.
    const std::pair<QString, QString> cases[] = {
        {dir.filePath("folder.INI"), "it is a folder"},
        {"/dev/zero", "it is not a regular file"},
    };
    for (const auto& [settings, reason] : cases) {
        // The script and the port are good here, which leaves the settings path as the only ground
        // for refusal.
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
    // Three ways to name a device: COM41 goes through the map to the pseudo-terminal, COM42
    // through the map to the built-in simulator, and "simulator" needs no entry in the map. The
    // same script must pass on each.
    for (const char* port : {"COM41", "COM42", "simulator"}) {
        const Outcome outcome =
            runTester({"--run", script, "--port", port, "--settings", settings});
        EXPECT_EQ(outcome.exitCode, 0)
            << port << outcome.out.toStdString() << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.endsWith("3 passed, 0 failed\n")) << port;
    }
}

// In a CI job (no display, no session runtime folder) standard error holds only what the
// program says: the toolkit the report draws its charts with has nothing to add.
TEST_F(HeadlessRun, AReportInACiJobSaysNothingButItsOwnWords) {
    const QString store = dir.filePath("ci.db");
    // This run fills the store, so that the report made next has a result to show.
    const Outcome run = runTester({"--run", writeFile("one.txt", "44\r\n"), "--port", "simulator",
                                   "--results", store});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Outcome report =
        runTester({"--report", store, "--html", dir.filePath("ci.html")});
    EXPECT_EQ(report.exitCode, 0) << report.err.toStdString();
    // A warning from the toolkit would leave the exit code at 0, so standard error is compared
    // with the empty text as well.
    EXPECT_EQ(report.err, "") << report.err.toStdString();
}

TEST_F(HeadlessRun, InterruptStopsCleanlyAndTheReportHoldsTheStepsRun) {
    const std::pair<int, QString> stops[] = {
        {SIGINT, "stopped by Ctrl+C (SIGINT)"},
        {SIGTERM, "stopped by SIGTERM"},
        {SIGHUP, "stopped: the terminal hung up (SIGHUP)"},
    };
    for (const auto& [signal, reason] : stops) {
        SCOPED_TRACE(signal);
        // The long pause makes sure that the signal arrives after the first step and before the
        // second.
        const QString script = writeFile("long.txt", "44\r\n;@pause 60000\r\n72\r\n");
        const QString report = dir.filePath("stopped.xml");
        // Without this, the report left by the signal before could satisfy the checks for this
        // one.
        QFile::remove(report);
        QProcess tester;
        startTester(tester, {"--run", script, "--port", "simulator", "--junit", report});
        QString out = readUntil(tester, "[1/2] PASS");
        ASSERT_TRUE(out.contains("[1/2] PASS")) << out.toStdString();
        ::kill(static_cast<pid_t>(tester.processId()), signal);
        ASSERT_TRUE(tester.waitForFinished(10000));
        // readUntil has already taken the first part of the output; the rest is added so that the
        // ending can be checked on the whole text.
        out += QString::fromUtf8(tester.readAllStandardOutput());
        // By default each of these signals ends a process, which QProcess reports as a crash. A
        // normal exit shows that the program handled the signal and finished by itself.
        EXPECT_EQ(tester.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tester.exitCode(), 1);
        // The step that never ran counts as an error, not as a failure, and is enough to make the
        // exit code 1.
        EXPECT_TRUE(out.endsWith("1 passed, 0 failed, 1 error\n")) << out.toStdString();
        // Each face says what stopped the run: standard error, the report's property and the
        // step the stop kept from running, the run's error.
        EXPECT_TRUE(QString::fromUtf8(tester.readAllStandardError())
                        .contains("run " + reason + " after 1 of 2 steps"));
        // Both steps are in the report, the one that ran and the one that did not, so a reader
        // sees the full length of the script.
        EXPECT_EQ(countCases(report), 2);
        EXPECT_TRUE(readFile(report).contains("<error message=\"not run: " + reason + "\""));
        EXPECT_TRUE(readFile(report).contains("<property name=\"stopped\" value=\"" + reason));
        EXPECT_EQ(reportProblems(report), "");
    }
}

TEST_F(HeadlessRun, AClosedOutputPipeStopsTheRunWithItsReport) {
    // "| head -n 1": the reader goes after the first line; the next lines find the pipe
    // closed, and the run ends as a stop does.
    const QString script = writeFile("many.txt", ";@repeat 1000\r\n"
                                                 ";@expect response <STX>44*\r\n"
                                                 "44\r\n"
                                                 ";@end\r\n");
    const QString report = dir.filePath("piped.xml");
    const QString code = dir.filePath("code");
    QProcess shell;
    // The two paths travel as environment variables, so the shell command needs no quoting of its
    // own for whatever the folder's name contains.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ERR", dir.filePath("err"));
    environment.insert("CODE", code);
    shell.setProcessEnvironment(environment);
    // The words after the command text become $0, the program, and "$@", its arguments. The braces
    // save the program's own exit code in a file, because the status of a pipeline is that of its
    // last command, here head. Standard error also goes to a file, so that only the step lines
    // meet the closed pipe.
    shell.start("/bin/sh",
                {"-c", "{ \"$0\" \"$@\" 2>\"$ERR\"; echo $? > \"$CODE\"; } | head -n 1",
                 KT_TESTER_PROGRAM, "--run", script, "--port", "simulator", "--settings",
                 writeFile("none.INI", ""), "--junit", report});
    ASSERT_TRUE(shell.waitForFinished(120000));
    EXPECT_TRUE(QString::fromUtf8(shell.readAllStandardOutput()).startsWith("[1/1000] PASS"));
    // The 1 comes from the program ending by itself. Had SIGPIPE killed it, the shell would have
    // written a number above 128.
    EXPECT_EQ(readFile(code).trimmed(), "1");
    const QString err = readFile(dir.filePath("err"));
    EXPECT_TRUE(err.contains("run stopped")) << err.toStdString();
    // All 1000 repeats are in the report although the run ended early; the steps left over are
    // listed as not run.
    EXPECT_EQ(countCases(report), 1000) << "the steps run and those not run";
    EXPECT_EQ(reportProblems(report), "");
}

TEST_F(HeadlessRun, AWaitPortStepRidesOutTheDevicesRestartOnTheSamePath) {
    // The device's path is a link the simulator makes; a restarted simulator gets another
    // pseudo-terminal behind the same link, as a USB device comes back at its path.
    struct Case {
        bool restart;
        int seconds;
        int exitCode;
        QString second; // what the restart step's line says
    };
    // With the restart, the middle step has 30 seconds to see the port again and the run passes.
    // Without it the wait is kept to 2 seconds, so that the expected failure comes soon.
    const Case cases[] = {
        {true, 30, 0, "[2/3] PASS"},
        {false, 2, 1, "[2/3] FAIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restart);
        SimProcess device(KT_SIM_PROGRAM, dir.filePath("pinpad").toStdString());
        ASSERT_TRUE(device.start());
        // Three steps: one to show the device answering, one during which it goes away, and one
        // that must reach the device after its return. The wait belongs to the middle command, 99,
        // only.
        const QString script = writeFile("boot.txt", ";@expect response <STX>44KT*\r\n"
                                                     "44\r\n"
                                                     ";@wait-port " +
                                                         QByteArray::number(c.seconds) +
                                                         "\r\n"
                                                         "99\r\n"
                                                         ";@expect response <STX>44KT*\r\n"
                                                         "44\r\n");
        QProcess tester;
        startTester(tester, {"--run", script, "--port", dir.filePath("pinpad")});
        QString out;
        // At most 300 waits of 100 ms, so about 30 seconds, and it ends as soon as the first step
        // has passed.
        for (int k = 0; k < 300 && !out.contains("[1/3] PASS"); ++k) {
            tester.waitForReadyRead(100);
            out += QString::fromUtf8(tester.readAllStandardOutput());
        }
        // The device may be stopped only now: going away during the first step would be a lost
        // port, not the restart the script allows for.
        ASSERT_TRUE(out.contains("[1/3] PASS")) << out.toStdString();
        device.stop(); // the restart: the terminal hangs up and the link goes
        if (c.restart) {
            ASSERT_TRUE(device.start());
        }
        ASSERT_TRUE(tester.waitForFinished(60000));
        out += QString::fromUtf8(tester.readAllStandardOutput());
        const QString err = QString::fromUtf8(tester.readAllStandardError());
        EXPECT_EQ(tester.exitCode(), c.exitCode) << out.toStdString() << err.toStdString();
        EXPECT_TRUE(out.contains(c.second)) << out.toStdString();
        // Holds for both rows: the port's going is expected either way, and only its return
        // decides whether the step passes.
        EXPECT_TRUE(err.contains("went away as expected")) << err.toStdString();
        if (c.restart) {
            EXPECT_TRUE(out.contains("[3/3] PASS")) << out.toStdString();
            EXPECT_TRUE(err.contains("back after")) << err.toStdString();
        } else {
            // The 2 in this text is the seconds value of the row without a restart; the two have
            // to be changed together.
            EXPECT_TRUE(out.contains("the port did not come back within 2 s")) << out.toStdString();
        }
        EXPECT_FALSE((out + err).contains("COM32767"));
    }
}

TEST_F(HeadlessRun, OneDeviceGivenTwiceByTwoPathsIsRefusedBeforeAnythingIsSent) {
    kestrova::testing::PtyDevice device;
    ASSERT_TRUE(device.ok());
    const QString pts = QString::fromStdString(device.slavePath());
    const QString bay = dir.filePath("bay1");
    // The link gives the same terminal a second path. The two texts differ, so the program can
    // find the repetition only by looking at where each path leads.
    ASSERT_EQ(::symlink(device.slavePath().c_str(), bay.toLocal8Bit().constData()), 0);
    const QString script = writeFile("twice.txt", "44\r\n");
    const Outcome outcome = runTester({"--run", script, "--port", pts, "--port", bay});
    EXPECT_EQ(outcome.exitCode, 2) << outcome.out.toStdString();
    // The message names both paths as they were given and in that order, so the user can find them
    // in the command line.
    EXPECT_EQ(outcome.err, "kestrova-tester: given twice: " + pts + " is " + bay + "\n");
    // The test holds the device's end itself, so anything sent before the refusal would arrive
    // here within the 300 ms.
    EXPECT_EQ(device.receive(1, 300), ""); // not a byte reached the device
}

// The device's side of the line is never read: after a few KB the system takes no more.
// Each step whose command cannot go out fails for that, and the port is never lost.
TEST_F(HeadlessRun, ADeviceThatStopsReadingFailsItsStepsAndThePortStaysOpen) {
    kestrova::testing::PtyDevice device;
    ASSERT_TRUE(device.ok());
    // About 20 KB fill a pseudo-terminal here: the first two commands go out unanswered.
    QByteArray text = ";@timeout 300\r\n;@quiet 50\r\n";
    const QByteArray command(16000, '0');
    // None of the six commands has an expectation; they fail because the device never answers or
    // because the command cannot be written at all. The short timeout set above keeps six such
    // steps quick.
    for (int k = 0; k < 6; ++k) {
        text += command + "\r\n";
    }
    const QString script = writeFile("full.txt", text);
    const Outcome outcome =
        runTester({"--run", script, "--port", QString::fromStdString(device.slavePath())});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains("-- the device is not taking bytes"))
        << outcome.out.toStdString();
    // All six steps are counted, so the run went on to its end after the line had filled up and
    // did not stop at the first command that could not be sent.
    EXPECT_TRUE(outcome.out.endsWith("0 passed, 6 failed\n")) << outcome.out.toStdString();
    // A line that takes no more bytes must not be reported as a port that has gone.
    EXPECT_FALSE(outcome.err.contains("lost")) << outcome.err.toStdString();
}

#endif

} // namespace
} // namespace kestrova
