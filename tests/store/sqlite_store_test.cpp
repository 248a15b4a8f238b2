// The store on SQLite files: the shared cases, and what a file can do wrong.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <string>

#include "full_disk.h"
#include "store/results_store.h"
#include "store/store_schema.h"
#include "store_backend_cases.h"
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
         ": its tables are of version 7, newer than this program knows (1); they are left as "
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

// A disk that fills up mid-run: one message naming the file and the reason, the calls go on,
// and stored plus not stored is every row handed in; what was stored is in the file.
TEST(SqliteStore, AFullDiskGivesOneMessageAndCountsTheRowsNotStored) {
    FullDisk disk("2m");
    if (!disk.skipReason().empty()) {
        GTEST_SKIP() << disk.skipReason();
    }
    const std::string target = disk.path("results.db");
    FailureMessages failures;
    StoreOpening opening = openResultsStore(target, failures.options());
    ASSERT_TRUE(opening.store) << opening.error;
    ResultsStore& store = *opening.store;
    const RunRow row = startedRun("bench-5", "COM3");
    const RunId run = store.runStarted(row);
    store.identityCaptured(run, "serial", "SN-9");
    std::uint64_t handedIn = 2;

    QSqlDatabase file =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("full_disk_reader"));
    file.setDatabaseName(QString::fromStdString(target));
    ASSERT_TRUE(file.open());
    const auto countOf = [&](const char* sql) {
        QSqlQuery query(file);
        return query.exec(QString::fromLatin1(sql)) && query.next() ? query.value(0).toLongLong()
                                                                    : -1;
    };
    ASSERT_TRUE(waitFor([&] { return countOf("SELECT COUNT(*) FROM run_identity") == 1; }));
    ASSERT_TRUE(disk.fill());

    const std::string bulk(4000, 'x');
    for (int i = 0; i < 1000; ++i) {
        StepRow step = passedStep("step " + std::to_string(i));
        step.reason = bulk;
        store.stepFinished(run, step);
        ++handedIn;
    }
    store.runEnded(run, endedRun(row, UnitVerdict::Pass, {1000, 0, 0, 0}));
    ++handedIn;
    ASSERT_TRUE(waitFor([&] { return !failures.messages().empty(); }));

    const StoreSummary summary = store.close();
    EXPECT_GT(summary.notStored, 0u);
    EXPECT_EQ(summary.stored + summary.notStored, handedIn);
    ASSERT_EQ(failures.messages().size(), 1u);
    const std::string& message = failures.messages().front();
    EXPECT_EQ(message, summary.error);
    EXPECT_EQ(message.rfind("results store " + target + ": disk full (", 0), 0u) << message;
    EXPECT_TRUE(contains(message, " not stored, and no more rows will be")) << message;

    // Room again: the file is whole and holds exactly the rows counted as stored.
    ::unlink(disk.path("filler").c_str());
    const long long inFile = countOf("SELECT COUNT(*) FROM runs") +
                             countOf("SELECT COUNT(*) FROM run_identity") +
                             countOf("SELECT COUNT(*) FROM steps") +
                             countOf("SELECT COUNT(*) FROM runs WHERE ended IS NOT NULL");
    EXPECT_EQ(inFile, static_cast<long long>(summary.stored));
    QSqlQuery check(file);
    ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
    check = QSqlQuery();
    file.close();
    file = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("full_disk_reader"));
}

} // namespace
} // namespace kestrova::test
