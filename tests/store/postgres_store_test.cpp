// The store on a PostgreSQL server that each test starts for itself: the shared cases, and
// what a server and its login can do wrong.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <QDeadlineTimer>

#include <cstdlib>
#include <vector>
#include <optional>
#include <string>

#include "postgres_cluster.h"
#include "stopped_server.h"
#include "store/results_store.h"
#include "store_backend_cases.h"
#include "store_child.h"
#include "store_test_database.h"
#include "store_test_rows.h"

namespace kestrova::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Postgres, StoreBackend, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

// Sets an environment variable for one scope (unset with nullopt), as it was afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

using Rows = std::vector<std::vector<std::string>>;

// The server goes away mid-run (an operator's fast stop) and comes back: one message when the
// rows begin to wait, one when they are stored again, and every row is in the database once,
// the run completed. Away until the program ends: close() gives up within its bound, the rows
// stay in the spool, and the next program with that target forwards them.
TEST(PostgresStore, AServerAwayMidRunLosesNoRow) {
    TestDatabase db(Backend::Postgres);
    if (!db.skipReason().empty()) {
        GTEST_SKIP() << db.skipReason();
    }
    const QString runs = QStringLiteral(
        "SELECT r.port, r.verdict, COUNT(s.seq), COUNT(DISTINCT s.name), MIN(s.seq), MAX(s.seq)"
        " FROM runs r JOIN steps s ON s.run_id = r.id GROUP BY r.id, r.port, r.verdict"
        " ORDER BY r.id");
    {
        FailureMessages failures;
        StoreOpening opening = openResultsStore(db.target(), failures.options());
        ASSERT_TRUE(opening.store) << opening.error;
        ResultsStore& store = *opening.store;
        const RunRow row = startedRun("bench-6", "COM3");
        const RunId run = store.runStarted(row);
        store.stepFinished(run, passedStep("step 1"));
        store.stepFinished(run, passedStep("step 2"));
        ASSERT_TRUE(waitFor([&] { return db.count(QStringLiteral("steps")) == 2; }));
        db.reconnect();

        ASSERT_TRUE(db.cluster()->stop());
        for (int i = 3; i <= 7; ++i) {
            store.stepFinished(run, passedStep("step " + std::to_string(i)));
        }
        store.runEnded(run, endedRun(row, UnitVerdict::Pass, {7, 0, 0, 0}));
        ASSERT_TRUE(waitFor([&] { return !failures.messages().empty(); }));
        const std::string message = failures.messages().front();
        EXPECT_EQ(message.rfind("results store " + db.target() + ": ", 0), 0u) << message;
        EXPECT_TRUE(contains(message, "; rows wait in the spool ")) << message;
        EXPECT_TRUE(store.state().waiting);

        ASSERT_TRUE(db.cluster()->start()) << db.cluster()->log();
        const StoreSummary summary = store.close();
        EXPECT_EQ(summary.stored, 9u);
        EXPECT_EQ(summary.notStored, 0u);
        EXPECT_EQ(summary.spooled, 0u);
        ASSERT_TRUE(waitFor([&] { return failures.messages().size() == 2; }));
        EXPECT_TRUE(contains(failures.messages().back(), ": storing again, 6 rows forwarded"))
            << failures.messages().back();
        EXPECT_EQ(db.rows(runs), (Rows{{"COM3", "pass", "7", "7", "1", "7"}}));
    }
    {
        db.reconnect();
        ASSERT_TRUE(db.cluster()->stop());
        StoreOptions options;
        options.exitWait = std::chrono::milliseconds(300);
        StoreOpening opening = openResultsStore(db.target(), options);
        ASSERT_FALSE(opening.store); // away from the start: refused, nothing runs
        ASSERT_TRUE(db.cluster()->start()) << db.cluster()->log();
        opening = openResultsStore(db.target(), options);
        ASSERT_TRUE(opening.store) << opening.error;
        ASSERT_TRUE(db.cluster()->stop());
        const RunRow row = startedRun("bench-6", "COM4");
        const RunId run = opening.store->runStarted(row);
        for (int i = 1; i <= 5; ++i) {
            opening.store->stepFinished(run, passedStep("step " + std::to_string(i)));
        }
        opening.store->runEnded(run, endedRun(row, UnitVerdict::Pass, {5, 0, 0, 0}));
        const StoreSummary summary = opening.store->close();
        EXPECT_EQ(summary.stored, 0u);
        EXPECT_EQ(summary.spooled, 7u);
        EXPECT_EQ(storeSummaryLine(summary),
                  "results store " + db.target() + ": 0 rows stored, 7 rows waiting in the spool " +
                      summary.spoolFolder +
                      " (sent by the next program with this target, or by --results-flush)");
    }
    ASSERT_TRUE(db.cluster()->start()) << db.cluster()->log();
    StoreOpening next = openResultsStore(db.target());
    ASSERT_TRUE(next.store) << next.error;
    const StoreSummary forwarded = next.store->close();
    EXPECT_EQ(forwarded.stored, 7u);
    EXPECT_EQ(forwarded.spooled, 0u);
    EXPECT_EQ(db.rows(runs), (Rows{{"COM3", "pass", "7", "7", "1", "7"},
                                   {"COM4", "pass", "5", "5", "1", "5"}}));
}

// A server that hangs (its processes stopped, the connection open and silent): the program's
// end waits no longer than its bound, the rows stay in the spool, and once the server answers
// again the next program forwards them, every row once.
TEST(PostgresStore, AHungServerHoldsTheEndNoLongerThanItsBound) {
    TestDatabase db(Backend::Postgres);
    if (!db.skipReason().empty()) {
        GTEST_SKIP() << db.skipReason();
    }
    StoreOptions options;
    options.exitWait = std::chrono::milliseconds(1500);
    StoreOpening opening = openResultsStore(db.target(), options);
    ASSERT_TRUE(opening.store) << opening.error;
    const RunRow row = startedRun("bench-9", "COM3");
    const RunId run = opening.store->runStarted(row);
    opening.store->stepFinished(run, passedStep("step 1"));
    ASSERT_TRUE(waitFor([&] { return db.count(QStringLiteral("steps")) == 1; }));
    db.reconnect();

    StoppedServer hung(*db.cluster());
    ASSERT_GE(hung.processes().size(), 2u);
    for (int i = 2; i <= 20; ++i) {
        opening.store->stepFinished(run, passedStep("step " + std::to_string(i)));
    }
    opening.store->runEnded(run, endedRun(row, UnitVerdict::Pass, {20, 0, 0, 0}));
    const QDeadlineTimer bound(15000);
    const StoreSummary summary = opening.store->close();
    EXPECT_FALSE(bound.hasExpired()) << "the end waited for the hung server";
    opening.store.reset();
    hung.resume();
    EXPECT_EQ(summary.stored, 2u);
    EXPECT_EQ(summary.spooled, 20u);

    StoreOpening next = openResultsStore(db.target());
    ASSERT_TRUE(next.store) << next.error;
    EXPECT_EQ(next.store->close().spooled, 0u);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT r.verdict, COUNT(s.seq), COUNT(DISTINCT s.seq),"
                                     " MAX(s.seq) FROM runs r JOIN steps s ON s.run_id = r.id"
                                     " GROUP BY r.id, r.verdict")),
              (Rows{{"pass", "20", "20", "20"}}));
}

// Rows handed over while the server is down, or while the writer waits inside one call to a
// hung server, are on the spool's disk all the same: the program killed then (kill -9) loses
// none of them, and the next program forwards every one once the server answers, and closes
// the run the kill cut short.
TEST(PostgresStore, RowsHandedOverWhileTheServerIsDownOrHangsSurviveAKill) {
    for (const bool hung : {true, false}) {
        SCOPED_TRACE(hung ? "hung" : "stopped");
        TestDatabase db(Backend::Postgres);
        if (!db.skipReason().empty()) {
            GTEST_SKIP() << db.skipReason();
        }
        StoreChildProcess child(db.target(), "StoreChild.WritesIntoAServerAwayUntilKilled");
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.says("open")) << child.errors();
        db.reconnect();
        std::optional<StoppedServer> stopped;
        if (hung) {
            stopped.emplace(*db.cluster());
            ASSERT_GE(stopped->processes().size(), 2u);
        } else {
            ASSERT_TRUE(db.cluster()->stop());
        }
        child.go();
        const bool spooled = child.says("spooled");
        child.killHard();
        if (hung) {
            stopped->resume();
        } else {
            ASSERT_TRUE(db.cluster()->start()) << db.cluster()->log();
            db.reconnect();
        }
        ASSERT_TRUE(spooled) << child.errors();

        ExpectTheNextProgramStoresTheChildsRows(db);
    }
}

// The program the test above kills.
TEST(StoreChild, WritesIntoAServerAwayUntilKilled) {
    RunStoreChild();
}

TEST(PostgresStore, AServerThatIsNotThereIsReportedBeforeAnyRun) {
    PostgresCluster cluster;
    if (!cluster.skipReason().empty()) {
        GTEST_SKIP() << cluster.skipReason();
    }
    const std::string target = cluster.url("postgres");
    ASSERT_TRUE(cluster.stop());
    const StoreOpening opening = openResultsStore(target);
    EXPECT_FALSE(opening.store);
    EXPECT_EQ(opening.error.rfind("results store " + target + ": cannot connect (", 0), 0u)
        << opening.error;
}

// A line's database set up once by its owner: a station's user that may only write rows (no
// right to create tables) opens it and writes; a user that may only read is refused before
// any run, not at the first row.
TEST(PostgresStore, AStationNeedsTheRightToWriteRowsOnly) {
    TestDatabase db(Backend::Postgres);
    if (!db.skipReason().empty()) {
        GTEST_SKIP() << db.skipReason();
    }
    ASSERT_TRUE(openResultsStore(db.target()).store);
    ASSERT_TRUE(db.cluster()->runSql(
        "CREATE ROLE station LOGIN; CREATE ROLE viewer LOGIN;"
        " GRANT SELECT, INSERT, UPDATE ON runs, steps, run_identity, measurements TO station;"
        " GRANT SELECT ON schema_version TO station;"
        " GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO station;"
        " GRANT SELECT ON ALL TABLES IN SCHEMA public TO viewer",
        "line"));

    StoreOpening station = openResultsStore(db.cluster()->url("line", "station"));
    ASSERT_TRUE(station.store) << station.error;
    const RunRow row = startedRun("bench-8", "COM3");
    const RunId run = station.store->runStarted(row);
    station.store->identityCaptured(run, "serial", "SN-8");
    station.store->stepFinished(run, passedStep("step 1"));
    station.store->runEnded(run, endedRun(row, UnitVerdict::Pass, {1, 0, 0, 0}));
    const StoreSummary summary = station.store->close();
    EXPECT_EQ(summary.stored, 4u) << summary.error;
    EXPECT_EQ(db.value(QStringLiteral("SELECT identity FROM runs WHERE verdict = 'pass'")),
              "serial=SN-8");

    const std::string viewer = db.cluster()->url("line", "viewer");
    const StoreOpening refused = openResultsStore(viewer);
    EXPECT_FALSE(refused.store);
    EXPECT_EQ(refused.error,
              "results store " + viewer + ": the user may not write rows into its tables");
}

// A cluster whose TCP logins need a password, a user "tester" with one, and a database of his.
class PostgresLogin : public ::testing::Test {
protected:
    static constexpr const char* kSecret = "Zq7-v3ry-s3cret";

    void SetUp() override {
        if (!cluster_.skipReason().empty()) {
            GTEST_SKIP() << cluster_.skipReason();
        }
        ASSERT_TRUE(
            cluster_.runSql(std::string("CREATE ROLE tester LOGIN PASSWORD '") + kSecret + "'"));
        ASSERT_TRUE(cluster_.runSql("CREATE DATABASE line OWNER tester"));
    }

    std::string passFile(const std::string& password) const {
        const QString path = dir_.filePath(QStringLiteral("pgpass"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(
            ("127.0.0.1:" + std::to_string(cluster_.port()) + ":line:tester:" + password + "\n")
                .c_str());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path.toStdString();
    }

    bool tablesCreated() const {
        std::string found;
        cluster_.runSql("SELECT to_regclass('public.runs') IS NOT NULL", "line", &found);
        return found.find('t') != std::string::npos;
    }

    PostgresCluster cluster_{PostgresCluster::Auth::PasswordOverTcp};
    QTemporaryDir dir_;
};

// The password reaches the server only the client library's ways: PGPASSWORD or the password
// file. A wrong one is refused with the server's reason and without the password.
TEST_F(PostgresLogin, ThePasswordComesFromTheEnvironmentOrThePasswordFile) {
    struct Case {
        const char* name;
        std::optional<std::string> pgPassword;
        std::optional<std::string> passFilePassword;
        bool opens;
    };
    const Case cases[] = {
        {"password file", std::nullopt, std::string(kSecret), true},
        {"PGPASSWORD", std::string(kSecret), std::nullopt, true},
        {"wrong in the password file", std::nullopt, std::string("Wr0ng-Pw-4711"), false},
        {"none at all", std::nullopt, std::nullopt, false},
    };
    const std::string target = cluster_.url("line", "tester");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv password("PGPASSWORD", c.pgPassword);
        ScopedEnv file("PGPASSFILE", c.passFilePassword
                                         ? passFile(*c.passFilePassword)
                                         : dir_.filePath(QStringLiteral("none")).toStdString());
        StoreOpening opening = openResultsStore(target);
        EXPECT_EQ(static_cast<bool>(opening.store), c.opens) << opening.error;
        if (opening.store) {
            opening.store->runStarted(startedRun("bench-7", "COM3"));
            EXPECT_EQ(opening.store->close().stored, 1u);
            continue;
        }
        EXPECT_EQ(opening.error.rfind("results store " + target + ": cannot connect (", 0), 0u)
            << opening.error;
        EXPECT_TRUE(contains(opening.error, "password")) << opening.error;
        EXPECT_FALSE(contains(opening.error, "Wr0ng")) << opening.error;
        EXPECT_FALSE(contains(opening.error, "s3cret")) << opening.error;
    }
}

// Even the right password is refused inside the target, before any connection is made; the
// message does not repeat it and nothing is created.
TEST_F(PostgresLogin, APasswordInTheTargetIsRefusedAndNotRepeated) {
    ScopedEnv password("PGPASSWORD", std::nullopt);
    const std::string target = "postgresql://tester:" + std::string(kSecret) +
                               "@127.0.0.1:" + std::to_string(cluster_.port()) + "/line";
    const StoreOpening opening = openResultsStore(target);
    EXPECT_FALSE(opening.store);
    EXPECT_FALSE(contains(opening.error, "s3cret")) << opening.error;
    EXPECT_TRUE(contains(opening.error, "results store " + cluster_.url("line", "tester") +
                                            ": a password in the target is refused"))
        << opening.error;
    EXPECT_FALSE(tablesCreated());
}

} // namespace
} // namespace kestrova::test
