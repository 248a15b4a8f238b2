// The store on SQLite files: the shared cases, and what a file can do wrong.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "full_disk.h"
#include "store/results_spool.h"
#include "store/results_store.h"
#include "store/store_schema.h"
#include "store_backend_cases.h"
#include "store_child.h"
#include "store_test_database.h"
#include "store_test_rows.h"

namespace kestrova::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Sqlite, StoreBackend, ::testing::Values(Backend::Sqlite),
                         [](const auto& info) { return backendName(info.param); });

TEST(SqliteStore, ReopeningKeepsTheRowsAndTheVersion) {
    TestDatabase db(Backend::Sqlite);
    for (const char* port : {"COM3", "COM4"}) {
        StoreOpening opening = openResultsStore(db.target());
        ASSERT_TRUE(opening.store) << opening.error;
        const RunId run = opening.store->runStarted(startedRun("bench-1", port));
        opening.store->stepFinished(run, passedStep("smoke.txt:4  44"));
        EXPECT_EQ(opening.store->close().stored, 2u);
    }
    EXPECT_EQ(db.rows(QStringLiteral("SELECT port FROM runs ORDER BY id")),
              (std::vector<std::vector<std::string>>{{"COM3"}, {"COM4"}}));
    EXPECT_EQ(db.rows(QStringLiteral("SELECT version FROM schema_version")),
              (std::vector<std::vector<std::string>>{{std::to_string(kStoreSchemaVersion)}}));
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(DISTINCT run_id) FROM steps")), "2");
}

// Each case prepares the file (or not) and names the reason the open must give; the
// database is never altered by a refused open.
TEST(SqliteStore, AnUnusableFileIsRefusedBeforeAnyRun) {
    struct Case {
        const char* name;
        std::function<std::string(const QTemporaryDir&, TestDatabase&)> prepare; // target
        const char* reason;
    };
    const Case cases[] = {
        {"folder missing",
         [](const QTemporaryDir& dir, TestDatabase&) {
             return dir.filePath(QStringLiteral("no/such/folder/results.db")).toStdString();
         },
         ": cannot open"},
        {"a folder, not a file",
         [](const QTemporaryDir& dir, TestDatabase&) { return dir.path().toStdString(); },
         ": cannot open"},
        {"not a database",
         [](const QTemporaryDir& dir, TestDatabase&) {
             const QString path = dir.filePath(QStringLiteral("notes.txt"));
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write(QByteArray(4096, 'x'));
             return path.toStdString();
         },
         ": the file is not a database"},
        {"a newer version",
         [](const QTemporaryDir&, TestDatabase& db) {
             QSqlQuery(db.db()).exec(
                 QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"));
             QSqlQuery(db.db()).exec(QStringLiteral("INSERT INTO schema_version VALUES (7)"));
             return db.path();
         },
         ": its tables are of version 7, newer than this program knows (4); they are left as "
         "they are"},
        {"a runs table of something else",
         [](const QTemporaryDir&, TestDatabase& db) {
             QSqlQuery(db.db()).exec(QStringLiteral("CREATE TABLE runs (x TEXT)"));
             return db.path();
         },
         ": cannot set up the tables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TestDatabase db(Backend::Sqlite);
        const std::string target = c.prepare(dir, db);
        const auto before =
            db.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
        db.reconnect();

        const StoreOpening opening = openResultsStore(target);
        EXPECT_FALSE(opening.store);
        EXPECT_EQ(opening.error.rfind("results store " + target + ": ", 0), 0u) << opening.error;
        EXPECT_TRUE(contains(opening.error, c.reason)) << opening.error;
        EXPECT_EQ(db.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master "
                                         "ORDER BY name")),
                  before);
    }
}

// The writer waits for the file (another program holds its write lock); the run does not:
// every call returns at once, and the rows arrive once the lock is let go.
TEST(SqliteStore, CallsReturnWhileTheWriterWaitsForTheFile) {
    TestDatabase db(Backend::Sqlite);
    StoreOpening opening = openResultsStore(db.target());
    ASSERT_TRUE(opening.store) << opening.error;
    QSqlQuery lock(db.db());
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

    const RunRow row = startedRun("bench-4", "COM3");
    const RunId run = opening.store->runStarted(row);
    for (int i = 0; i < 200; ++i) {
        opening.store->stepFinished(run, passedStep("step " + std::to_string(i)));
    }
    opening.store->runEnded(run, endedRun(row, UnitVerdict::Pass, {200, 0, 0, 0}));
    EXPECT_EQ(db.count(QStringLiteral("steps")), 0);

    ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
    const StoreSummary summary = opening.store->close();
    EXPECT_EQ(summary.stored, 202u);
    EXPECT_EQ(summary.error, "");
    EXPECT_EQ(db.count(QStringLiteral("steps")), 200);
}

// A disk that fills up mid-run under the database. With the spool on another disk the rows
// wait there and every one is stored once the disk has room again; with the spool on the same
// full disk nothing can keep them: a message says how many are not stored, and stored, not
// stored and spooled add up to every row handed in. The file stays whole either way.
TEST(SqliteStore, AFullDiskLosesNoRowSilently) {
    for (const bool spoolOnTheFullDisk : {false, true}) {
        SCOPED_TRACE(spoolOnTheFullDisk ? "spool on the full disk" : "spool elsewhere");
        FullDisk disk("2m");
        if (!disk.skipReason().empty()) {
            GTEST_SKIP() << disk.skipReason();
        }
        const std::string target = disk.path("results.db");
        FailureMessages failures;
        StoreOptions options = failures.options();
        if (spoolOnTheFullDisk) {
            options.spoolFolder = disk.path("spool");
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(options.spoolFolder)));
            options.exitWait = std::chrono::milliseconds(500);
        }
        StoreOpening opening = openResultsStore(target, options);
        ASSERT_TRUE(opening.store) << opening.error;
        ResultsStore& store = *opening.store;
        const RunRow row = startedRun("bench-5", "COM3");
        const RunId run = store.runStarted(row);
        store.identityCaptured(run, "serial", "SN-9");
        std::uint64_t handedIn = 2;

        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                      QStringLiteral("full_disk_reader"));
        file.setDatabaseName(QString::fromStdString(target));
        ASSERT_TRUE(file.open());
        const auto countOf = [&](const char* sql) {
            QSqlQuery query(file);
            return query.exec(QString::fromLatin1(sql)) && query.next()
                       ? query.value(0).toLongLong()
                       : -1;
        };
        ASSERT_TRUE(waitFor([&] { return countOf("SELECT COUNT(*) FROM run_identity") == 1; }));
        ASSERT_TRUE(disk.fill());

        // Room for all of them once the filler is gone (the disk holds 2 MB).
        constexpr int kSteps = 300;
        const std::string bulk(2000, 'x');
        for (int i = 0; i < kSteps; ++i) {
            StepRow step = passedStep("step " + std::to_string(i));
            step.reason = bulk;
            store.stepFinished(run, step);
            ++handedIn;
        }
        store.runEnded(run, endedRun(row, UnitVerdict::Pass, {kSteps, 0, 0, 0}));
        ++handedIn;
        // The database's failure; with the spool on the same disk, the spool's too.
        const auto said = [&](const std::string& start, const std::string& part) {
            const std::vector<std::string> messages = failures.messages();
            return std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
                return m.rfind(start, 0) == 0 && contains(m, part);
            });
        };
        const std::string prefix = "results store " + target + ": ";
        ASSERT_TRUE(waitFor([&] { return said(prefix + "disk full (", "; rows wait in "); }))
            << testing::PrintToString(failures.messages());
        if (!spoolOnTheFullDisk) {
            EXPECT_TRUE(said(prefix + "disk full (", "; rows wait in the spool "));
            ::unlink(disk.path("filler").c_str());
        } else {
            ASSERT_TRUE(waitFor([&] {
                return said(prefix + "the spool cannot keep rows (", "lost if the program ends");
            })) << testing::PrintToString(failures.messages());
        }
        const StoreSummary summary = store.close();
        EXPECT_EQ(summary.stored + summary.notStored + summary.spooled, handedIn) << summary.error;
        if (!spoolOnTheFullDisk) {
            EXPECT_EQ(summary.stored, handedIn) << summary.error;
            EXPECT_EQ(countOf("SELECT COUNT(*) FROM steps"), kSteps);
            EXPECT_EQ(countOf("SELECT COUNT(*) FROM runs WHERE verdict = 'pass'"), 1);
            ASSERT_TRUE(waitFor([&] { return failures.messages().size() == 2; }));
            EXPECT_TRUE(contains(failures.messages().back(), ": storing again, "))
                << failures.messages().back();
        } else {
            EXPECT_GT(summary.notStored, 0u);
            ::unlink(disk.path("filler").c_str());
            const long long inFile = countOf("SELECT COUNT(*) FROM runs") +
                                     countOf("SELECT COUNT(*) FROM run_identity") +
                                     countOf("SELECT COUNT(*) FROM steps") +
                                     countOf("SELECT COUNT(*) FROM runs WHERE ended IS NOT NULL");
            EXPECT_EQ(inFile, static_cast<long long>(summary.stored));
        }
        QSqlQuery check(file);
        ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
        EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
        check = QSqlQuery();
        file.close();
        file = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("full_disk_reader"));
    }
}

// Every row goes through the spool on its way; a spool on a full disk must not cost a row
// while the database takes them: they go to it straight from memory, and that is said once.
// Once the disk has room the spool keeps rows again, and says so.
TEST(SqliteStore, ASpoolThatCannotKeepRowsLosesNoneWhileTheDatabaseTakesThem) {
    FullDisk disk("1m");
    if (!disk.skipReason().empty()) {
        GTEST_SKIP() << disk.skipReason();
    }
    TestDatabase db(Backend::Sqlite);
    FailureMessages failures;
    StoreOptions options = failures.options();
    options.spoolFolder = disk.path("spool");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(options.spoolFolder)));
    ASSERT_TRUE(disk.fill());
    StoreOpening opening = openResultsStore(db.target(), options);
    ASSERT_TRUE(opening.store) << opening.error;
    ResultsStore& store = *opening.store;
    const RunRow row = startedRun("bench-6", "COM3");
    const RunId run = store.runStarted(row);
    for (int i = 1; i <= 50; ++i) {
        store.stepFinished(run, passedStep("step " + std::to_string(i)));
    }
    ASSERT_TRUE(waitFor([&] { return db.count(QStringLiteral("steps")) == 50; }));
    ASSERT_TRUE(waitFor([&] { return !failures.messages().empty(); }));
    EXPECT_TRUE(contains(failures.messages().front(), ": the spool cannot keep rows ("))
        << failures.messages().front();

    ::unlink(disk.path("filler").c_str());
    // Rows come until the spool has taken some again (it is offered them once a second).
    int steps = 50;
    ASSERT_TRUE(waitFor([&] {
        store.stepFinished(run, passedStep("step " + std::to_string(++steps)));
        QThread::msleep(20);
        return failures.messages().size() >= 2;
    })) << testing::PrintToString(failures.messages());
    EXPECT_TRUE(contains(failures.messages()[1], ": the spool " + options.spoolFolder +
                                                     " keeps rows again"))
        << failures.messages()[1];
    store.runEnded(run, endedRun(row, UnitVerdict::Pass, {static_cast<std::uint64_t>(steps), 0, 0, 0}));
    const StoreSummary summary = store.close();
    EXPECT_EQ(summary.stored, static_cast<std::uint64_t>(steps) + 2) << summary.error;
    EXPECT_EQ(summary.notStored + summary.spooled, 0u);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT r.verdict, COUNT(s.seq), COUNT(DISTINCT s.seq),"
                                     " MAX(s.seq) FROM runs r JOIN steps s ON s.run_id = r.id"
                                     " GROUP BY r.id, r.verdict")),
              (std::vector<std::vector<std::string>>{
                  {"pass", std::to_string(steps), std::to_string(steps), std::to_string(steps)}}));
    EXPECT_EQ(failures.messages().size(), 2u) << testing::PrintToString(failures.messages());
}

// A line of the spool an earlier program left that is damaged (a bad disk block) cannot be
// forwarded: the rows around it are stored, and the one lost is counted and said, never
// passed over in silence.
TEST(SqliteStore, ADamagedLineInTheSpoolIsCountedAndSaid) {
    TestDatabase db(Backend::Sqlite);
    const std::string folder = defaultSpoolFolder();
    const StoreTarget target = *parseStoreTarget(db.target()).target;
    RunRow row = startedRun("bench-11", "COM3");
    row.runUid = "6b1c2d0e-damaged-line";
    std::string error;
    {
        ResultsSpool earlier(folder, spoolKey(target));
        std::vector<StoreRow> rows{RunStartRow{row}};
        for (int seq = 1; seq <= 3; ++seq) {
            rows.push_back(StepDoneRow{row.runUid, seq, passedStep("step " + std::to_string(seq))});
        }
        ASSERT_TRUE(earlier.append(rows, error)) << error;
    }
    const QStringList files = QDir(QString::fromStdString(folder))
                                  .entryList({QString::fromStdString(spoolKey(target)) + "-*.v3.spool"},
                                             QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(QString::fromStdString(folder)).filePath(files.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype second = bytes.indexOf('\n', bytes.indexOf('\n') + 1) + 1; // step 2's line
    ASSERT_GT(second, 0);
    bytes[second + 1] = '#';
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();

    FailureMessages failures;
    StoreOpening opening = openResultsStore(db.target(), failures.options());
    ASSERT_TRUE(opening.store) << opening.error;
    const StoreSummary summary = opening.store->close();
    EXPECT_EQ(summary.stored, 3u);
    EXPECT_EQ(summary.notStored, 1u);
    EXPECT_EQ(summary.spooled, 0u);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT seq FROM steps ORDER BY seq")),
              (std::vector<std::vector<std::string>>{{"1"}, {"3"}}));
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::string> messages = failures.messages();
        return std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
            return contains(m, ": 1 row in the spool ") &&
                   contains(m, " could not be read (damaged) and is not stored");
        });
    })) << testing::PrintToString(failures.messages());
}

// Another program holds the file's write lock for 15 s in the middle of a 600-step run: the
// rows wait in the spool meanwhile, and once the lock is let go every one is stored, once,
// the run completed; one message when they begin to wait, one when they are stored again.
TEST(SqliteStore, ALockHeldLongMidRunLosesNoRow) {
    TestDatabase db(Backend::Sqlite);
    FailureMessages failures;
    StoreOpening opening = openResultsStore(db.target(), failures.options());
    ASSERT_TRUE(opening.store) << opening.error;
    ResultsStore& store = *opening.store;
    const RunRow row = startedRun("bench-7", "COM3");
    const RunId run = store.runStarted(row);
    for (int i = 1; i <= 100; ++i) {
        store.stepFinished(run, passedStep("step " + std::to_string(i)));
    }
    ASSERT_TRUE(waitFor([&] { return db.count(QStringLiteral("steps")) == 100; }));

    QSqlQuery lock(db.db());
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
    const QDeadlineTimer held(15000);
    for (int i = 101; i <= 600; ++i) {
        store.stepFinished(run, passedStep("step " + std::to_string(i)));
    }
    store.runEnded(run, endedRun(row, UnitVerdict::Pass, {600, 0, 0, 0}));
    ASSERT_TRUE(waitFor([&] { return store.state().waiting && store.state().spooled == 501; }));
    // The message comes through the event loop.
    ASSERT_TRUE(waitFor([&] { return !failures.messages().empty(); }));
    EXPECT_EQ(failures.messages().size(), 1u);
    EXPECT_TRUE(contains(failures.messages().front(), ": the database is locked by another "
                                                      "program"))
        << failures.messages().front();
    QThread::msleep(static_cast<unsigned long>(held.remainingTime()));
    ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));

    const StoreSummary summary = store.close();
    EXPECT_EQ(summary.stored, 602u);
    EXPECT_EQ(summary.notStored + summary.spooled, 0u);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT r.verdict, r.passed, COUNT(s.seq),"
                                     " COUNT(DISTINCT s.name), MIN(s.seq), MAX(s.seq)"
                                     " FROM runs r JOIN steps s ON s.run_id = r.id"
                                     " GROUP BY r.id, r.verdict, r.passed")),
              (std::vector<std::vector<std::string>>{{"pass", "600", "600", "600", "1", "600"}}));
    ASSERT_TRUE(waitFor([&] { return failures.messages().size() == 2; }));
    EXPECT_TRUE(contains(failures.messages().back(), ": storing again, 501 rows forwarded"))
        << failures.messages().back();
}

// While the rows wait, the store's state says since when, how many and why; a spool close
// to its bound says a station should take no new unit, and rows beyond it are counted as not
// stored, never dropped in silence.
TEST(SqliteStore, TheStateSaysWhatWaitsAndWhenTheSpoolIsNearlyFull) {
    TestDatabase db(Backend::Sqlite);
    StoreOptions options;
    options.spoolLimitBytes = 4000;
    options.exitWait = std::chrono::milliseconds(200);
    StoreOpening opening = openResultsStore(db.target(), options);
    ASSERT_TRUE(opening.store) << opening.error;
    ResultsStore& store = *opening.store;
    EXPECT_EQ(storeStateText(store.state()), "stored");
    QSqlQuery lock(db.db());
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
    const RunId run = store.runStarted(startedRun("bench-10", "COM3"));
    ASSERT_TRUE(waitFor([&] { return store.state().waiting && store.state().spooled == 1; }));
    StoreState state = store.state();
    EXPECT_FALSE(state.nearlyFull);
    EXPECT_EQ(storeStateText(state), "waiting since " + state.since.substr(11, 8) +
                                         ": 1 row in the spool (" + state.lastError + ")");
    EXPECT_TRUE(contains(state.lastError, "locked")) << state.lastError;

    std::uint64_t handedIn = 1;
    while (!store.state().nearlyFull && handedIn < 100) {
        store.stepFinished(run, passedStep("step " + std::to_string(handedIn)));
        ++handedIn;
        const std::uint64_t expected = handedIn;
        ASSERT_TRUE(waitFor([&] {
            const StoreState now = store.state();
            return now.spooled + now.notStored == expected;
        }));
    }
    EXPECT_TRUE(store.state().nearlyFull);
    for (int i = 0; i < 20; ++i) {
        store.stepFinished(run, passedStep("beyond " + std::to_string(i)));
        ++handedIn;
    }
    const StoreSummary summary = store.close();
    EXPECT_GT(summary.notStored, 0u);
    EXPECT_EQ(summary.stored + summary.notStored + summary.spooled, handedIn);
    EXPECT_TRUE(contains(summary.error, "is full")) << summary.error;
    ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
}

// The program that writes is killed (kill -9) while the file is locked and its rows wait in
// the spool: the next program with that target stores every one of them, and only then
// closes what the kill left unfinished.
TEST(SqliteStore, RowsSpooledBeforeAKillAreStoredByTheNextProgram) {
    TestDatabase db(Backend::Sqlite);
    StoreChildProcess child(db.target(), "StoreChild.WritesIntoALockedFileUntilKilled");
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.says("open")) << child.errors();
    QSqlQuery lock(db.db());
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
    child.go();
    ASSERT_TRUE(child.says("spooled")) << child.errors();
    child.killHard();
    ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));

    ExpectTheNextProgramStoresTheChildsRows(db);
}

// The program the test above kills.
TEST(StoreChild, WritesIntoALockedFileUntilKilled) {
    RunStoreChild();
}

} // namespace
} // namespace kestrova::test
