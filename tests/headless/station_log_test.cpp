// A station's session log: --log with --watch records every unit in the session log's form,
// each unit's part starting with the log's header, one file per port (the port in its name
// when there are several), the wire trace beside each.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "headless/headless_options.h"
#include "headless/several_ports_run.h"
#include "record/session_log_files.h"
#include "tester_process.h"

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)
#include <csignal>
#include <unistd.h>
#endif

namespace kestrova {
namespace {

TEST(StationLogOptions, LogGoesWithWatch) {
    const HeadlessOptionsResult parsed = ParseHeadlessOptions(
        {"--run", "unit.txt", "--watch", "--port", "COM41", "--port", "COM42", "--log", "line.log"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.watch);
    EXPECT_EQ(parsed.options.logPath, "line.log");
}

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM)

using StationLog = kestrova::testing::TesterFixture;
using kestrova::testing::kStationUnitScript;

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Two ports, two units on the first and one on the second: each port's log holds its own
// units, each unit's part under a header of its own, with its steps, what it told of itself
// and its unit line.
TEST_F(StationLog, EachUnitIsRecordedInItsPortsLog) {
    const QString first = dir.filePath("bay1");
    const QString second = dir.filePath("bay2");
    const QString script = writeFile("unit.txt", kStationUnitScript);
    const QString log = dir.filePath("line.log");
    QProcess tester;
    startTester(tester, {"--run", script, "--watch", "--port", first, "--port", second, "--log",
                         log});
    kestrova::testing::Printed said(tester);
    ASSERT_TRUE(said.wait(first + ": waiting for a unit\n")) << said.err.toStdString();
    ASSERT_TRUE(said.wait(second + ": waiting for a unit\n")) << said.err.toStdString();
    int units = 0;
    const auto unitOn = [&](const QString& link, const QString& serial) {
        ASSERT_FALSE(startSim({"--link", link, "--dsn", serial}).isEmpty());
        ++units;
        ASSERT_TRUE(said.wait(QString(": unit %1 PASS").arg(units))) << said.out.toStdString();
        sims.back()->terminate();
        ASSERT_TRUE(sims.back()->waitForFinished(10000));
    };
    unitOn(first, "KTPP0000000BAY11");
    ASSERT_TRUE(said.wait(first + ": waiting for a unit\n", 2)) << said.out.toStdString();
    unitOn(first, "KTPP0000000BAY12");
    unitOn(second, "KTPP0000000BAY21");
    ASSERT_TRUE(said.wait(second + ": waiting for a unit\n", 2)) << said.out.toStdString();
    ::kill(static_cast<pid_t>(tester.processId()), SIGINT);
    ASSERT_TRUE(tester.waitForFinished(10000));
    said.take();
    EXPECT_EQ(tester.exitCode(), 0) << said.err.toStdString();

    // The port's name in the file's, as for a run of several ports.
    const auto logOf = [&log](const QString& port) {
        return QString::fromStdString(DeviceLogPath(log.toStdString(), port.toStdString(), true));
    };
    const QString firstLog = fileText(logOf(first));
    const QString secondLog = fileText(logOf(second));
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_EQ(firstLog.count("session log\r\n"), 2) << firstLog.toStdString();
    EXPECT_EQ(firstLog.count("# Port: " + first + "\r\n"), 2) << firstLog.toStdString();
    EXPECT_EQ(secondLog.count("session log\r\n"), 1) << secondLog.toStdString();
    // A unit's part: its run, its steps, what it told, its unit line; in that order.
    const int run = firstLog.indexOf("Test run: " + script + " on " + first);
    const int step = firstLog.indexOf("[3/3] PASS");
    const int serial = firstLog.indexOf("captured serial=KTPP0000000BAY11");
    const int line = firstLog.indexOf(first + ": unit 1 PASS  firmware=KT-PP 01.02.03, "
                                              "serial=KTPP0000000BAY11");
    EXPECT_TRUE(run >= 0 && run < serial && serial < step && step < line)
        << firstLog.toStdString();
    EXPECT_TRUE(firstLog.contains(first + ": unit 2 PASS")) << firstLog.toStdString();
    EXPECT_FALSE(firstLog.contains("BAY21")) << firstLog.toStdString();
    EXPECT_TRUE(secondLog.contains(second + ": unit 3 PASS  firmware=KT-PP 01.02.03, "
                                            "serial=KTPP0000000BAY21"))
        << secondLog.toStdString();
    // Every line but the headers behind its local time.
    for (const QString& text : {firstLog, secondLog}) {
        for (const QString& logLine : text.split("\r\n", Qt::SkipEmptyParts)) {
            EXPECT_TRUE(logLine.startsWith("# ") ||
                        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ")
                            .match(logLine)
                            .hasMatch())
                << logLine.toStdString();
        }
    }
    const QString wire = fileText(QString::fromStdString(WireTracePathFor(logOf(first).toStdString())));
    EXPECT_EQ(wire.count("wire trace\r\n"), 2) << wire.toStdString();
    EXPECT_TRUE(wire.contains("TX")) << wire.toStdString();
}

#endif

} // namespace
} // namespace kestrova
