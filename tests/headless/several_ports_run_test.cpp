// Many devices and stations end to end: kestrova-tester with several --port against several
// kestrova-sim on pseudo-terminals, the report with a suite per device, and --watch testing
// each unit that appears on a port.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QXmlStreamReader>

#include <map>

#include "junit_check.h"
#include "runner/capture.h"
#include "headless/held_output.h"
#include "headless/several_ports_run.h"
#include "headless/station_run.h"
#include "headless/terminal_prompt.h"
#include "tester_process.h"

#include <sstream>

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)
#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace kestrova {
namespace {

TEST(DeviceLines, NameThePortOnlyWhenSeveralDevicesShareTheOutput) {
    EXPECT_EQ(DeviceLine("COM3", true, "3 passed, 0 failed"), "COM3: 3 passed, 0 failed");
    EXPECT_EQ(DeviceLine("COM3", false, "3 passed, 0 failed"), "3 passed, 0 failed");
    // A device cannot put raw bytes into a line.
    EXPECT_EQ(CapturedLine({"fw", std::string("A\x02\xEE", 3)}), "captured fw=A<0x02><0xEE>");

    const struct {
        const char* log;
        const char* port;
        const char* want;
    } logs[] = {
        {"run.log", "COM41", "run.COM41.log"},
        {"/var/log/line3/run.log", "/dev/ttyUSB0", "/var/log/line3/run.dev_ttyUSB0.log"},
        {"logs.d/run", "simulator", "logs.d/run.simulator"},
        {"run.log", "///", "run.port.log"},
    };
    for (const auto& c : logs) {
        EXPECT_EQ(DeviceLogPath(c.log, c.port, true), c.want);
        EXPECT_EQ(DeviceLogPath(c.log, c.port, false), c.log);
    }

    UnitStart start;
    start.started = std::chrono::system_clock::time_point(std::chrono::seconds(1000));
    UnitEnd end;
    end.unit = 4;
    end.verdict = UnitVerdict::Error;
    end.ended = start.started + std::chrono::milliseconds(2345);
    end.summary.counts.passed = 1;
    end.summary.counts.errors = 1;
    end.summary.planned = 5;
    end.identity = {{"firmware", "KT-PP 01.02.03"}, {"serial", "KTPP1"}};
    end.error = "Port COM3 lost (device hung up)";
    EXPECT_EQ(UnitLine("COM3", start, end, "2024-05-01T14:03:22"),
              "COM3: unit 4 ERROR  firmware=KT-PP 01.02.03, serial=KTPP1  1 passed, 0 failed, "
              "1 errors, 3 skipped  "
              "2.3 s  2024-05-01T14:03:22  -- Port COM3 lost (device hung up)");
    // The unit's values with their units and limits, after its time; before the error.
    MeasurementLimits limits;
    limits.low = 3.2;
    limits.high = 3.4;
    end.measurements = {{"supply voltage", 3.302, "V", limits, StepVerdict::Pass}};
    EXPECT_EQ(UnitLine("COM3", start, end, "2024-05-01T14:03:22"),
              "COM3: unit 4 ERROR  firmware=KT-PP 01.02.03, serial=KTPP1  1 passed, 0 failed, "
              "1 errors, 3 skipped  "
              "2.3 s  2024-05-01T14:03:22  supply voltage=3.302 V (3.2..3.4 V)  -- Port COM3 "
              "lost (device hung up)");
    UnitCounts counts;
    for (const UnitVerdict verdict : {UnitVerdict::Pass, UnitVerdict::Fail, UnitVerdict::Pass,
                                      UnitVerdict::Running, UnitVerdict::Error}) {
        counts.add(verdict);
    }
    EXPECT_EQ(UnitCountsText(counts), "4 units: 2 pass, 1 fail, 1 error");
}

TEST(TerminalPrompt, OneQuestionAtATimeAndNobodyToAskAnswersAtOnce) {
    std::ostringstream shown;
    TerminalPrompt prompt(true, shown);
    std::vector<std::pair<int, OperatorAnswer>> answers;
    const int first = 1;
    const int second = 2;
    const int third = 3;
    prompt.ask(&first, "COM3", "Display HELLO?", [&](OperatorAnswer a) { answers.emplace_back(1, a); });
    prompt.ask(&second, "COM4", "Beep heard?", [&](OperatorAnswer a) { answers.emplace_back(2, a); });
    prompt.ask(&third, "COM5", "Lights on?", [&](OperatorAnswer a) { answers.emplace_back(3, a); });
    EXPECT_EQ(shown.str(), "COM3: Display HELLO? [y/n] ");
    prompt.takeLine("maybe");
    EXPECT_TRUE(answers.empty());
    prompt.takeLine(" Yes\r");
    prompt.withdraw(&second); // that unit's run ended: its question is not asked
    prompt.inputEnded();
    const std::vector<std::pair<int, OperatorAnswer>> want{{1, OperatorAnswer::Pass},
                                                           {3, OperatorAnswer::NoOperator}};
    EXPECT_EQ(answers, want);
    EXPECT_EQ(shown.str(), "COM3: Display HELLO? [y/n] please answer y (pass) or n (fail): "
                           "COM4: Beep heard? [y/n] (no longer asked)\nCOM5: Lights on? [y/n] ");

    std::ostringstream none;
    TerminalPrompt pipe(false, none);
    std::optional<OperatorAnswer> got;
    pipe.ask(&first, "COM3", "Display HELLO?", [&](OperatorAnswer a) { got = a; });
    EXPECT_EQ(got, OperatorAnswer::NoOperator);
    EXPECT_TRUE(none.str().empty());
    for (const auto& [text, answer] : std::vector<std::pair<std::string, std::optional<OperatorAnswer>>>{
             {"y", OperatorAnswer::Pass}, {"PASS", OperatorAnswer::Pass}, {"n", OperatorAnswer::Fail},
             {"fail", OperatorAnswer::Fail}, {"", std::nullopt}, {"yes please", std::nullopt}}) {
        EXPECT_EQ(OperatorAnswerFromText(text), answer) << text;
    }
}

// A value asked on the terminal stands on its own line: the program's other lines wait until
// it is answered, and a value the run asks again for comes before the other ports' questions.
TEST(TerminalPrompt, AnAskedValueHoldsOtherLinesAndIsAskedAgainFirst) {
    std::ostringstream shown;
    std::ostringstream lines;
    HeldOutput held;
    TerminalPrompt prompt(true, shown, &held);
    const int first = 1;
    const int second = 2;
    std::vector<std::string> log;
    std::function<void(std::optional<std::string>)> takeFirst =
        [&](std::optional<std::string> value) {
            log.push_back("COM3 " + value.value_or("(none)"));
            if (value && *value == "bad") {
                prompt.askValue(&first, "COM3", "Scan the label (again)", takeFirst);
            }
        };
    held.write(lines, "COM4: waiting for a unit");
    prompt.askValue(&first, "COM3", "Scan the label", takeFirst);
    prompt.ask(&second, "COM4", "Beep heard?",
               [&](OperatorAnswer a) { log.push_back(a == OperatorAnswer::Pass ? "COM4 y" : "?"); });
    held.write(lines, "COM4: [1/2] PASS");
    EXPECT_EQ(lines.str(), "COM4: waiting for a unit\n");
    EXPECT_EQ(shown.str(), "COM3: Scan the label > ");

    prompt.takeLine("bad");
    EXPECT_EQ(lines.str(), "COM4: waiting for a unit\nCOM4: [1/2] PASS\n");
    EXPECT_EQ(shown.str(), "COM3: Scan the label > COM3: Scan the label (again) > ");
    held.write(lines, "COM5: unit 2 PASS");
    prompt.takeLine(" KTPP1\r");
    EXPECT_EQ(shown.str(), "COM3: Scan the label > COM3: Scan the label (again) > "
                           "COM4: Beep heard? [y/n] ");
    EXPECT_TRUE(held.holding());
    prompt.takeLine("y");
    EXPECT_FALSE(held.holding());
    EXPECT_EQ(lines.str(), "COM4: waiting for a unit\nCOM4: [1/2] PASS\nCOM5: unit 2 PASS\n");
    EXPECT_EQ(log, (std::vector<std::string>{"COM3 bad", "COM3  KTPP1\r", "COM4 y"}));

    // Nobody left to answer: a value is never made up.
    prompt.askValue(&first, "COM3", "Scan the label", takeFirst);
    prompt.inputEnded();
    prompt.askValue(&second, "COM4", "Scan the label", takeFirst);
    EXPECT_EQ(log.back(), "COM3 (none)");
    EXPECT_EQ(log.size(), 5u);
    EXPECT_FALSE(held.holding());
}

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)

using SeveralPortsRun = kestrova::testing::TesterFixture;
using kestrova::testing::Outcome;

using kestrova::testing::kStationUnitScript;

struct Suite {
    int tests = -1;
    int failures = -1;
    std::map<QString, QString> properties;
};

// The report's suites by name; nothing when it is no well-formed report.
std::map<QString, Suite> readSuites(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QXmlStreamReader reader(&file);
    std::map<QString, Suite> suites;
    Suite* current = nullptr;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == u"testsuite") {
            current = &suites[attributes.value("name").toString()];
            current->tests = attributes.value("tests").toInt();
            current->failures = attributes.value("failures").toInt();
        } else if (reader.name() == u"property" && current != nullptr) {
            current->properties[attributes.value("name").toString()] =
                attributes.value("value").toString();
        }
    }
    return reader.hasError() ? std::map<QString, Suite>{} : suites;
}

// The rows of one query on an SQLite file, each row's columns joined by "|".
QStringList storedRows(const QString& path, const QString& sql) {
    QStringList rows;
    const QString name = "check " + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                while (query.next()) {
                    QStringList columns;
                    for (int k = 0; k < query.record().count(); ++k) {
                        columns << query.value(k).toString();
                    }
                    rows << columns.join('|');
                }
            } else {
                rows << "error: " + query.lastError().text();
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

TEST_F(SeveralPortsRun, EveryDeviceAtItsOwnPaceAndOnlyTheOneThatNaksFails) {
    // The slow one is named first: run one after another, it would also end first.
    const QString slow = startSim({"--response-delay", "600", "--dsn", "KTPP00000000SLOW"});
    const QString good = startSim({"--dsn", "KTPP00000000GOOD"});
    const QString naks = startSim({"--nak", "1", "--dsn", "KTPP00000000NAKS"});
    ASSERT_FALSE(slow.isEmpty() || good.isEmpty() || naks.isEmpty());
    const QString script = writeFile("unit.txt", kStationUnitScript);
    const QString report = dir.filePath("units.xml");
    const QString store = dir.filePath("results.db");
    const QString log = dir.filePath("run.log");
    const Outcome outcome =
        runTester({"--run", script, "--port", slow, "--port", good, "--port", naks, "--junit",
                   report, "--results", store, "--log", log, "--station", " Line 3 ",
                   "--operator", "Ana Lima"});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out.toStdString() << outcome.err.toStdString();

    const QStringList lines = outcome.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "8 passed, 1 failed") << outcome.out.toStdString();
    EXPECT_EQ(lines.back(), "3 units: 2 pass, 1 fail, 0 error") << outcome.out.toStdString();
    for (int k = 0; k + 2 < lines.size(); ++k) {
        EXPECT_TRUE(lines[k].startsWith(slow + ": ") || lines[k].startsWith(good + ": ") ||
                    lines[k].startsWith(naks + ": "))
            << lines[k].toStdString();
    }
    EXPECT_TRUE(lines.contains(good + ": captured firmware=KT-PP 01.02.03"));
    EXPECT_TRUE(lines.contains(good + ": captured serial=KTPP00000000GOOD"));
    EXPECT_TRUE(outcome.out.contains(naks + ": [1/3] FAIL")) << outcome.out.toStdString();
    const int goodEnd = lines.indexOf(good + ": 3 passed, 0 failed");
    const int naksEnd = lines.indexOf(naks + ": 2 passed, 1 failed");
    const int slowEnd = lines.indexOf(slow + ": 3 passed, 0 failed");
    ASSERT_TRUE(goodEnd >= 0 && naksEnd >= 0 && slowEnd >= 0) << outcome.out.toStdString();
    EXPECT_LT(goodEnd, slowEnd);

    const std::map<QString, Suite> suites = readSuites(report);
    ASSERT_EQ(suites.size(), 3u) << QFile(report).fileName().toStdString();
    EXPECT_EQ(kestrova::testing::JUnitProblems(report), "");
    const QString goodName = good + " firmware=KT-PP 01.02.03, serial=KTPP00000000GOOD";
    ASSERT_EQ(suites.count(goodName), 1u);
    EXPECT_EQ(suites.at(goodName).tests, 3);
    EXPECT_EQ(suites.at(goodName).failures, 0);
    EXPECT_EQ(suites.at(goodName).properties.at("port"), good);
    EXPECT_EQ(suites.at(goodName).properties.at("firmware"), "KT-PP 01.02.03");
    EXPECT_EQ(suites.at(goodName).properties.at("serial"), "KTPP00000000GOOD");
    // Who tested it, and where.
    EXPECT_EQ(suites.at(goodName).properties.at("station"), "Line 3");
    EXPECT_EQ(suites.at(goodName).properties.at("operator"), "Ana Lima");
    // The refused 44 captured no firmware; the serial number still names the unit.
    const QString naksName = naks + " serial=KTPP00000000NAKS";
    ASSERT_EQ(suites.count(naksName), 1u);
    EXPECT_EQ(suites.at(naksName).failures, 1);
    EXPECT_EQ(suites.at(naksName).properties.count("firmware"), 0u);
    // Each suite says what became of the rows in the store.
    EXPECT_EQ(suites.at(goodName).properties.at("results-store"),
              "results store " + store + ": 20 rows stored");

    // A session log per device, named by its port.
    QFile goodLog(QString::fromStdString(DeviceLogPath(log.toStdString(), good.toStdString(), true)));
    ASSERT_TRUE(goodLog.open(QIODevice::ReadOnly)) << goodLog.fileName().toStdString();
    const QString goodLogText = QString::fromUtf8(goodLog.readAll());
    EXPECT_TRUE(goodLogText.contains("captured serial=KTPP00000000GOOD"));
    EXPECT_FALSE(goodLogText.contains("NAKS"));

    // The store holds a run per device, its steps and the unit's identity.
    EXPECT_TRUE(outcome.err.contains("results store " + store + ": 20 rows stored\n"))
        << outcome.err.toStdString();
    const QStringList runs = storedRows(
        store, "SELECT port, verdict, passed, failed, identity FROM runs ORDER BY port");
    QStringList want{good + "|pass|3|0|firmware=KT-PP 01.02.03, serial=KTPP00000000GOOD",
                     naks + "|fail|2|1|serial=KTPP00000000NAKS",
                     slow + "|pass|3|0|firmware=KT-PP 01.02.03, serial=KTPP00000000SLOW"};
    want.sort();
    EXPECT_EQ(runs, want);
    EXPECT_EQ(storedRows(store, "SELECT COUNT(*) FROM steps"), QStringList{"9"});
    EXPECT_EQ(storedRows(store, "SELECT DISTINCT station, operator FROM runs"),
              QStringList{"Line 3|Ana Lima"});
    EXPECT_EQ(storedRows(store, "SELECT r.port FROM run_identity i JOIN runs r ON r.id = i.run_id "
                                "WHERE i.name = 'serial' AND i.value = 'KTPP00000000NAKS'"),
              QStringList{naks});
}

TEST_F(SeveralPortsRun, APortThatCannotBeUsedIsNamedAndNothingIsSentAnywhere) {
    const QString pty = startSim({"--verbose"});
    ASSERT_FALSE(pty.isEmpty());
    const QString missing = dir.filePath("no-such-tty");
    const QString script = writeFile("ok.txt", "44\n");
    const Outcome outcome = runTester({"--run", script, "--port", pty, "--port", missing});
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.err.contains("cannot open " + missing + ": ")) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.isEmpty()) << outcome.out.toStdString();
    endSim(*sims.back());
    // The simulator logs every frame it receives: none came.
    EXPECT_FALSE(QString::fromUtf8(sims.back()->readAllStandardError()).contains("frame"));
}

// An operator check asked of nobody (standard input a pipe) is an error; asked on a terminal
// it takes the operator's answer.
TEST_F(SeveralPortsRun, AnOperatorCheckIsAskedOnATerminalAndIsNeverASilentPass) {
    const QString script =
        writeFile("check.txt", "44\n;@prompt Does the display show HELLO?\n72\n");
    const Outcome piped = runTester({"--run", script, "--port", "simulator"});
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_TRUE(piped.out.contains(script +
                                   ":2  prompt: Does the display show HELLO?  -- no operator to "
                                   "answer\n"))
        << piped.out.toStdString();

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    QProcess tester;
    tester.setStandardInputFile(QString::fromLocal8Bit(::ptsname(master)));
    startTester(tester, {"--run", script, "--port", "simulator"});
    QString err;
    ASSERT_TRUE(kestrova::testing::RunEventsUntil(
        [&] {
            err += QString::fromUtf8(tester.readAllStandardError());
            return err.contains("Does the display show HELLO? [y/n] ");
        },
        30000))
        << err.toStdString();
    ASSERT_EQ(::write(master, "y\n", 2), 2);
    ASSERT_TRUE(tester.waitForFinished(30000));
    ::close(master);
    const QString out = QString::fromUtf8(tester.readAllStandardOutput());
    EXPECT_EQ(tester.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(":2  prompt: Does the display show HELLO?")) << out.toStdString();
    EXPECT_TRUE(out.endsWith("3 passed, 0 failed\n")) << out.toStdString();
}

// Labels scanned on the terminal for several devices: one question at a time, each naming its
// port; a value that does not match is asked again; a label that differs from what the unit
// says fails that unit.
TEST_F(SeveralPortsRun, LabelsAreAskedOneAtATimeOnTheTerminalAndMustAgreeWithTheUnit) {
    const QString script = writeFile("label.txt", ";@ask serial \"Scan the label\" KTPP*\n"
                                                  ";@capture serial decoded *DSN=\"{*}\"\n"
                                                  "99\n");
    const std::map<QString, QString> dsn{
        {startSim({"--dsn", "KTPP000000011111"}), "KTPP000000011111"},
        {startSim({"--dsn", "KTPP000000022222"}), "KTPP000000022222"},
    };
    ASSERT_EQ(dsn.size(), 2u);
    ASSERT_FALSE(dsn.begin()->first.isEmpty());
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    QProcess tester;
    tester.setStandardInputFile(QString::fromLocal8Bit(::ptsname(master)));
    QStringList args{"--run", script};
    for (const auto& [port, serial] : dsn) {
        args << "--port" << port;
    }
    startTester(tester, args);
    QString err;
    // The port of the question now open, once `count` questions have been asked.
    const auto questionPort = [&](int count) {
        const QString mark = QStringLiteral(": Scan the label");
        const bool asked = kestrova::testing::RunEventsUntil(
            [&] {
                err += QString::fromUtf8(tester.readAllStandardError());
                return err.count(mark) >= count;
            },
            30000);
        EXPECT_TRUE(asked) << err.toStdString();
        // One question at a time: the next is not asked before this one is answered.
        EXPECT_EQ(err.count(mark), count) << err.toStdString();
        const qsizetype at = err.lastIndexOf(mark);
        const qsizetype start = err.lastIndexOf(QLatin1Char(' '), at) + 1;
        return asked ? err.mid(start, at - start) : QString();
    };
    const QString first = questionPort(1);
    ASSERT_TRUE(dsn.count(first)) << err.toStdString();
    ASSERT_EQ(::write(master, "AB12\n", 5), 5);
    EXPECT_EQ(questionPort(2), first); // asked again before the other port
    EXPECT_TRUE(err.contains(first + ": Scan the label (\"AB12\" does not match KTPP*: again) > "))
        << err.toStdString();
    const QByteArray right = (dsn.at(first) + "\n").toUtf8();
    ASSERT_EQ(::write(master, right.constData(), right.size()), right.size());
    const QString second = questionPort(3);
    ASSERT_TRUE(dsn.count(second) && second != first) << err.toStdString();
    ASSERT_EQ(::write(master, "KTPP000000099999\n", 17), 17);
    ASSERT_TRUE(tester.waitForFinished(30000));
    ::close(master);
    const QString out = QString::fromUtf8(tester.readAllStandardOutput());
    EXPECT_EQ(tester.exitCode(), 1) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(first + ": 2 passed, 0 failed")) << out.toStdString();
    EXPECT_TRUE(out.contains("label says KTPP000000099999, unit says " + dsn.at(second)))
        << out.toStdString();
    EXPECT_TRUE(out.contains(second + ": 1 passed, 1 failed")) << out.toStdString();
}

// The store keeps what happened to every step and every run: the steps a stopped run did not
// get to as skipped, and a run whose program was killed as an error once the station runs
// again.
TEST_F(SeveralPortsRun, TheStoreKeepsStepsNotRunAndClosesARunWhoseProgramWasKilled) {
    const QString store = dir.filePath("kept.db");
    const QString script = writeFile("long.txt", "44\r\n;@pause 60000\r\n72\r\n53\r\n");
    int run = 0;
    for (const int signal : {SIGINT, SIGKILL}) {
        QProcess tester;
        startTester(tester, {"--run", script, "--port", "simulator", "--results", store});
        const QString out = readUntil(tester, "[1/3] PASS");
        ASSERT_TRUE(out.contains("[1/3] PASS")) << out.toStdString();
        // The store writes on a thread of its own: the first step is in before the kill.
        const QString ranSteps = QString("SELECT COUNT(*) FROM steps WHERE run_id = %1").arg(++run);
        ASSERT_TRUE(kestrova::testing::RunEventsUntil(
            [&] { return storedRows(store, ranSteps) == QStringList{"1"}; }, 30000));
        ::kill(static_cast<pid_t>(tester.processId()), signal);
        ASSERT_TRUE(tester.waitForFinished(10000));
    }
    const QString steps = "SELECT run_id, seq, name, verdict, reason FROM steps ORDER BY run_id, seq";
    // Stopped between steps: the first step not run carries the stop, as in the report.
    const QStringList afterStop{"1|1|44|pass|",
                                "1|2|72|error|not run: stopped by Ctrl+C (SIGINT)",
                                "1|3|53|skip|not run: stopped by Ctrl+C (SIGINT)",
                                "2|1|44|pass|"};
    EXPECT_EQ(storedRows(store, steps), afterStop);
    EXPECT_EQ(storedRows(store, "SELECT verdict, errors, skipped FROM runs ORDER BY id"),
              (QStringList{"error|1|1", "running|0|0"}));

    // The station's next run closes the killed one.
    const Outcome next = runTester({"--run", writeFile("ok.txt", "44\r\n"), "--port",
                                    "simulator", "--results", store});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_EQ(storedRows(store, "SELECT verdict FROM runs ORDER BY id"),
              (QStringList{"error", "error", "pass"}));
    EXPECT_EQ(storedRows(store, "SELECT run_id, seq, verdict, reason FROM steps WHERE seq = 0"),
              (QStringList{"2|0|error|the program ended before this unit finished"}));
}

// The database stays locked past the run's end: the exit waits for it no longer than
// --results-wait, and a stop request ends that wait at once; the rows left wait in the spool
// (the report line says how many and where), the exit code still tells the run's verdict,
// and --results-flush stores them once the lock is gone, every step once.
TEST_F(SeveralPortsRun, AStoreThatTakesNoRowsHoldsTheExitNoLongerThanItsBound) {
    const QString store = dir.filePath("waits.db");
    const QByteArray spool = dir.filePath("spool").toLocal8Bit();
    const QByteArray oldSpool = qgetenv("KESTROVA_RESULTS_SPOOL");
    qputenv("KESTROVA_RESULTS_SPOOL", spool);
    const QString script = writeFile("long.txt", "44\r\n;@pause 60000\r\n72\r\n");
    QSqlDatabase::addDatabase("QSQLITE", "holder").setDatabaseName(store);
    {
        QProcess tester;
        startTester(tester, {"--run", script, "--port", "simulator", "--results", store,
                             "--results-wait", "600", "--junit", dir.filePath("waits.xml")});
        const QString out = readUntil(tester, "[1/2] PASS");
        ASSERT_TRUE(out.contains("[1/2] PASS")) << out.toStdString();
        ASSERT_TRUE(kestrova::testing::RunEventsUntil(
            [&] { return storedRows(store, "SELECT COUNT(*) FROM steps") == QStringList{"1"}; },
            30000));
        QSqlDatabase holder = QSqlDatabase::database("holder");
        ASSERT_TRUE(holder.isOpen());
        QSqlQuery lock(holder);
        ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
        ::kill(static_cast<pid_t>(tester.processId()), SIGINT);
        QString err;
        ASSERT_TRUE(kestrova::testing::RunEventsUntil(
            [&] {
                tester.waitForReadyRead(10);
                err += QString::fromUtf8(tester.readAllStandardError());
                return err.contains("rows wait in the spool");
            },
            30000))
            << err.toStdString();
        EXPECT_FALSE(tester.waitForFinished(500)); // waiting for the database
        ::kill(static_cast<pid_t>(tester.processId()), SIGTERM);
        ASSERT_TRUE(tester.waitForFinished(10000));
        err += QString::fromUtf8(tester.readAllStandardError());
        EXPECT_EQ(tester.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains("results store " + store + ": 2 rows stored, 2 rows waiting "
                                 "in the spool " + QString::fromLocal8Bit(spool)))
            << err.toStdString();
        ASSERT_TRUE(lock.exec("COMMIT"));
        const std::map<QString, Suite> suites = readSuites(dir.filePath("waits.xml"));
        ASSERT_EQ(suites.size(), 1u);
        const auto& properties = suites.begin()->second.properties;
        const QString said =
            properties.count("results-store") != 0 ? properties.at("results-store") : QString();
        EXPECT_TRUE(said.contains("2 rows stored, 2 rows waiting in the spool"))
            << said.toStdString();
    }
    QSqlDatabase::removeDatabase("holder");
    // A mistyped target makes no new store and leaves the rows waiting for the real one.
    const QString typo = dir.filePath("wait.db");
    const Outcome mistyped = runTester({"--results-flush", typo});
    EXPECT_EQ(mistyped.exitCode, 2) << mistyped.err.toStdString();
    EXPECT_TRUE(mistyped.err.contains("results store " + typo + ": there is no store there"))
        << mistyped.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(typo));
    const Outcome flushed = runTester({"--results-flush", store});
    EXPECT_EQ(flushed.exitCode, 0) << flushed.err.toStdString();
    EXPECT_TRUE(flushed.err.contains("results store " + store + ": 2 rows stored\n"))
        << flushed.err.toStdString();
    EXPECT_EQ(storedRows(store, "SELECT seq, verdict FROM steps ORDER BY seq"),
              (QStringList{"1|pass", "2|error"}));
    EXPECT_EQ(storedRows(store, "SELECT verdict FROM runs"), QStringList{"error"});
    qputenv("KESTROVA_RESULTS_SPOOL", oldSpool);
}

// The lock goes while the program waits for the store at its end: the change is said, once,
// before the summary, as it is mid-run.
TEST_F(SeveralPortsRun, AStoreBackDuringTheEndsWaitIsSaidBeforeTheSummary) {
    const QString store = dir.filePath("back.db");
    const QByteArray oldSpool = qgetenv("KESTROVA_RESULTS_SPOOL");
    qputenv("KESTROVA_RESULTS_SPOOL", dir.filePath("spool").toLocal8Bit());
    QSqlDatabase::addDatabase("QSQLITE", "holder").setDatabaseName(store);
    {
        QProcess tester;
        startTester(tester, {"--run", writeFile("end.txt", "44\r\n;@pause 60000\r\n"),
                             "--port", "simulator", "--results", store, "--results-wait", "600"});
        ASSERT_TRUE(readUntil(tester, "[1/1] PASS").contains("[1/1] PASS"));
        ASSERT_TRUE(kestrova::testing::RunEventsUntil(
            [&] { return storedRows(store, "SELECT COUNT(*) FROM steps") == QStringList{"1"}; },
            30000));
        QSqlQuery lock(QSqlDatabase::database("holder"));
        ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
        ::kill(static_cast<pid_t>(tester.processId()), SIGINT);
        QString err;
        const auto readErrUntil = [&](const QString& words) {
            return kestrova::testing::RunEventsUntil(
                [&] {
                    tester.waitForReadyRead(10);
                    err += QString::fromUtf8(tester.readAllStandardError());
                    return err.contains(words);
                },
                30000);
        };
        ASSERT_TRUE(readErrUntil("rows wait in the spool")) << err.toStdString();
        ASSERT_TRUE(lock.exec("COMMIT"));
        ASSERT_TRUE(tester.waitForFinished(30000));
        err += QString::fromUtf8(tester.readAllStandardError());
        EXPECT_EQ(err.count(": storing again"), 1) << err.toStdString();
        EXPECT_LT(err.indexOf(": storing again"), err.indexOf(" rows stored")) << err.toStdString();
    }
    QSqlDatabase::removeDatabase("holder");
    qputenv("KESTROVA_RESULTS_SPOOL", oldSpool);
}

// A station whose database another program keeps locked across two units: their rows wait in
// the spool, the station goes on testing, and once the lock is gone every unit is stored,
// each once, before the station ends.
TEST_F(SeveralPortsRun, AStationLosesNoUnitWhileItsDatabaseIsLocked) {
    const QString link = dir.filePath("pinpad");
    const QString script = writeFile("unit.txt", kStationUnitScript);
    const QString store = dir.filePath("locked.db");
    const QByteArray oldSpool = qgetenv("KESTROVA_RESULTS_SPOOL");
    qputenv("KESTROVA_RESULTS_SPOOL", dir.filePath("spool").toLocal8Bit());
    QProcess tester;
    startTester(tester, {"--run", script, "--watch", "--port", link, "--results", store});
    kestrova::testing::Printed said(tester);
    QString& out = said.out;
    QString& err = said.err;
    const auto waitFor = [&](const QString& text, int times = 1) {
        return said.wait(text, times, 30000);
    };
    const QString waiting = link + ": waiting for a unit\n";
    ASSERT_TRUE(waitFor(waiting)) << out.toStdString();
    QSqlDatabase::addDatabase("QSQLITE", "station holder").setDatabaseName(store);
    {
        QSqlQuery lock(QSqlDatabase::database("station holder"));
        ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
        for (int unit = 1; unit <= 3; ++unit) {
            ASSERT_FALSE(
                startSim({"--link", link, "--dsn", QString("KTPP0000000UNIT%1").arg(unit)})
                    .isEmpty());
            ASSERT_TRUE(waitFor(QString("%1: unit %2 PASS").arg(link).arg(unit)))
                << out.toStdString();
            sims.back()->terminate();
            ASSERT_TRUE(sims.back()->waitForFinished(10000));
            ASSERT_TRUE(waitFor(waiting, unit + 1)) << out.toStdString();
            if (unit == 2) {
                // Two units have ended while the file was locked.
                ASSERT_TRUE(waitFor("rows wait in the spool")) << err.toStdString();
                EXPECT_EQ(storedRows(store, "SELECT COUNT(*) FROM runs WHERE verdict = 'pass'"),
                          QStringList{"0"});
                ASSERT_TRUE(lock.exec("COMMIT"));
            }
        }
    }
    QSqlDatabase::removeDatabase("station holder");
    ASSERT_TRUE(kestrova::testing::RunEventsUntil(
        [&] {
            return storedRows(store, "SELECT COUNT(*) FROM runs WHERE verdict = 'pass'") ==
                   QStringList{"3"};
        },
        30000));
    ::kill(static_cast<pid_t>(tester.processId()), SIGINT);
    ASSERT_TRUE(tester.waitForFinished(10000));
    err += QString::fromUtf8(tester.readAllStandardError());
    EXPECT_EQ(tester.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("storing again")) << err.toStdString();
    EXPECT_TRUE(err.contains("results store " + store + ": 21 rows stored\n")) << err.toStdString();
    EXPECT_EQ(storedRows(store, "SELECT COUNT(*), COUNT(DISTINCT run_id || '-' || seq) FROM steps"),
              QStringList{"9|9"});
    EXPECT_EQ(storedRows(store, "SELECT i.value FROM run_identity i JOIN runs r ON r.id = i.run_id"
                                " WHERE i.name = 'serial' ORDER BY r.id"),
              (QStringList{"KTPP0000000UNIT1", "KTPP0000000UNIT2", "KTPP0000000UNIT3"}));
    qputenv("KESTROVA_RESULTS_SPOOL", oldSpool);
}

// The station waits for a unit on a link that each simulated unit makes when it starts and
// removes when it ends: three units one after another, three units tested, each named by
// what it told of itself. The link's path, never a pseudo-terminal's number, names the port.
TEST_F(SeveralPortsRun, AStationTestsEachUnitThatAppearsUntilItIsStopped) {
    const QString link = dir.filePath("pinpad");
    const QString script = writeFile("unit.txt", kStationUnitScript);
    const QString report = dir.filePath("station.xml");
    QProcess tester;
    const QString store = dir.filePath("station.db");
    startTester(tester, {"--run", script, "--watch", "--port", link, "--junit", report,
                         "--results", store});
    QString out;
    // Until `text` has been printed `times` times.
    const auto waitFor = [&](const QString& text, int times = 1) {
        return kestrova::testing::RunEventsUntil(
            [&] {
                out += QString::fromUtf8(tester.readAllStandardOutput());
                return out.count(text) >= times;
            },
            30000);
    };
    const QString waiting = link + ": waiting for a unit\n";
    ASSERT_TRUE(waitFor(waiting)) << out.toStdString();
    for (int unit = 1; unit <= 3; ++unit) {
        const QString serial = QString("KTPP0000000UNIT%1").arg(unit);
        ASSERT_FALSE(startSim({"--link", link, "--dsn", serial}).isEmpty());
        ASSERT_TRUE(waitFor(QString("%1: unit %2 PASS  firmware=KT-PP 01.02.03, serial=%3  "
                                    "3 passed, 0 failed, 0 errors, 0 skipped")
                                .arg(link)
                                .arg(unit)
                                .arg(serial)))
            << out.toStdString();
        // Unplugged: the simulator ends and takes its link away.
        sims.back()->terminate();
        ASSERT_TRUE(sims.back()->waitForFinished(10000));
        ASSERT_TRUE(waitFor(waiting, unit + 1)) << out.toStdString();
        // The report already holds every unit so far: a station that dies keeps them, and
        // the report says the station has not finished.
        const std::map<QString, Suite> sofar = readSuites(report);
        EXPECT_EQ(sofar.size(), static_cast<std::size_t>(unit) + 1);
        EXPECT_TRUE(sofar.count("unit") == 1 && sofar.at("unit").tests == 1);
    }
    // A fourth unit is pulled while it answers slowly: an error, its port named as given.
    ASSERT_FALSE(startSim({"--link", link, "--dsn", "KTPP0000000UNIT4", "--response-delay",
                           "20000"})
                     .isEmpty());
    // Its first step finds no answer in time; the second is under way when it goes.
    ASSERT_TRUE(waitFor(link + ": [1/3] FAIL")) << out.toStdString();
    sims.back()->terminate();
    ASSERT_TRUE(sims.back()->waitForFinished(10000));
    ASSERT_TRUE(waitFor(waiting, 5)) << out.toStdString();
    EXPECT_TRUE(out.contains(link + ": unit 4 ERROR")) << out.toStdString();
    EXPECT_TRUE(out.contains("Port " + link + " lost")) << out.toStdString();
    ::kill(static_cast<pid_t>(tester.processId()), SIGINT);
    ASSERT_TRUE(tester.waitForFinished(10000));
    out += QString::fromUtf8(tester.readAllStandardOutput());
    EXPECT_EQ(tester.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tester.exitCode(), 1) << QString::fromUtf8(tester.readAllStandardError()).toStdString();
    EXPECT_TRUE(out.endsWith("4 units: 3 pass, 0 fail, 1 error\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("COM32767")) << out.toStdString();
    const std::map<QString, Suite> suites = readSuites(report);
    ASSERT_EQ(suites.size(), 4u);
    EXPECT_EQ(kestrova::testing::JUnitProblems(report), "");
    int passed = 0;
    for (const auto& [name, suite] : suites) {
        passed += suite.properties.at("verdict") == "pass" ? 1 : 0;
        for (const char* key : {"error", "stopped"}) {
            EXPECT_FALSE(suite.properties.count(key) != 0 &&
                         suite.properties.at(key).contains("COM32767"))
                << name.toStdString();
        }
    }
    EXPECT_EQ(passed, 3);
    EXPECT_EQ(storedRows(store, "SELECT COUNT(*) FROM steps WHERE reason LIKE '%COM32767%'"),
              QStringList{"0"});
    EXPECT_EQ(storedRows(store, "SELECT verdict FROM runs ORDER BY id"),
              (QStringList{"pass", "pass", "pass", "error"}));
    // Three units recorded, each with its own serial number.
    EXPECT_EQ(storedRows(store, "SELECT i.value, r.verdict FROM run_identity i JOIN runs r "
                                "ON r.id = i.run_id WHERE i.name = 'serial' ORDER BY r.id"),
              (QStringList{"KTPP0000000UNIT1|pass", "KTPP0000000UNIT2|pass",
                           "KTPP0000000UNIT3|pass"}));
    // The pulled unit's report lists the step it did not get to.
    QFile xml(report);
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    EXPECT_TRUE(xml.readAll().contains("<skipped message=\"not run: Port " + link.toUtf8()));

    // Started again with the same report: the earlier units stay in it, numbering goes on.
    QProcess again;
    startTester(again, {"--run", script, "--watch", "--port", link, "--junit", report});
    QString more;
    const auto waitForMore = [&](const QString& text) {
        return kestrova::testing::RunEventsUntil(
            [&] {
                more += QString::fromUtf8(again.readAllStandardOutput());
                return more.contains(text);
            },
            30000);
    };
    ASSERT_TRUE(waitForMore(waiting)) << more.toStdString();
    ASSERT_FALSE(startSim({"--link", link, "--dsn", "KTPP0000000UNIT5"}).isEmpty());
    ASSERT_TRUE(waitForMore(link + ": unit 5 PASS")) << more.toStdString();
    ::kill(static_cast<pid_t>(again.processId()), SIGTERM);
    ASSERT_TRUE(again.waitForFinished(10000));
    EXPECT_EQ(readSuites(report).size(), 5u);
}

#endif

} // namespace
} // namespace kestrova
