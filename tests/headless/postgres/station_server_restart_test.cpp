// A headless station (--watch) writing into a PostgreSQL server that goes away and comes
// back between its units: kestrova-tester against simulated units on a link, and a server the
// test starts, stops and starts again.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <string>

#include "postgres_cluster.h"
#include "tester_process.h"

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM) && defined(__linux__)
#include <csignal>
#endif

namespace kestrova {
namespace {

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM) && defined(__linux__)

using StationServerRestart = kestrova::testing::TesterFixture;
using kestrova::test::PostgresCluster;

// The rows of one query on the server's "line" database, columns joined by "|"; one
// "<error>" line when the server does not answer.
QStringList serverRows(const PostgresCluster& cluster, const std::string& sql) {
    std::string found;
    if (!cluster.runSql(sql, "line", &found)) {
        return {"<error>"};
    }
    return QString::fromStdString(found).split('\n', Qt::SkipEmptyParts);
}

// Restarted between two units, and away across a whole unit: the station goes on testing,
// says every unit's verdict as always, and every unit's run is stored once, completed.
TEST_F(StationServerRestart, EveryUnitIsStoredOnceWhileTheServerRestartsBetweenUnits) {
    PostgresCluster cluster;
    if (!cluster.skipReason().empty()) {
        GTEST_SKIP() << cluster.skipReason();
    }
    ASSERT_TRUE(cluster.createDatabase("line"));
    const QString target = QString::fromStdString(cluster.url("line"));
    const QString link = dir.filePath("pinpad");
    const QString script = writeFile("unit.txt", kestrova::testing::kStationUnitScript);
    // The station's spool in the test's folder, never the user's.
    const bool hadSpool = qEnvironmentVariableIsSet("KESTROVA_RESULTS_SPOOL");
    const QByteArray oldSpool = qgetenv("KESTROVA_RESULTS_SPOOL");
    qputenv("KESTROVA_RESULTS_SPOOL", dir.filePath("spool").toLocal8Bit());
    QProcess tester;
    startTester(tester, {"--run", script, "--watch", "--port", link, "--results", target});
    if (hadSpool) {
        qputenv("KESTROVA_RESULTS_SPOOL", oldSpool);
    } else {
        qunsetenv("KESTROVA_RESULTS_SPOOL");
    }

    kestrova::testing::Printed said(tester);
    QString& out = said.out;
    QString& err = said.err;
    const auto printed = [&](const QString& text, int times = 1) {
        return said.wait(text, times);
    };
    const QString waiting = link + ": waiting for a unit\n";
    ASSERT_TRUE(printed(waiting)) << out.toStdString() << err.toStdString();
    // One unit plugged in, tested and pulled; the station waits for the next.
    const auto testUnit = [&](int unit) {
        const QString serial = QString("KTPP0000000UNIT%1").arg(unit);
        ASSERT_FALSE(startSim({"--link", link, "--dsn", serial}).isEmpty());
        ASSERT_TRUE(printed(QString("%1: unit %2 PASS  firmware=KT-PP 01.02.03, serial=%3  "
                                    "3 passed, 0 failed, 0 errors, 0 skipped")
                                .arg(link)
                                .arg(unit)
                                .arg(serial)))
            << out.toStdString() << err.toStdString();
        sims.back()->terminate();
        ASSERT_TRUE(sims.back()->waitForFinished(10000));
        ASSERT_TRUE(printed(waiting, unit + 1)) << out.toStdString();
    };
    const auto completedRuns = [&](int units) {
        const QStringList want{QString::number(units)};
        return kestrova::testing::RunEventsUntil(
            [&] {
                return serverRows(cluster, "SELECT COUNT(*) FROM runs WHERE verdict = 'pass'"
                                           " AND ended IS NOT NULL") == want;
            },
            60000);
    };

    testUnit(1);
    ASSERT_TRUE(completedRuns(1));
    // The station's connection is cut by the restart; the next unit's rows find it so.
    ASSERT_TRUE(cluster.stop());
    ASSERT_TRUE(cluster.start()) << cluster.log();
    testUnit(2);
    ASSERT_TRUE(completedRuns(2)) << err.toStdString();
    // Away for a whole unit: its rows wait on the station's disk until the server is back.
    ASSERT_TRUE(cluster.stop());
    testUnit(3);
    ASSERT_TRUE(printed("rows wait in the spool")) << err.toStdString();
    ASSERT_TRUE(cluster.start()) << cluster.log();
    testUnit(4);
    ASSERT_TRUE(completedRuns(4)) << err.toStdString();

    ::kill(static_cast<pid_t>(tester.processId()), SIGINT);
    ASSERT_TRUE(tester.waitForFinished(30000));
    out += QString::fromUtf8(tester.readAllStandardOutput());
    err += QString::fromUtf8(tester.readAllStandardError());
    EXPECT_EQ(tester.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.endsWith("4 units: 4 pass, 0 fail, 0 error\n")) << out.toStdString();
    // Each unit: its run's start and end, three steps, two values it told of itself.
    EXPECT_TRUE(err.contains("results store " + target + ": 28 rows stored\n"))
        << err.toStdString();
    EXPECT_EQ(serverRows(cluster, "SELECT COUNT(*), COUNT(DISTINCT run_id), MIN(seq), MAX(seq),"
                                  " SUM(CASE WHEN verdict = 'pass' THEN 1 ELSE 0 END)"
                                  " FROM steps"),
              QStringList{"12|4|1|3|12"});
    EXPECT_EQ(serverRows(cluster, "SELECT r.verdict, r.passed, i.value FROM runs r"
                                  " JOIN run_identity i ON i.run_id = r.id AND i.name = 'serial'"
                                  " ORDER BY r.id"),
              (QStringList{"pass|3|KTPP0000000UNIT1", "pass|3|KTPP0000000UNIT2",
                           "pass|3|KTPP0000000UNIT3", "pass|3|KTPP0000000UNIT4"}));
    EXPECT_EQ(serverRows(cluster, "SELECT COUNT(*) FROM runs"), QStringList{"4"});
}

#endif

} // namespace
} // namespace kestrova
