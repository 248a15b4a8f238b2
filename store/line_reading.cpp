// The line's readings beside a shift's figures: the stations' presence and the unit records
// the factory's systems page through. Part of ShiftReader (store/shift_reader.h).
#include "store/shift_reader.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <limits>
#include <map>
#include <optional>

#include "store/presence_tables.h"
#include "store/sql_columns.h"
#include "store/store_failure.h"
#include "verdict/measurement.h"
#include "verdict/step_verdict.h"
#include "verdict/unit_verdict.h"

namespace kestrova {
namespace {

// presence() reads these columns by position, so a column added or moved here shifts the indexes
// it uses.
constexpr const char* kStations =
    "SELECT station, host, version, script, script_sha256, operator, started, heard, heartbeat_s"
    " FROM station_presence ORDER BY station";
// Within a station the rows follow seq, which the writer numbers from 1 in the order of the
// station's own list. Sorted by port as text, "10" would come before "2".
constexpr const char* kFixtures =
    "SELECT station, port, state, unit_number, unit, step, steps, last_verdict, last_unit,"
    " last_reason, note, since FROM fixture_presence ORDER BY station, seq";
// After the cursor's run, in the order of the runs' starts (the index runs_by_started).
constexpr const char* kRecords =
    "SELECT r.id, r.run_uid, r.station, r.port, r.operator, r.script, r.script_sha256,"
    " r.started, r.ended, r.verdict, r.passed, r.failed, r.errors, r.skipped"
    " FROM runs r WHERE r.started >= ? AND r.verdict <> ?"
    " AND (r.started > ? OR (r.started = ? AND r.id > ?))"
    " ORDER BY r.started, r.id LIMIT ?";

// "?, ?, ?" for `count` values.
QString marks(std::size_t count) {
    QStringList all;
    for (std::size_t k = 0; k < count; ++k) {
        all << QStringLiteral("?");
    }
    return all.join(QStringLiteral(", "));
}

} // namespace

// Reads the stations, then their fixtures, in two statements and joins them in memory by station
// name, so a station without fixtures is still listed. On failure only `error` is filled; no
// partial list is handed over.
Reading<std::vector<StationPresence>> ShiftReader::presence() {
    Reading<std::vector<StationPresence>> reading;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // hasPresenceTables answers false both when the tables are missing and when its own query
    // fails. The plain SELECT tells the two apart: if it fails too, the caller gets an error;
    // otherwise the store simply has no presence yet and the reading is an empty list.
    if (!hasPresenceTables(db, target_.kind)) {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT 1"))) {
            reading.error = failure(failureText(target_.kind, probe.lastError(), "cannot read"));
            return reading;
        }
        reading.value.emplace();
        return reading;
    }
    std::vector<StationPresence> stations;
    std::map<std::string, std::size_t> byName;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(kStations))) {
        reading.error = failure(failureText(target_.kind, query.lastError(), "cannot read"));
        return reading;
    }
    while (query.next()) {
        StationPresence station;
        station.station = textAt(query, 0);
        station.host = textAt(query, 1);
        station.version = textAt(query, 2);
        station.script = textAt(query, 3);
        station.scriptSha256 = textAt(query, 4);
        station.operatorName = textAt(query, 5);
        station.started = textAt(query, 6);
        station.heard = textAt(query, 7);
        station.heartbeatSeconds = query.value(8).toInt();
        // The index is noted before the station is moved away, since its name is the key. An index
        // stays valid while the vector grows, where a pointer into it would not.
        byName[station.station] = stations.size();
        stations.push_back(std::move(station));
    }
    if (!query.exec(QString::fromLatin1(kFixtures))) {
        reading.error = failure(failureText(target_.kind, query.lastError(), "cannot read"));
        return reading;
    }
    while (query.next()) {
        const auto owner = byName.find(textAt(query, 0));
        if (owner == byName.end()) {
            continue; // written between the two statements; the next reading has it whole
        }
        FixturePresence fixture;
        fixture.port = textAt(query, 1);
        fixture.state = textAt(query, 2);
        fixture.unitNumber = countAt(query, 3);
        fixture.unit = textAt(query, 4);
        fixture.step = countAt(query, 5);
        fixture.steps = countAt(query, 6);
        fixture.lastVerdict = textAt(query, 7);
        fixture.lastUnit = textAt(query, 8);
        fixture.lastReason = textAt(query, 9);
        fixture.note = textAt(query, 10);
        fixture.since = textAt(query, 11);
        stations[owner->second].fixtures.push_back(std::move(fixture));
    }
    reading.value = std::move(stations);
    return reading;
}

// The cursor is a start time and an id rather than a row offset, so runs added later do not shift
// the next page. One statement picks the page's runs and three more fill in their captures,
// failing step and measurements; `byId` leads each of those rows back to its record.
Reading<UnitRecords> ShiftReader::unitRecords(const UnitRecordsQuery& asked) {
    Reading<UnitRecords> reading;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    const auto failed = [&](const QSqlQuery& query) {
        reading.error = failure(failureText(target_.kind, query.lastError(), "cannot read"));
        return reading;
    };
    UnitRecords page;
    std::map<std::uint64_t, std::size_t> byId;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QString::fromLatin1(kRecords));
    // Without a cursor `after` equals `since` and the id is 0, so a run with id 1 that starts
    // exactly at `since` still passes the tie-break. With a cursor at time T and id 7, runs at T
    // from id 8 on come next, then those that start later. `since` stays bound too, so a cursor
    // before it brings back nothing earlier.
    const QString from = QString::fromStdString(asked.since);
    const QString after =
        QString::fromStdString(asked.cursorStarted.empty() ? asked.since : asked.cursorStarted);
    query.addBindValue(from);
    query.addBindValue(QString::fromLatin1(UnitVerdictWord(UnitVerdict::Running)));
    query.addBindValue(after);
    query.addBindValue(after);
    query.addBindValue(static_cast<qlonglong>(asked.cursorStarted.empty() ? 0 : asked.cursorId));
    // One more than asked tells whether another page follows.
    query.addBindValue(static_cast<qlonglong>(asked.limit + 1));
    if (!query.exec()) {
        return failed(query);
    }
    while (query.next()) {
        // With a limit of 100 up to 101 rows come back: the 101st only sets `more` and is not
        // added, so the next page starts with it.
        if (page.records.size() == asked.limit) {
            page.more = true;
            break;
        }
        UnitRecord record;
        record.id = countAt(query, 0);
        record.runUid = textAt(query, 1);
        record.station = textAt(query, 2);
        record.port = textAt(query, 3);
        record.operatorName = textAt(query, 4);
        record.script = textAt(query, 5);
        record.scriptSha256 = textAt(query, 6);
        record.started = textAt(query, 7);
        record.ended = textAt(query, 8);
        record.verdict = textAt(query, 9);
        record.passed = countAt(query, 10);
        record.failed = countAt(query, 11);
        record.errors = countAt(query, 12);
        record.skipped = countAt(query, 13);
        byId[record.id] = page.records.size();
        page.records.push_back(std::move(record));
    }
    // The loop may have stopped with a result still open; closing it frees the same query object
    // for the statements below.
    query.finish();
    // An empty page would give "IN ()", which PostgreSQL rejects as a syntax error, so it is
    // returned before the detail statements are built.
    if (page.records.empty()) {
        reading.value = std::move(page);
        return reading;
    }
    // Each record's captures, then its failing steps: one statement each for the page.
    const auto eachRow = [&](const QString& head, const QString& tail,
                             const std::function<void(UnitRecord&)>& take) {
        // Three records give "IN (?, ?, ?)". The callbacks read their columns from this same
        // `query`, so every head must select run_id first, and `take` must not run a statement on
        // it.
        query.prepare(head + marks(page.records.size()) + tail);
        for (const UnitRecord& record : page.records) {
            query.addBindValue(static_cast<qlonglong>(record.id));
        }
        if (!query.exec()) {
            return false;
        }
        while (query.next()) {
            const auto at = byId.find(countAt(query, 0));
            if (at != byId.end()) {
                take(page.records[at->second]);
            }
        }
        return true;
    };
    // The chain stops at the first statement that fails, so `query` still holds that statement's
    // error when failed() reads it.
    const bool read =
        eachRow(QStringLiteral("SELECT run_id, name, value FROM run_identity WHERE run_id IN ("),
                QStringLiteral(") ORDER BY run_id, name"),
                [&](UnitRecord& record) {
                    const std::string name = textAt(query, 1);
                    const std::string value = textAt(query, 2);
                    if (name == asked.unitKey) {
                        record.unit = value;
                    }
                    record.identity.emplace_back(name, value);
                }) &&
        eachRow(QStringLiteral("SELECT run_id, name, verdict, reason FROM steps WHERE run_id IN ("),
                QStringLiteral(") AND verdict IN ('%1', '%2') ORDER BY run_id, seq")
                    .arg(QLatin1String(StepVerdictWord(StepVerdict::Fail)),
                         QLatin1String(StepVerdictWord(StepVerdict::Error))),
                [&](UnitRecord& record) {
                    // Rows arrive in step order, and the record's failingVerdict holds the choice
                    // so far, empty before the first row. StepNamesFault weighs the two and
                    // decides whether this step takes its place; name, verdict and reason change
                    // together, so they describe one step.
                    const std::optional<StepVerdict> verdict =
                        StepVerdictFromWord(textAt(query, 2).c_str());
                    if (verdict && StepNamesFault(StepVerdictFromWord(record.failingVerdict), *verdict)) {
                        record.failingStep = textAt(query, 1);
                        record.failingVerdict = StepVerdictWord(*verdict);
                        record.reason = textAt(query, 3);
                    }
                }) &&
        eachRow(QStringLiteral("SELECT run_id, name, value, unit, low, high, low_inclusive,"
                               " high_inclusive, verdict FROM measurements WHERE run_id IN ("),
                QStringLiteral(") ORDER BY run_id, seq, place"), [&](UnitRecord& record) {
                    Measurement measured;
                    measured.name = textAt(query, 1);
                    measured.value = numberAt(query, 2).value_or(
                        std::numeric_limits<double>::quiet_NaN());
                    measured.unit = textAt(query, 3);
                    // A limit the store does not give stays unset; read as 0 it would be a real
                    // limit.
                    measured.limits.low = numberAt(query, 4);
                    measured.limits.high = numberAt(query, 5);
                    measured.limits.lowInclusive = query.value(6).toInt() != 0;
                    measured.limits.highInclusive = query.value(7).toInt() != 0;
                    // A word that names no verdict reads as Error, so it cannot pass for a good
                    // measurement.
                    measured.verdict = StepVerdictFromWord(textAt(query, 8).c_str())
                                           .value_or(StepVerdict::Error);
                    record.measurements.push_back(std::move(measured));
                });
    if (!read) {
        return failed(query);
    }
    // Handed over only once all the statements have succeeded, so the caller does not take a page
    // without its captures or measurements for a complete one.
    reading.value = std::move(page);
    return reading;
}

} // namespace kestrova
