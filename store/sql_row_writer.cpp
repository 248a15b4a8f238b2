/*
 * Writes batches of store rows into the database over one connection, with statements prepared
 * once. open() connects, has the tables made ready and only then prepares, since the statements
 * name those tables. write() runs a batch as one transaction through writeRow, which sends a start
 * row straight to its insert and finds the run's id by uid for the others. The runs_ cache keeps
 * those ids between rows and must be emptied when the transaction or connection they came from is
 * lost. Qt ties a connection to the thread that opened it, so open() and the later calls belong on
 * one thread.
 */
#include "store/sql_row_writer.h"

#include <QSqlError>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include "store/sql_dialect.h"
#include "store/store_connection.h"
#include "store/store_failure.h"
#include "store/store_schema.h"
#include "store/unfinished_runs.h"

namespace kestrova {
namespace {

// Qt keeps connection names for the whole process, and adding one that exists replaces it, so the
// counter gives each connection its own, ending in _1, then _2.
QString connectionName() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("kestrova_results_store_%1").arg(++counter);
}

QVariant text(const std::string& value) {
    return QString::fromStdString(value);
}

// An empty time is a run still going: NULL, so "ended IS NULL" finds unfinished runs.
QVariant timeOrNull(const std::string& value) {
    return value.empty() ? QVariant(QMetaType::fromType<QString>()) : text(value);
}

QVariant count(std::uint64_t value) {
    // A count of 3000000000 is bound as 2147483647, the largest signed 32-bit value; smaller ones
    // go as they are.
    constexpr std::uint64_t kMax = std::numeric_limits<qint32>::max();
    return static_cast<qlonglong>(value > kMax ? kMax : value);
}

QVariant verdict(UnitVerdict value) {
    return QString::fromLatin1(UnitVerdictWord(value));
}

QVariant verdict(StepVerdict value) {
    return QString::fromLatin1(StepVerdictWord(value));
}

// A number no column holds (not finite, or a bound not given) is NULL.
QVariant number(std::optional<double> value) {
    return value && std::isfinite(*value) ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

} // namespace

SqlRowWriter::SqlRowWriter(StoreTarget target)
    : target_(std::move(target)), connectionName_(connectionName()) {}

SqlRowWriter::~SqlRowWriter() {
    disconnect();
}

void SqlRowWriter::disconnect() {
    // After a failure the connection goes first: a prepared statement freed on a dead
    // connection makes the driver print a warning of its own for each one, and the failure
    // has had its one message already.
    if (!broken_) {
        dropStatements();
    }
    if (db_.isValid()) {
        db_.close();
    }
    // removeDatabase needs the last handle gone, so db_ and the statements let go of the
    // connection first. In the broken case the statements are freed only here, after the close.
    db_ = QSqlDatabase();
    dropStatements();
    QSqlDatabase::removeDatabase(connectionName_);
    runs_.clear();
}

void SqlRowWriter::dropStatements() {
    insertRun_ = QSqlQuery();
    findRun_ = QSqlQuery();
    endRun_ = QSqlQuery();
    setIdentityText_ = QSqlQuery();
    upsertIdentity_ = QSqlQuery();
    insertStep_ = QSqlQuery();
    insertMeasurement_ = QSqlQuery();
}

std::string SqlRowWriter::markUnfinished(const std::string& station,
                                         const std::string& startedBefore) {
    return markUnfinishedRuns(db_, target_.kind, station, startedBefore);
}

std::string SqlRowWriter::open() {
    std::string problem;
    if (!connect(problem)) {
        return problem;
    }
    problem = prepareSchema(db_, target_.kind);
    if (!problem.empty()) {
        return problem;
    }
    if (!prepareStatements()) {
        return failureText(target_.kind, lastError_, "cannot prepare its statements");
    }
    broken_ = false;
    return {};
}

std::string SqlRowWriter::reconnect() {
    // Set first so that disconnect() closes the connection before it frees the statements; the
    // flag stays set unless open() succeeds.
    broken_ = true;
    disconnect();
    connectionName_ = connectionName();
    const std::string problem = open();
    broken_ = !problem.empty();
    return problem;
}

bool SqlRowWriter::connect(std::string& problem) {
    db_ = connectStore(target_, connectionName_, StoreAccess::Write, problem);
    return db_.isValid() && db_.isOpen();
}

bool SqlRowWriter::prepareStatements() {
    struct Statement {
        QSqlQuery& query;
        const char* sql;
    };
    // Rows may be sent again, so each insert names its key: runs, steps and measurements already
    // there are kept, and an identity value is replaced by the later one. The order of the ? marks
    // is the order in which execute() must be given the values.
    const Statement statements[] = {
        {insertRun_,
         "INSERT INTO runs (run_uid, operator, station, port, script, script_sha256, started,"
         " ended, verdict, passed, failed, errors, skipped, identity)"
         " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (run_uid) DO NOTHING"},
        {findRun_, "SELECT id FROM runs WHERE run_uid = ?"},
        {endRun_, "UPDATE runs SET ended = ?, verdict = ?, passed = ?, failed = ?, errors = ?,"
                  " skipped = ?, identity = ? WHERE id = ?"},
        {setIdentityText_, "UPDATE runs SET identity = ? WHERE id = ?"},
        {upsertIdentity_, "INSERT INTO run_identity (run_id, name, value) VALUES (?, ?, ?)"
                          " ON CONFLICT (run_id, name) DO UPDATE SET value = excluded.value"},
        {insertStep_, "INSERT INTO steps (run_id, seq, name, verdict, ms, expected, got, reason)"
                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (run_id, seq) DO NOTHING"},
        {insertMeasurement_,
         "INSERT INTO measurements (run_id, seq, place, name, value, unit, low, high,"
         " low_inclusive, high_inclusive, verdict) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
         " ON CONFLICT (run_id, seq, place) DO NOTHING"},
    };
    for (const Statement& statement : statements) {
        statement.query = QSqlQuery(db_);
        if (!statement.query.prepare(QString::fromLatin1(statement.sql))) {
            lastError_ = statement.query.lastError();
            return false;
        }
    }
    return true;
}

// A run's start row must come before its other rows, in this batch or an earlier one, because a
// row whose run is not in the table is counted as not stored.
SqlRowWriter::Outcome SqlRowWriter::write(const std::vector<StoreRow>& rows) {
    const auto lost = [&](const QSqlError& error) {
        // The ids met in this transaction may be gone with it.
        runs_.clear();
        broken_ = true;
        // A fresh Outcome, so rows counted before the rollback are not reported as stored.
        Outcome outcome;
        outcome.failure = failureText(target_.kind, error, "writing failed");
        return outcome;
    };
    if (!db_.isValid() || !db_.isOpen()) {
        return lost(QSqlError(QStringLiteral("not connected"), {}, QSqlError::ConnectionError));
    }
    QSqlQuery control(db_);
    if (!control.exec(sqlDialect(target_.kind).beginWrite)) {
        return lost(control.lastError());
    }
    Outcome outcome;
    for (const StoreRow& row : rows) {
        bool known = true;
        if (!writeRow(row, known)) {
            const QSqlError error = lastError_;
            // The result is not looked at: on a dead connection the rollback fails as well, and
            // the first error is the one to report.
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
            return lost(error);
        }
        // A row of an unknown run does not stop the batch: a start, its step and a step of an
        // unknown run add 2 to stored and 1 to notStored.
        ++(known ? outcome.stored : outcome.notStored);
    }
    // A COMMIT that fails on a lost connection does not tell whether the rows went in; sent again,
    // they meet the ON CONFLICT clauses and add no second copy.
    if (!control.exec(QStringLiteral("COMMIT"))) {
        const QSqlError error = control.lastError();
        QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        return lost(error);
    }
    broken_ = false;
    return outcome;
}

bool SqlRowWriter::writeRow(const StoreRow& row, bool& known) {
    if (const auto* start = std::get_if<RunStartRow>(&row)) {
        return writeStart(start->row);
    }
    // Start rows have returned above, but the visitor must compile for each alternative, so their
    // type is named too. The explicit return type gives a reference into the row, not a copy.
    const std::string& uid = std::visit(
        [](const auto& r) -> const std::string& {
            using Row = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<Row, RunEndRow> || std::is_same_v<Row, RunStartRow>) {
                return r.row.runUid;
            } else {
                return r.runUid;
            }
        },
        row);
    qlonglong id = 0;
    if (!findRun(uid, id)) {
        return false;
    }
    // Zero means the run is not in the table. That is no database error: returning true keeps the
    // transaction going, and `known` tells write() how to count the row.
    if (id == 0) {
        known = false;
        return true;
    }
    if (const auto* identity = std::get_if<IdentityRow>(&row)) {
        return writeIdentity(id, Captured{identity->name, identity->value},
                             identity->identityText);
    }
    if (const auto* step = std::get_if<StepDoneRow>(&row)) {
        return writeStep(id, step->seq, step->step);
    }
    const RunRow& end = std::get<RunEndRow>(row).row;
    if (!writeEnd(id, end)) {
        return false;
    }
    // The end closes the run, so its id is dropped and finished runs do not pile up in the cache;
    // a late row looks the id up again.
    runs_.erase(uid);
    return true;
}

// Values are bound by position from 0, so the list has to match the statement's ? marks in number
// and order. On failure lastError_ keeps the reason for write() to report.
bool SqlRowWriter::execute(QSqlQuery& query, std::initializer_list<QVariant> values) {
    int at = 0;
    for (const QVariant& value : values) {
        query.bindValue(at++, value);
    }
    if (query.exec()) {
        return true;
    }
    lastError_ = query.lastError();
    return false;
}

bool SqlRowWriter::findRun(const std::string& runUid, qlonglong& id) {
    const auto cached = runs_.find(runUid);
    if (cached != runs_.end()) {
        id = cached->second;
        return true;
    }
    if (!execute(findRun_, {text(runUid)})) {
        return false;
    }
    id = findRun_.next() ? findRun_.value(0).toLongLong() : 0;
    // Ends the read so its cursor does not stay open on the connection; the statement stays
    // prepared for the next uid.
    findRun_.finish();
    // A miss is not cached, since the run's start row may still come.
    if (id != 0) {
        runs_[runUid] = id;
    }
    return true;
}

bool SqlRowWriter::writeStart(const RunRow& row) {
    const StepCounts& counts = row.counts;
    // A run already there (this row sent again) is left as it is: its later rows complete it.
    if (!execute(insertRun_,
                 {text(row.runUid), text(row.operatorName), text(row.station), text(row.port),
                  text(row.script), text(row.scriptSha256), text(row.started),
                  timeOrNull(row.ended), verdict(row.verdict), count(counts.passed),
                  count(counts.failed), count(counts.errors), count(counts.skipped),
                  text(IdentityText(row.identity))})) {
        return false;
    }
    insertRun_.finish();
    // The id is looked up by uid and not taken from the insert, because an insert skipped by ON
    // CONFLICT gives no new id.
    qlonglong id = 0;
    if (!findRun(row.runUid, id)) {
        return false;
    }
    for (const Captured& value : row.identity) {
        if (!execute(upsertIdentity_, {id, text(value.name), text(value.value)})) {
            return false;
        }
    }
    return true;
}

bool SqlRowWriter::writeIdentity(qlonglong id, const Captured& value,
                                 const std::string& identityText) {
    // The identity is held twice, as one row for each name and as a whole text on the run; the
    // shared transaction keeps the two in step.
    return execute(upsertIdentity_, {id, text(value.name), text(value.value)}) &&
           execute(setIdentityText_, {text(identityText), id});
}

// The time is clamped before llround, whose result is unspecified out of range: 12.5 becomes 13,
// -1 becomes 0, and NaN or infinity becomes 0 through the isfinite test.
bool SqlRowWriter::writeStep(qlonglong id, int seq, const StepRow& step) {
    // Whole milliseconds: a tenth of a microsecond of the clock's noise is no one's measure.
    const qlonglong ms =
        std::llround(std::isfinite(step.ms) ? std::clamp(step.ms, 0.0, 9.0e15) : 0.0);
    if (!execute(insertStep_, {id, seq, text(step.name), verdict(step.verdict), ms,
                               text(step.expected), text(step.got), text(step.reason)})) {
        return false;
    }
    // In the step's transaction: a step is never stored without its numbers. A step sent again
    // finds its measurements there by their place, as the step by its number.
    int place = 0;
    // Places count from 1 in list order, so three measurements take 1, 2 and 3 each time the step
    // is sent.
    for (const Measurement& measured : step.measurements) {
        const MeasurementLimits& limits = measured.limits;
        if (!execute(insertMeasurement_,
                     {id, seq, ++place, text(measured.name), number(measured.value),
                      text(measured.unit), number(limits.low), number(limits.high),
                      limits.lowInclusive ? 1 : 0, limits.highInclusive ? 1 : 0,
                      verdict(measured.verdict)})) {
            return false;
        }
    }
    return true;
}

bool SqlRowWriter::writeEnd(qlonglong id, const RunRow& row) {
    for (const Captured& value : row.identity) {
        if (!execute(upsertIdentity_, {id, text(value.name), text(value.value)})) {
            return false;
        }
    }
    const StepCounts& counts = row.counts;
    // Sent again, the update sets the same values, so it needs no conflict clause. The id comes
    // last because its ? is in the WHERE.
    return execute(endRun_, {timeOrNull(row.ended), verdict(row.verdict), count(counts.passed),
                             count(counts.failed), count(counts.errors), count(counts.skipped),
                             text(IdentityText(row.identity)), id});
}

} // namespace kestrova
