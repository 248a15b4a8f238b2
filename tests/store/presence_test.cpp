// A station's presence in an SQLite store: the latest word replaces the one before, whole;
// the tables come beside the results' tables without touching their version; a word the
// store cannot take is dropped and the next one is written once it can.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <string>

#include "store/presence_writer.h"
#include "store/results_store.h"
#include "store/shift_reader.h"
#include "store/store_schema.h"

namespace kestrova {
namespace {

// Posts presence words through a PresenceWriter and reads them back through a ShiftReader, both on
// a SQLite file in a temporary folder. The tests poll the writer's written() count or its
// problem() text after posting, because a word need not be stored when post() returns. This helper
// does that polling every 10 ms and gives up with false after 30 s. It tests the condition before
// the deadline, so a result that arrives during the last pause still counts.
bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

// Every word names the same station, so a later one must replace the earlier; only the time and
// the number of fixtures differ. Ports count from COM3, so 3 fixtures give COM3, COM4 and COM5.
// The quote, SQL and markup in the texts must come back unchanged.
StationPresence word(const std::string& heard, int fixtures) {
    StationPresence presence;
    presence.station = "ST-1";
    presence.host = "pc-7";
    presence.version = "1.2.3";
    presence.script = "line.txt";
    presence.scriptSha256 = "ab";
    presence.operatorName = "O'Brien; DROP TABLE runs";
    presence.started = "2026-12-18T06:00:00.000Z";
    presence.heard = heard;
    presence.heartbeatSeconds = 2;
    for (int k = 0; k < fixtures; ++k) {
        FixturePresence fixture;
        fixture.port = "COM" + std::to_string(k + 3);
        fixture.state = "testing";
        fixture.unitNumber = 7;
        fixture.unit = "<b>KT1</b>";
        fixture.step = 2;
        fixture.steps = 5;
        fixture.since = heard;
        presence.fixtures.push_back(fixture);
    }
    return presence;
}

// Failures are recorded without ASSERT, which cannot be used in a function that returns a value.
// An empty list can therefore also follow a failed read, but the test is then already marked as
// failed.
std::vector<StationPresence> readPresence(const StoreTarget& target) {
    ShiftReaderOpening opening = ShiftReader::open(target);
    if (!opening.reader) {
        ADD_FAILURE() << opening.error;
        return {};
    }
    Reading<std::vector<StationPresence>> reading = opening.reader->presence();
    EXPECT_TRUE(reading.value) << reading.error;
    return reading.value.value_or(std::vector<StationPresence>{});
}

TEST(StationPresenceStore, TheLatestWordReplacesTheOneBeforeWholeAndLeavesTheVersion) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("line.db").toStdString();
    const StoreTarget target = *parseStoreTarget(path).target;
    {
        StoreOpening opening = openResultsStore(path); // the results' tables, version 3
        ASSERT_TRUE(opening.store) << opening.error;
        opening.store->close();
    }
    EXPECT_TRUE(readPresence(target).empty()); // no station spoke yet: none, no error
    {
        PresenceWriter writer(target);
        writer.post(word("2026-12-18T06:00:01.000Z", 3));
        // The first word must be stored before the second is posted, or there might be nothing to
        // replace.
        ASSERT_TRUE(waitUntil([&] { return writer.written() == 1; })) << writer.problem();
        writer.post(word("2026-12-18T06:00:03.000Z", 2));
        ASSERT_TRUE(waitUntil([&] { return writer.written() == 2; })) << writer.problem();
    }
    const std::vector<StationPresence> stations = readPresence(target);
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0].heard, "2026-12-18T06:00:03.000Z");
    EXPECT_EQ(stations[0].operatorName, "O'Brien; DROP TABLE runs");
    // The first word had three fixtures and the second two, so a third here would be COM5 left
    // over from the replaced word.
    ASSERT_EQ(stations[0].fixtures.size(), 2u);
    EXPECT_EQ(stations[0].fixtures[1].port, "COM4");
    EXPECT_EQ(stations[0].fixtures[1].unit, "<b>KT1</b>");
    EXPECT_EQ(stations[0].fixtures[1].steps, 5u);
    // The results' tables and their version as they were: a results store opens as before.
    StoreOpening again = openResultsStore(path);
    EXPECT_TRUE(again.store) << again.error;
    if (again.store) {
        again.store->close();
    }
    {
        // The inner scope destroys the query and the connection object before removeDatabase,
        // which Qt requires to release a named connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "presence_version");
        db.setDatabaseName(dir.filePath("line.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("SELECT MAX(version) FROM schema_version") && query.next());
        EXPECT_EQ(query.value(0).toInt(), kStoreSchemaVersion);
    }
    QSqlDatabase::removeDatabase("presence_version");
}

TEST(StationPresenceStore, AWordTheStoreCannotTakeIsDroppedAndTheNextIsWritten) {
    QTemporaryDir dir;
    // Only the path is made here: SQLite can create a database file but not its missing folder.
    const QString folder = dir.filePath("away");
    const StoreTarget target = *parseStoreTarget((folder + "/line.db").toStdString()).target;
    PresenceWriter writer(target);
    writer.post(word("2026-12-18T06:00:01.000Z", 1)); // its folder is not there
    // The failure must be seen before the folder is created, otherwise the first word could still
    // be written and counted in place of the second.
    ASSERT_TRUE(waitUntil([&] { return !writer.problem().empty(); }));
    EXPECT_EQ(writer.written(), 0u);
    ASSERT_TRUE(QDir().mkpath(folder));
    writer.post(word("2026-12-18T06:00:05.000Z", 1));
    ASSERT_TRUE(waitUntil([&] { return writer.written() == 1; })) << writer.problem();
    const std::vector<StationPresence> stations = readPresence(target);
    ASSERT_EQ(stations.size(), 1u);
    // The count alone does not tell which word was stored; the later time shows it was the second.
    EXPECT_EQ(stations[0].heard, "2026-12-18T06:00:05.000Z");
}

} // namespace
} // namespace kestrova
