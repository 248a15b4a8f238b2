// What every backend must do alike. Each test program instantiates these for its backend
// (store_backend_cases.h).
#include "store_backend_cases.h"

#include <gtest/gtest.h>

#include <latch>
#include <limits>
#include <thread>

#include "store/results_store.h"
#include "store/sql_row_writer.h"
#include "store/store_schema.h"
#include "store/store_target.h"
#include "store/unfinished_runs.h"
#include "store_test_rows.h"

namespace kestrova::test {

using Rows = std::vector<std::vector<std::string>>;

// The README's example queries, as a technician would run them.
const QString kYieldPerFirmware = QStringLiteral(
    "SELECT i.value AS firmware, COUNT(*) AS runs,"
    " SUM(CASE WHEN r.verdict = 'pass' THEN 1 ELSE 0 END) AS passed,"
    " ROUND(100.0 * SUM(CASE WHEN r.verdict = 'pass' THEN 1 ELSE 0 END) / COUNT(*), 1)"
    " AS yield_percent"
    " FROM runs r JOIN run_identity i ON i.run_id = r.id AND i.name = 'firmware'"
    " WHERE r.verdict <> 'running'"
    " GROUP BY i.value ORDER BY i.value");
// The serial is a placeholder, so the caller passes it as a bound value. The start times are texts
// in one fixed ISO form, so sorting them as text puts the runs in the order of time.
const QString kRunsOfOneSerial =
    QStringLiteral("SELECT r.started, r.station, r.port, r.verdict, r.identity"
                   " FROM run_identity i JOIN runs r ON r.id = i.run_id"
                   " WHERE i.name = 'serial' AND i.value = ?"
                   " ORDER BY r.started");

// The database has to exist before it can be asked for a skip reason. A skip raised in SetUp keeps
// the test body from running, so the cases themselves need not ask whether the backend is there.
void StoreBackend::SetUp() {
    database_ = std::make_unique<TestDatabase>(GetParam());
    if (!database_->skipReason().empty()) {
        GTEST_SKIP() << database_->skipReason();
    }
}

// This returns a value, so a fatal ASSERT cannot be used here. A refused open is reported with its
// reason and a null pointer comes back, which is why the callers check the pointer with
// ASSERT_TRUE before using it.
std::unique_ptr<ResultsStore> StoreBackend::openStore(StoreOptions options) {
    StoreOpening opening = openResultsStore(database_->target(), std::move(options));
    EXPECT_TRUE(opening.store) << opening.error;
    return std::move(opening.store);
}

// Two devices in one run: one ends with a failed step, one is still running. Every row is
// there as handed in, the counts say so, and the example queries find them.
TEST_P(StoreBackend, KeepsEveryRowOfTheRunsAndCountsThem) {
    auto store = openStore();
    ASSERT_TRUE(store);
    const RunRow first = startedRun("bench-1", "/dev/ttyUSB0");
    const RunId a = store->runStarted(first);
    // This run gets no runEnded, so it must still read "running", with a null end, after the store
    // has closed.
    const RunId b = store->runStarted(startedRun("bench-1", "COM4", "2024-05-01T10:02:03.200Z"));
    EXPECT_NE(a, b);
    store->identityCaptured(a, "firmware", "KT-PP 01.02");
    store->identityCaptured(a, "serial", "SN-0042");
    // A step's time as the clock gives it; the store keeps whole milliseconds.
    store->stepFinished(a, passedStep("smoke.txt:4  44", 36.500000000000017));
    // The other run's step falls between the steps of the first. Numbers are given per run, so the
    // first run's steps must still come out as 1, 2, 3.
    store->stepFinished(b, passedStep("smoke.txt:4  44", 40.0));
    StepRow failed = passedStep("smoke.txt:7  72", 41.0);
    failed.verdict = StepVerdict::Fail;
    failed.expected = "<STX>721*";
    failed.got = "<STX>720<ETX>6 [02 37 32 30 03 36]";
    failed.reason = "the response differs";
    store->stepFinished(a, failed);
    // The stored time is the nearest whole millisecond: 0.648567 becomes 1, not 0, and the
    // 36.500000000000017 above becomes 37.
    StepRow skipped = passedStep("smoke.txt:11  0210", 0.648567000000017);
    skipped.verdict = StepVerdict::Skip;
    store->stepFinished(a, skipped);
    // The firmware is captured a second time for the same run. The later value must replace the
    // earlier one, both in run_identity and in the identity text of the run.
    store->identityCaptured(a, "firmware", "KT-PP 01.03");
    store->runEnded(a, endedRun(first, UnitVerdict::Fail, {1, 1, 0, 1}));

    const StoreSummary summary = store->close();
    // Ten rows were handed in: 2 starts, 3 identities, 4 steps and 1 end. The repeated firmware
    // counts as a stored row although it replaces a value and adds no line to the table.
    EXPECT_EQ(summary.stored, 10u);
    EXPECT_EQ(summary.notStored, 0u);
    EXPECT_EQ(summary.error, "");
    EXPECT_EQ(summary.target, database_->target());
    EXPECT_EQ(storeSummaryLine(summary),
              "results store " + database_->target() + ": 10 rows stored");

    TestDatabase& db = *database_;
    // The helper shows SQL NULL as "<null>", which keeps a run without an end apart from an empty
    // text. The identity text joins the pairs as name=value, with the last firmware captured.
    EXPECT_EQ(db.rows(QStringLiteral(
                  "SELECT station, port, script, script_sha256, started, ended, verdict,"
                  " passed, failed, errors, skipped, identity FROM runs ORDER BY id")),
              (Rows{{"bench-1", "/dev/ttyUSB0", "smoke.txt", first.scriptSha256,
                     "2024-05-01T10:02:03.123Z", "2024-05-01T10:02:09.456Z", "fail", "1", "1", "0",
                     "1", "firmware=KT-PP 01.03, serial=SN-0042"},
                    {"bench-1", "COM4", "smoke.txt", first.scriptSha256, "2024-05-01T10:02:03.200Z",
                     "<null>", "running", "0", "0", "0", "0", ""}}));
    // Reading the steps through the port of their run proves that the step of the COM4 run, handed
    // in between them, was not filed under this one.
    EXPECT_EQ(
        db.rows(QStringLiteral("SELECT s.seq, s.name, s.verdict, s.ms, s.expected, s.got, s.reason"
                               " FROM steps s JOIN runs r ON r.id = s.run_id"
                               " WHERE r.port = '/dev/ttyUSB0' ORDER BY s.seq")),
        (Rows{{"1", "smoke.txt:4  44", "pass", "37", "", "", ""},
              {"2", "smoke.txt:7  72", "fail", "41", "<STX>721*",
               "<STX>720<ETX>6 [02 37 32 30 03 36]", "the response differs"},
              {"3", "smoke.txt:11  0210", "skip", "1", "", "", ""}}));
    EXPECT_EQ(db.count(QStringLiteral("steps")), 4);
    // Three captures leave two lines, because a run has one value per identity name.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT i.name, i.value FROM run_identity i"
                                     " ORDER BY i.name")),
              (Rows{{"firmware", "KT-PP 01.03"}, {"serial", "SN-0042"}}));
    EXPECT_EQ(db.rows(QStringLiteral("SELECT version FROM schema_version")),
              (Rows{{std::to_string(kStoreSchemaVersion)}}));

    // Only the first run counts: the other is still running and has no firmware to join on. It
    // failed, so the yield is 100.0 * 0 / 1, which the helper prints as "0".
    EXPECT_EQ(db.rows(kYieldPerFirmware), (Rows{{"KT-PP 01.03", "1", "0", "0"}}));
    EXPECT_EQ(db.rows(kRunsOfOneSerial, {QStringLiteral("SN-0042")}),
              (Rows{{"2024-05-01T10:02:03.123Z", "bench-1", "/dev/ttyUSB0", "fail",
                     "firmware=KT-PP 01.03, serial=SN-0042"}}));
}

// A station that dies mid-run leaves a visible unfinished run: the run's row and its steps
// are in the database while the run goes on, not only once it ends or the store closes.
TEST_P(StoreBackend, ARunIsVisibleWhileItGoesOn) {
    auto store = openStore();
    ASSERT_TRUE(store);
    const RunRow row = startedRun("bench-2", "COM3");
    const RunId run = store->runStarted(row);
    store->identityCaptured(run, "serial", "SN-7");
    store->stepFinished(run, passedStep("smoke.txt:4  44"));
    TestDatabase& db = *database_;
    // The LEFT JOIN keeps a run whose step has not arrived yet. COUNT(s.seq) skips nulls, so such
    // a run shows 0 steps and not 1.
    const QString unfinished = QStringLiteral(
        "SELECT r.verdict, r.ended, r.identity, COUNT(s.seq) FROM runs r"
        " LEFT JOIN steps s ON s.run_id = r.id GROUP BY r.id, r.verdict, r.ended, r.identity");
    const Rows expected{{"running", "<null>", "serial=SN-7", "1"}};
    // The calls return before the rows are written, so the database is polled until it matches.
    // The store is still open at this point, which is what makes the check one of a run in
    // progress.
    EXPECT_TRUE(waitFor([&] { return db.rows(unfinished) == expected; }))
        << ::testing::PrintToString(db.rows(unfinished));

    // The end must update the run's existing row. The same query afterwards gives one row with the
    // verdict, the end time and the identity captured before.
    store->runEnded(run, endedRun(row, UnitVerdict::Pass, {1, 0, 0, 0}));
    EXPECT_EQ(store->close().stored, 4u);
    EXPECT_EQ(db.rows(unfinished),
              (Rows{{"pass", "2024-05-01T10:02:09.456Z", "serial=SN-7", "1"}}));
}

// Whatever a device answers or a script says goes in as it is: quotes, SQL, escapes,
// placeholders, line breaks, other scripts.
TEST_P(StoreBackend, StoresEveryValueVerbatim) {
    // The empty text is a case of its own: it has to come back as "" and not as NULL, which the
    // helper would show as "<null>".
    const std::vector<std::string> values{
        "it's \"quoted\" ''twice''",
        "'); DROP TABLE runs; --",
        "Robert'); DELETE FROM steps WHERE ('1' = '1",
        "back\\slash \\' \\\\ E'\\x41'",
        "$1 ? ?1 :name @p %s {id} {ref}",
        "line\nbreak\ttab\rreturn",
        "\x01\x02\x1b[0m\x7f",
        "Ünïcödé ✓ 日本語 🙂",
        "",
        "<STX>44<ETX> [02 34 34 03]",
    };
    auto store = openStore();
    ASSERT_TRUE(store);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& v = values[i];
        // The third argument is the start time. It gets the odd text too, so the store must keep
        // it as text and neither parse nor reformat it.
        RunRow row = startedRun(v, v, v);
        row.script = v;
        row.scriptSha256 = v;
        const RunId run = store->runStarted(row);
        // The value serves as both the name and the value of the identity, so the name column,
        // part of the table's key, is tried as well.
        store->identityCaptured(run, v, v);
        StepRow step;
        step.name = v;
        step.expected = v;
        step.got = v;
        step.reason = v;
        store->stepFinished(run, step);
        store->runEnded(run, endedRun(row, UnitVerdict::Pass, {1, 0, 0, 0}));
    }
    const StoreSummary summary = store->close();
    // Each value makes four rows: a start, an identity, a step and an end. Ten values therefore
    // give 40.
    EXPECT_EQ(summary.stored, values.size() * 4);
    EXPECT_EQ(summary.error, "");

    TestDatabase& db = *database_;
    // Every run has exactly one identity and one step, so the two joins give one line per run. A
    // second step or identity in the loop above would multiply the lines and break the size check
    // below.
    const Rows runs = db.rows(QStringLiteral(
        "SELECT r.station, r.port, r.script, r.script_sha256, r.started,"
        " i.name, i.value, s.name, s.expected, s.got, s.reason"
        " FROM runs r JOIN run_identity i ON i.run_id = r.id JOIN steps s ON s.run_id = r.id"
        " ORDER BY r.id"));
    // This one must be fatal, because the loop below indexes the result by the number of values.
    // Ordering by run id puts the lines in the order the values were handed in.
    ASSERT_EQ(runs.size(), values.size()) << ::testing::PrintToString(runs);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(values[i]));
        // Eleven columns are selected: five of the run, two of the identity and four of the step.
        // A column added to the query has to be counted here too.
        EXPECT_EQ(runs[i], std::vector<std::string>(11, values[i]));
    }
    EXPECT_EQ(db.count(QStringLiteral("steps")), static_cast<long long>(values.size()));
}

// Four stations start together and write at full speed into one database: every row is
// there, every run's steps are numbered without a gap, nobody reports a loss.
TEST_P(StoreBackend, FourStoresWritingAtOnceLoseNoRow) {
    constexpr int kStores = 4;
    constexpr int kRuns = 5;
    constexpr int kSteps = 40;
    // Both vectors get their full size before a thread starts, and each thread writes only its own
    // element. That is why no lock is needed, provided they are read after the joins.
    std::vector<StoreSummary> summaries(kStores);
    std::vector<std::string> errors(kStores);
    // The latch holds every thread until all four have arrived, so the opens collide as well. On
    // an empty database this makes the stores compete to create the tables, not just to write
    // rows.
    std::latch start(kStores);
    std::vector<std::thread> stations;
    for (int s = 0; s < kStores; ++s) {
        // The station number is captured by value because the loop changes it while the threads
        // run. The rest is captured by reference and outlives the threads, which are joined before
        // the test ends.
        stations.emplace_back([&, s] {
            start.arrive_and_wait();
            StoreOpening opening = openResultsStore(database_->target());
            // A refused open is noted and checked after the join, where the trace names the
            // station. The summary of that station then stays empty, so its checks fail as well.
            if (!opening.store) {
                errors[s] = opening.error;
                return;
            }
            const std::string station = "station-" + std::to_string(s);
            for (int r = 0; r < kRuns; ++r) {
                const RunRow row = startedRun(station, "COM" + std::to_string(r + 1));
                const RunId run = opening.store->runStarted(row);
                opening.store->identityCaptured(run, "serial",
                                                station + "-unit-" + std::to_string(r));
                opening.store->identityCaptured(run, "firmware", "KT-PP 01.02");
                for (int k = 0; k < kSteps; ++k) {
                    opening.store->stepFinished(run, passedStep("step " + std::to_string(k)));
                }
                opening.store->runEnded(run, endedRun(row, UnitVerdict::Pass, {kSteps, 0, 0, 0}));
            }
            // close() gives the final counts, so the summary is taken here, before the store goes
            // out of scope with the thread's function.
            summaries[s] = opening.store->close();
        });
    }
    // All threads are joined before the first check, since a failing check must not leave one
    // running and the vectors are unguarded.
    for (std::thread& station : stations) {
        station.join();
    }
    for (int s = 0; s < kStores; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(errors[s], "");
        // A run has its 40 steps plus a start, two identities and an end. That makes 44 rows, and
        // 5 * 44 = 220 for each station.
        EXPECT_EQ(summaries[s].stored, static_cast<std::uint64_t>(kRuns * (kSteps + 4)));
        EXPECT_EQ(summaries[s].notStored, 0u);
        EXPECT_EQ(summaries[s].error, "");
    }
    TestDatabase& db = *database_;
    // Four stations with five runs each make 20 runs, hence 800 steps and 40 identities. These
    // totals come from the tables themselves, independent of what the stores reported.
    EXPECT_EQ(db.count(QStringLiteral("runs")), kStores * kRuns);
    EXPECT_EQ(db.count(QStringLiteral("steps")), kStores * kRuns * kSteps);
    EXPECT_EQ(db.count(QStringLiteral("run_identity")), kStores * kRuns * 2);
    // Four stores found the database empty at about the same time, yet only one version line may
    // result. A second one would mean that two of them set up the tables.
    EXPECT_EQ(db.count(QStringLiteral("schema_version")), 1);
    // Each run: verdict pass, its steps 1..kSteps.
    EXPECT_EQ(
        db.rows(QStringLiteral(
                    "SELECT COUNT(*) FROM runs r WHERE r.verdict = 'pass' AND r.ended IS NOT NULL"
                    " AND (SELECT COUNT(*) FROM steps s WHERE s.run_id = r.id) = ?"
                    " AND (SELECT MIN(seq) FROM steps s WHERE s.run_id = r.id) = 1"
                    " AND (SELECT MAX(seq) FROM steps s WHERE s.run_id = r.id) = ?"),
                {kSteps, kSteps}),
        (Rows{{std::to_string(kStores * kRuns)}}));
    // All 20 runs carry the same firmware and passed, so they form a single group with a yield of
    // 100.0 * 20 / 20, printed as "100".
    EXPECT_EQ(db.rows(kYieldPerFirmware), (Rows{{"KT-PP 01.02", std::to_string(kStores * kRuns),
                                                 std::to_string(kStores * kRuns), "100"}}));
}

// Rows the store cannot place are counted, not dropped: a step of a run never started, and
// anything handed in after close().
TEST_P(StoreBackend, RowsItCannotPlaceAreCounted) {
    auto store = openStore();
    ASSERT_TRUE(store);
    const RunId run = store->runStarted(startedRun("bench-3", "COM5"));
    // One run was started, so this id was never handed out. The call itself reports nothing; the
    // loss shows up in the summary.
    store->stepFinished(run + 1000, passedStep("stray"));
    store->stepFinished(run, passedStep("kept"));
    const StoreSummary summary = store->close();
    // The start and the step "kept" are the two rows stored. The stray step must not stop the
    // valid one that follows it.
    EXPECT_EQ(summary.stored, 2u);
    EXPECT_EQ(summary.notStored, 1u);
    EXPECT_EQ(storeSummaryLine(summary),
              "results store " + database_->target() + ": 2 rows stored, 1 not stored");
    // A call after close() has to be harmless. Closing again returns the running totals, so
    // notStored goes from 1 for the stray step to 2 with this one.
    store->stepFinished(run, passedStep("late"));
    EXPECT_EQ(store->close().notStored, 2u);
    EXPECT_EQ(database_->count(QStringLiteral("steps")), 1);
}

// A program killed mid-run leaves its run "running"; the next time its station opens the
// store for writing, that run becomes an error that says why. What another station has
// running, and what has ended, are left as they are.
TEST_P(StoreBackend, RunsAProgramLeftRunningAreClosedByItsStationsNextOpen) {
    const RunRow killed = startedRun("bench-9", "COM3");
    const RunRow ended = startedRun("bench-9", "COM4");
    {
        // The block ends the first store before another one opens, as if the program had gone. No
        // station is named in this open.
        auto store = openStore();
        ASSERT_TRUE(store);
        const RunId run = store->runStarted(killed);
        store->stepFinished(run, passedStep("smoke.txt:4  44"));
        const RunId done = store->runStarted(ended);
        store->runEnded(done, endedRun(ended, UnitVerdict::Pass, {0, 0, 0, 0}));
        store->runStarted(startedRun("bench-other", "COM5"));
        // The five rows are three starts, one step and one end.
        EXPECT_EQ(store->close().stored, 5u); // no end for two of them: as a killed program
    }
    const QString runs = QStringLiteral("SELECT station, port, verdict FROM runs ORDER BY id");
    const QString steps = QStringLiteral(
        "SELECT r.port, s.seq, s.name, s.verdict, s.reason FROM steps s"
        " JOIN runs r ON r.id = s.run_id ORDER BY r.id, s.seq");
    TestDatabase& db = *database_;
    EXPECT_EQ(db.rows(runs), (Rows{{"bench-9", "COM3", "running"},
                                   {"bench-9", "COM4", "pass"},
                                   {"bench-other", "COM5", "running"}}));
    // Twice: the second open finds nothing more to close.
    for (int open = 0; open < 2; ++open) {
        StoreOptions options;
        // The station named in the options decides whose runs are closed. The run of bench-other
        // is also "running" and has to survive both opens.
        options.station = "bench-9";
        auto store = openStore(options);
        ASSERT_TRUE(store);
        // The store is closed before the tables are read, so that nothing it does can still be
        // under way during the checks.
        store->close();
        EXPECT_EQ(db.rows(runs), (Rows{{"bench-9", "COM3", "error"},
                                       {"bench-9", "COM4", "pass"},
                                       {"bench-other", "COM5", "running"}}));
        // The reason is kept as an added step numbered 0. Ordinary steps count from 1, so it
        // cannot collide with one and sorts first. The second open must not add another. The COM4
        // and COM5 runs have no steps and so do not appear.
        EXPECT_EQ(db.rows(steps),
                  (Rows{{"COM3", "0", "the run", "error", kProgramEndedBeforeUnit},
                        {"COM3", "1", "smoke.txt:4  44", "pass", ""}}));
    }
}

} // namespace kestrova::test

namespace kestrova::test {

// The tables as the first version of this program made them, with one run of theirs.
void writeVersion1Database(TestDatabase& db, Backend backend) {
    // SQLite fills an INTEGER PRIMARY KEY by itself, while PostgreSQL needs an identity column for
    // that. Both number the first run 1 in an empty table, and the step inserted below relies on
    // it.
    const QString id = backend == Backend::Sqlite
                           ? QStringLiteral("INTEGER PRIMARY KEY")
                           : QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    // The referring columns take the same type as the key they point to, which differs between the
    // two backends.
    const QString ref = backend == Backend::Sqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    // These texts must stay as they are when the schema moves on, or the upgrade would no longer
    // start from version 1. The runs table has neither run_uid nor operator, and its CHECK does
    // not admit 'refused'. The order matters: runs comes before the tables that refer to it, and
    // the rows come last.
    const QStringList statements{
        QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE runs (id %1, station TEXT NOT NULL, port TEXT NOT NULL,"
                       " script TEXT NOT NULL, script_sha256 TEXT NOT NULL, started TEXT NOT NULL,"
                       " ended TEXT, verdict TEXT NOT NULL CHECK (verdict IN ('running', 'pass',"
                       " 'fail', 'error')), passed INTEGER NOT NULL DEFAULT 0, failed INTEGER NOT"
                       " NULL DEFAULT 0, errors INTEGER NOT NULL DEFAULT 0, skipped INTEGER NOT"
                       " NULL DEFAULT 0, identity TEXT NOT NULL DEFAULT '')")
            .arg(id),
        QStringLiteral("CREATE TABLE steps (run_id %1 NOT NULL REFERENCES runs (id), seq INTEGER"
                       " NOT NULL, name TEXT NOT NULL, verdict TEXT NOT NULL CHECK (verdict IN"
                       " ('pass', 'fail', 'error', 'skip')), ms DOUBLE PRECISION NOT NULL,"
                       " expected TEXT NOT NULL, got TEXT NOT NULL, reason TEXT NOT NULL,"
                       " PRIMARY KEY (run_id, seq))")
            .arg(ref),
        QStringLiteral("CREATE TABLE run_identity (run_id %1 NOT NULL REFERENCES runs (id), name"
                       " TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (run_id, name))")
            .arg(ref),
        QStringLiteral("CREATE INDEX run_identity_by_value ON run_identity (name, value, run_id)"),
        QStringLiteral("CREATE INDEX runs_by_started ON runs (started)"),
        QStringLiteral("CREATE INDEX runs_by_station ON runs (station, started)"),
        QStringLiteral("INSERT INTO schema_version (version) VALUES (1)"),
        QStringLiteral("INSERT INTO runs (station, port, script, script_sha256, started, ended,"
                       " verdict, passed) VALUES ('bench-0', 'COM1', 'old.txt', 'ab',"
                       " '2023-01-01T08:00:00.000Z', '2023-01-01T08:00:01.000Z', 'pass', 1)"),
        QStringLiteral("INSERT INTO steps (run_id, seq, name, verdict, ms, expected, got, reason)"
                       " VALUES (1, 1, 'old.txt:1  44', 'pass', 30, '', '', '')"),
    };
    // The statements go one by one because the SQLite driver of Qt runs a single statement per
    // exec. It also lets a failure name its own error.
    for (const QString& statement : statements) {
        QSqlQuery query(db.db());
        ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
    }
    // Each query lived for one turn of the loop, so none is left open on the connection when it is
    // renewed.
    db.reconnect();
}

// A database the first version wrote is brought up to date in place the first time a newer
// program opens it: its runs stay as they were (no run id of their own, no operator), the new
// runs carry both, and opening it again changes nothing more.
TEST_P(StoreBackend, AnOlderDatabaseIsUpgradedInPlace) {
    TestDatabase& db = *database_;
    writeVersion1Database(db, GetParam());
    // The first turn upgrades the old tables and the second opens tables that are already current.
    // The two names tell the new runs apart in the check below.
    for (const char* who : {"Ana", "Ben"}) {
        auto store = openStore();
        ASSERT_TRUE(store);
        RunRow row = startedRun("bench-1", "COM3");
        row.operatorName = who;
        const RunId run = store->runStarted(row);
        store->stepFinished(run, passedStep("smoke.txt:4  44"));
        store->runEnded(run, endedRun(row, UnitVerdict::Pass, {1, 0, 0, 0}));
        // The three rows are the start, the step and the end. What the upgrade itself changes is
        // not counted as stored.
        EXPECT_EQ(store->close().stored, 3u);
    }
    EXPECT_EQ(db.rows(QStringLiteral("SELECT version FROM schema_version")),
              (Rows{{std::to_string(kStoreSchemaVersion)}}));
    // SQLite has no boolean type and gives 1 or 0 for IS NULL, while PostgreSQL gives true or
    // false. The length of a null id is null too. The new ids are 36 characters long, and the old
    // run gets an empty operator.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT station, verdict, operator, run_uid IS NULL,"
                                     " LENGTH(run_uid) FROM runs ORDER BY id")),
              (Rows{{"bench-0", "pass", "", GetParam() == Backend::Sqlite ? "1" : "true", "<null>"},
                    {"bench-1", "pass", "Ana", GetParam() == Backend::Sqlite ? "0" : "false", "36"},
                    {"bench-1", "pass", "Ben", GetParam() == Backend::Sqlite ? "0" : "false", "36"}}));
    // COUNT(DISTINCT) leaves out nulls, so three runs give 2: the new ids differ from each other
    // and the old run has none.
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(DISTINCT run_uid) FROM runs")), "2");
    // The old step must still point to run 1 after the upgrade, and the new runs continue the
    // numbering with 2 and 3.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT run_id, seq, name FROM steps ORDER BY run_id")),
              (Rows{{"1", "1", "old.txt:1  44"}, {"2", "1", "smoke.txt:4  44"},
                    {"3", "1", "smoke.txt:4  44"}}));
}

// A step's measurements are kept beside it, each with its limits and verdict: both bounds,
// one bound, equality, none, and a value no number holds. The step sent again (a commit whose
// answer was lost) changes nothing: neither the step nor a measurement is doubled.
TEST_P(StoreBackend, MeasurementsAreKeptWithTheirStepOnceWhateverIsSentAgain) {
    const TargetParse target = parseStoreTarget(database_->target());
    ASSERT_TRUE(target.target) << target.error;
    // The writer is used directly, without the store around it, because the test has to send the
    // very same rows twice and see the outcome of each write.
    SqlRowWriter writer(*target.target);
    ASSERT_EQ(writer.open(), "");
    RunRow run = startedRun("bench-4", "COM3");
    // No store is there to assign an id, so the test sets one. The step row below names its run by
    // this id and not by a database key.
    run.runUid = "0f0e0d0c-measured";
    StepRow step = passedStep("power.txt:3  60");
    step.verdict = StepVerdict::Fail;
    // The limits are low, high and then whether each bound itself is allowed. Equality is written
    // as two equal bounds, as for "status" with 0 and 0. The verdicts are handed in with the
    // values, so the writer only has to keep them.
    step.measurements = {
        {"supply voltage", 3.312, "V", {3.0, 3.6, true, true}, StepVerdict::Pass},
        {"answer time", 412.0, "ms", {std::nullopt, 300.0, true, false}, StepVerdict::Fail},
        {"status", 0.0, "", {0.0, 0.0}, StepVerdict::Pass},
        {"it's \"noise\"", -1.5e-7, "µA", {}, StepVerdict::Pass},
        {"overflow", std::numeric_limits<double>::infinity(), "mV", {-5.0, std::nullopt, false},
         StepVerdict::Fail},
    };
    const std::vector<StoreRow> rows{RunStartRow{run}, StepDoneRow{run.runUid, 1, step}};
    // The second write repeats rows that are already there. It must report success and again count
    // 2 as stored: a row found in place is as good as one just written.
    for (int time = 0; time < 2; ++time) {
        const SqlRowWriter::Outcome outcome = writer.write(rows);
        EXPECT_EQ(outcome.failure, "");
        EXPECT_EQ(outcome.stored, 2u);
    }
    TestDatabase& db = *database_;
    // The inclusive flags come back as "1" and "0" on both backends, so unlike the IS NULL column
    // of the upgrade test they need no case for each backend.
    const std::string yes = "1";
    // The place counts from 1 in the order of the list. An absent bound is null, yet its flag is
    // kept, as the 1 beside the null low limit of "answer time" shows. Infinity is stored as null
    // with its verdict intact. Five lines after two writes also prove that no measurement was
    // doubled.
    EXPECT_EQ(db.rows(QStringLiteral(
                  "SELECT m.seq, m.place, m.name, m.value, m.unit, m.low, m.high, m.low_inclusive,"
                  " m.high_inclusive, m.verdict FROM measurements m JOIN runs r ON r.id = m.run_id"
                  " WHERE r.run_uid = '0f0e0d0c-measured' ORDER BY m.seq, m.place")),
              (Rows{{"1", "1", "supply voltage", "3.312", "V", "3", "3.6", yes, yes, "pass"},
                    {"1", "2", "answer time", "412", "ms", "<null>", "300", yes, "0", "fail"},
                    {"1", "3", "status", "0", "", "0", "0", yes, yes, "pass"},
                    {"1", "4", "it's \"noise\"", "-1.5e-07", "µA", "<null>", "<null>", yes, yes,
                     "pass"},
                    {"1", "5", "overflow", "<null>", "mV", "-5", "<null>", "0", yes, "fail"}}));
    EXPECT_EQ(db.count(QStringLiteral("steps")), 1);
}

// A store the program of version 2 or 3 made (the same statements it ran, the rows its writer
// wrote: a run, its step, a refused run in version 3) is upgraded in place the first time this
// program opens it: the rows stay as they were, measurements go in their table, and opening
// it again changes nothing more.
TEST_P(StoreBackend, AStoreOfTheVersionsBeforeIsUpgradedWithItsRowsKept) {
    for (const int version : {2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        TestDatabase fresh(GetParam());
        ASSERT_EQ(fresh.skipReason(), "");
        // Each version needs tables of its own, so version 2 works in the extra database and
        // version 3 in the one of the fixture. Sharing one would let the second turn start from
        // tables already upgraded.
        TestDatabase& db = version == 3 ? *database_ : fresh;
        {
            // A QSqlDatabase is a handle, so this copy talks over the same connection as db.
            QSqlDatabase connection = db.db();
            ASSERT_EQ(prepareSchemaOfVersion(connection,
                                             GetParam() == Backend::Sqlite ? StoreKind::Sqlite
                                                                           : StoreKind::Postgres,
                                             version),
                      "");
            // These statements name only columns that both versions have. The identity and the
            // step refer to run 1, so the run must be the first one inserted.
            const QStringList statements{
                QStringLiteral("INSERT INTO runs (run_uid, operator, station, port, script,"
                               " script_sha256, started, ended, verdict, passed, failed, errors,"
                               " skipped, identity) VALUES ('uid-old', 'Cy', 'bench-0', 'COM1',"
                               " 'old.txt', 'ab', '2024-01-01T08:00:00.000Z',"
                               " '2024-01-01T08:00:01.000Z', 'pass', 1, 0, 0, 0, 'serial=S1')"),
                QStringLiteral("INSERT INTO run_identity (run_id, name, value)"
                               " VALUES (1, 'serial', 'S1')"),
                QStringLiteral("INSERT INTO steps (run_id, seq, name, verdict, ms, expected, got,"
                               " reason) VALUES (1, 1, 'old.txt:1  44', 'pass', 30, '', '', '')"),
            };
            for (const QString& statement : statements) {
                QSqlQuery query(connection);
                ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
            }
            // The refused run is added for version 3 alone. It leaves out the counts and the
            // identity, which take their defaults.
            if (version == 3) {
                QSqlQuery query(connection);
                ASSERT_TRUE(query.exec(QStringLiteral(
                    "INSERT INTO runs (run_uid, operator, station, port, script, script_sha256,"
                    " started, ended, verdict) VALUES ('uid-refused', '', 'bench-0', 'COM1',"
                    " 'old.txt', 'ab', '2024-01-01T09:00:00.000Z', '2024-01-01T09:00:00.000Z',"
                    " 'refused')")))
                    << query.lastError().text().toStdString();
            }
            // This checks the starting point. If the tables were already of the current version
            // here, everything below would pass without an upgrade having happened.
            EXPECT_EQ(db.value(QStringLiteral("SELECT version FROM schema_version")),
                      std::to_string(version));
            db.reconnect();
        }
        // The first open upgrades and the second must find nothing left to do. Both store a
        // measured step, so the new table is written right after the upgrade and again later.
        for (int open = 0; open < 2; ++open) {
            StoreOpening opening = openResultsStore(db.target());
            ASSERT_TRUE(opening.store) << opening.error;
            RunRow row = startedRun("bench-1", "COM3");
            const RunId run = opening.store->runStarted(row);
            opening.store->stepFinished(run, measuredStep(1));
            opening.store->runEnded(run, endedRun(row, UnitVerdict::Pass, {1, 0, 0, 0}));
            // The three rows are the start, the step and the end. Measurements travel inside their
            // step and are not counted separately.
            EXPECT_EQ(opening.store->close().stored, 3u);
        }
        EXPECT_EQ(db.rows(QStringLiteral("SELECT version FROM schema_version")),
                  (Rows{{std::to_string(kStoreSchemaVersion)}}));
        Rows runs{{"uid-old", "pass", "Cy", "serial=S1"}};
        if (version == 3) {
            runs.push_back({"uid-refused", "refused", "", ""});
        }
        // The pattern picks the rows inserted by hand and leaves out the two runs just stored. The
        // refused run must keep its verdict through the upgrade.
        EXPECT_EQ(db.rows(QStringLiteral("SELECT run_uid, verdict, operator, identity FROM runs"
                                         " WHERE run_uid LIKE 'uid-%' ORDER BY id")),
                  runs);
        // The join proves that the old step still belongs to its old run after the upgrade, with
        // its time still reading 30.
        EXPECT_EQ(db.rows(QStringLiteral("SELECT r.run_uid, s.seq, s.name, s.ms FROM steps s"
                                         " JOIN runs r ON r.id = s.run_id"
                                         " WHERE r.run_uid = 'uid-old'")),
                  (Rows{{"uid-old", "1", "old.txt:1  44", "30"}}));
        EXPECT_EQ(db.rows(QString::fromLatin1(kMeasuredStepsCheck)),
                  (Rows{{"1", "2", "0"}, {"2", "2", "0"}}));
        // Two opens add two runs to what was there: one old run for version 2 makes 3, and two for
        // version 3 make 4.
        EXPECT_EQ(db.count(QStringLiteral("runs")), version == 3 ? 4 : 3);
    }
}

} // namespace kestrova::test
