// An SQLite file locked by another program for a whole minute in the middle of a long run.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <chrono>

#include "outage_run.h"
#include "store_test_database.h"

namespace kestrova::test {
namespace {

// Another connection holds the write lock (BEGIN IMMEDIATE) for 60 s while the run goes on.
TEST(SqliteOutage, AWriteLockHeldAMinuteMidRunLosesNoRow) {
    TestDatabase db(Backend::Sqlite);
    QSqlQuery lock(db.db());
    runThroughOutage(
        db, [&] { ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE"))); },
        [&] { ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT"))); }, std::chrono::seconds(60));
}

} // namespace
} // namespace kestrova::test
