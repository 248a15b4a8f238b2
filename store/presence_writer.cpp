/*
 * Writes a station's presence to the store on a thread of its own, so the caller of post() does
 * not wait for the database. post() puts the word in a single slot and wakes the thread, which
 * takes it out, opens or reuses its connection, makes sure of the tables and writes. The slot, the
 * ending flags and the last problem live in Shared, held jointly by owner and thread, so the
 * thread can outlast the PresenceWriter. The connection is opened, used and removed on that thread
 * alone, as Qt requires.
 */
#include "store/presence_writer.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "store/presence_tables.h"
#include "store/sql_dialect.h"
#include "store/store_connection.h"
#include "store/store_failure.h"

namespace kestrova {

// `target` is set before the thread starts and only read afterwards, and `written` is atomic; the
// other data is touched only under `mutex`.
struct PresenceWriter::Shared {
    StoreTarget target;
    std::mutex mutex;
    std::condition_variable wake;
    // One slot, not a queue: three posts during a slow write leave only the third to be written.
    std::optional<StationPresence> next;
    bool ending = false;
    bool ended = false;
    std::condition_variable endedSignal;
    std::string problem;
    std::atomic<unsigned long long> written{0};
};

namespace {

// Qt's connection names are shared by the whole process, so two writers need different ones.
std::atomic<unsigned long long> connectionNumber{0};

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// The station's row and its fixtures' rows, in one transaction: a reader sees the station
// whole, as it was at one word.
bool writePresence(QSqlDatabase& db, StoreKind kind, const StationPresence& presence,
                   std::string& problem) {
    QSqlQuery query(db);
    const auto failed = [&](std::string_view what) {
        problem = failureText(kind, query.lastError(), what);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    if (!query.exec(sqlDialect(kind).beginWrite)) {
        return failed("cannot write");
    }
    query.prepare(QStringLiteral(
        "INSERT INTO station_presence (station, host, version, script, script_sha256, operator,"
        " started, heard, heartbeat_s) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (station) DO UPDATE SET host = excluded.host, version = excluded.version,"
        " script = excluded.script, script_sha256 = excluded.script_sha256,"
        " operator = excluded.operator, started = excluded.started, heard = excluded.heard,"
        " heartbeat_s = excluded.heartbeat_s"));
    for (const std::string* value :
         {&presence.station, &presence.host, &presence.version, &presence.script,
          &presence.scriptSha256, &presence.operatorName, &presence.started, &presence.heard}) {
        query.addBindValue(text(*value));
    }
    query.addBindValue(presence.heartbeatSeconds);
    if (!query.exec()) {
        return failed("cannot write");
    }
    // Ports the station no longer reports must vanish; an upsert alone would leave their old rows
    // behind.
    query.prepare(QStringLiteral("DELETE FROM fixture_presence WHERE station = ?"));
    query.addBindValue(text(presence.station));
    if (!query.exec()) {
        return failed("cannot write");
    }
    // Counts the list's entries from 1 to keep their order for readers. When a port is listed
    // twice the first entry stands and the second is skipped, but its number is used up: ports A,
    // A, B give seq 1 and 3.
    int seq = 0;
    for (const FixturePresence& fixture : presence.fixtures) {
        query.prepare(QStringLiteral(
            "INSERT INTO fixture_presence (station, port, seq, state, unit_number, unit, step,"
            " steps, last_verdict, last_unit, last_reason, note, since)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
            " ON CONFLICT (station, port) DO NOTHING"));
        query.addBindValue(text(presence.station));
        query.addBindValue(text(fixture.port));
        query.addBindValue(++seq);
        query.addBindValue(text(fixture.state));
        query.addBindValue(static_cast<qlonglong>(fixture.unitNumber));
        query.addBindValue(text(fixture.unit));
        query.addBindValue(static_cast<qlonglong>(fixture.step));
        query.addBindValue(static_cast<qlonglong>(fixture.steps));
        query.addBindValue(text(fixture.lastVerdict));
        query.addBindValue(text(fixture.lastUnit));
        query.addBindValue(text(fixture.lastReason));
        query.addBindValue(text(fixture.note));
        query.addBindValue(text(fixture.since));
        if (!query.exec()) {
            return failed("cannot write");
        }
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        return failed("cannot write");
    }
    return true;
}

void writerLoop(const std::shared_ptr<PresenceWriter::Shared>& shared) {
    const QString name =
        QStringLiteral("kestrova-presence-%1").arg(connectionNumber.fetch_add(1));
    {
        // The handle lives in this inner block so that it is gone before the removeDatabase after
        // it; Qt warns when a connection is removed while a handle still refers to it.
        QSqlDatabase db;
        bool ready = false;
        for (;;) {
            StationPresence presence;
            {
                // The lock covers only the hand-over; held during the write, it would make post()
                // wait for the database.
                std::unique_lock<std::mutex> lock(shared->mutex);
                shared->wake.wait(lock, [&] { return shared->ending || shared->next; });
                // The last word (a station that stops) is still written.
                if (!shared->next) {
                    break;
                }
                presence = std::move(*shared->next);
                // A moved-from optional still counts as holding a value, so without the reset the
                // loop would go on writing a hollow word.
                shared->next.reset();
            }
            std::string problem;
            if (!db.isValid() || !db.isOpen()) {
                db = QSqlDatabase();
                if (QSqlDatabase::contains(name)) {
                    QSqlDatabase::removeDatabase(name);
                }
                db = connectStore(shared->target, name, StoreAccess::Write, problem);
                ready = false;
            }
            // The tables are checked once per connection; `ready` falls back to false whenever the
            // connection is replaced.
            if (db.isValid() && db.isOpen() && !ready) {
                problem = preparePresenceTables(db, shared->target.kind);
                ready = problem.empty();
            }
            if (ready && writePresence(db, shared->target.kind, presence, problem)) {
                shared->written.fetch_add(1);
            } else if (db.isValid()) {
                // Dropped: the next word opens a fresh connection and says it again.
                db.close();
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                ready = false;
            }
            std::lock_guard<std::mutex> lock(shared->mutex);
            // After a good write `problem` is empty, so this also clears an earlier complaint.
            shared->problem = problem;
        }
        if (db.isValid()) {
            db.close();
        }
    }
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::removeDatabase(name);
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->ended = true;
    shared->endedSignal.notify_all();
}

} // namespace

PresenceWriter::PresenceWriter(StoreTarget target) : shared_(std::make_shared<Shared>()) {
    shared_->target = std::move(target);
    // Detached, since joining in the destructor would wait for as long as a hung server does.
    std::thread([shared = shared_] { writerLoop(shared); }).detach();
}

PresenceWriter::~PresenceWriter() {
    // wait_for releases this mutex while it waits, which the thread needs in order to take the
    // last word and set `ended`.
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->ending = true;
    shared_->wake.notify_all();
    // A write under way ends quickly; one held by a hung server keeps only its own thread.
    shared_->endedSignal.wait_for(lock, std::chrono::seconds(1), [&] { return shared_->ended; });
}

void PresenceWriter::post(StationPresence presence) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->next = std::move(presence);
    shared_->wake.notify_all();
}

std::string PresenceWriter::problem() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->problem;
}

unsigned long long PresenceWriter::written() const {
    return shared_->written.load();
}

} // namespace kestrova
