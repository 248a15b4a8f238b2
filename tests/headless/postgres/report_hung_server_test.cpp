// A shift report from a PostgreSQL server that hangs (its processes stopped): the real
// kestrova-tester gives up after its wait and says so, and a stop request ends it at once,
// though the thread that reads is still held by the server.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <string>

#include "postgres_shift_store.h"
#include "stopped_server.h"
#include "tester_process.h"

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM) && defined(__linux__)
#include <csignal>
#include <fstream>
#include <sstream>
#endif

namespace kestrova {
namespace {

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM) && defined(__linux__)

using ReportHungServer = kestrova::testing::TesterFixture;
using kestrova::test::PostgresShiftStore;
using kestrova::test::StoppedServer;

constexpr int kGenerousMs = 60000;

// True once the process blocks `signal` (the program takes stop requests itself from then on).
bool blocks(qint64 pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signal - 1)) & 1U;
        }
    }
    return false;
}

// `line` is the last of what the program wrote (Qt may have said something of its own first).
bool saysLast(const QString& written, const std::string& line) {
    const QString last = QString::fromStdString(line);
    return written == last || written.endsWith("\n" + last);
}

TEST_F(ReportHungServer, GivesUpAfterItsWaitAndEndsAtOnceWhenAskedToStop) {
    PostgresShiftStore shift;
    if (!shift.cluster.skipReason().empty()) {
        GTEST_SKIP() << shift.cluster.skipReason();
    }
    ASSERT_EQ(shift.problem, "");
    const std::string& target = shift.target;
    const QString store = QString::fromStdString(target);
    const QStringList period{"--from", QString::fromStdString(shift.plan.firstDay)};

    const kestrova::testing::Outcome answered = runTester(QStringList{"--report", store} + period);
    EXPECT_EQ(answered.exitCode, 0) << answered.err.toStdString();
    EXPECT_TRUE(answered.out.contains("units 400,")) << answered.out.toStdString();

    StoppedServer hung(shift.cluster);
    ASSERT_GE(hung.processes().size(), 2u);
    const kestrova::testing::Outcome gaveUp =
        runTester(QStringList{"--report", store, "--results-wait", "2"} + period);
    EXPECT_EQ(gaveUp.exitCode, 1) << gaveUp.err.toStdString();
    EXPECT_TRUE(saysLast(gaveUp.err, "kestrova-tester: results store " + target +
                                         ": no answer within 2 s\n"))
        << gaveUp.err.toStdString();
    EXPECT_EQ(gaveUp.out, "");

    const struct {
        int signal;
        const char* said;
    } stops[] = {{SIGINT, "kestrova-tester: report stopped by Ctrl+C (SIGINT)\n"},
                 {SIGTERM, "kestrova-tester: report stopped by SIGTERM\n"}};
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.said);
        QProcess tester;
        startTester(tester, QStringList{"--report", store, "--results-wait", "3600"} + period);
        ASSERT_TRUE(kestrova::testing::RunEventsUntil(
            [&] { return blocks(tester.processId(), stop.signal); }, kGenerousMs));
        ::kill(static_cast<pid_t>(tester.processId()), stop.signal);
        const bool ended = tester.waitForFinished(kGenerousMs);
        if (!ended) {
            tester.kill();
            tester.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "the report went on waiting for the hung server";
        EXPECT_EQ(tester.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tester.exitCode(), 1);
        const QString err = QString::fromUtf8(tester.readAllStandardError());
        EXPECT_TRUE(saysLast(err, stop.said)) << err.toStdString();
    }
}

#endif

} // namespace
} // namespace kestrova
