#include "store/sql_row_writer.h"

#include <QSqlError>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "store/sql_dialect.h"
#include "store/store_connection.h"
#include "store/store_failure.h"
#include "store/store_schema.h"
#include "store/unfinished_runs.h"

namespace kestrova {
namespace {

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
    constexpr std::uint64_t kMax = std::numeric_limits<qint32>::max();
    return static_cast<qlonglong>(value > kMax ? kMax : value);
}

QVariant verdict(UnitVerdict value) {
    return QString::fromLatin1(UnitVerdictWord(value));
}

QVariant verdict(StepVerdict value) {
    return QString::fromLatin1(StepVerdictWord(value));
}

} // namespace

SqlRowWriter::SqlRowWriter(StoreTarget target)
    : target_(std::move(target)), connectionName_(connectionName()) {}

SqlRowWriter::~SqlRowWriter() {
    // After a failure the connection goes first: a prepared statement freed on a dead
    // connection makes the driver print a warning of its own for each one, and the failure
    // has had its one message already.
    if (!broken_) {
        dropStatements();
    }
    if (db_.isValid()) {
        db_.close();
    }
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    dropStatements();
}

void SqlRowWriter::dropStatements() {
    insertRun_ = QSqlQuery();
    endRun_ = QSqlQuery();
    setIdentityText_ = QSqlQuery();
    upsertIdentity_ = QSqlQuery();
    insertStep_ = QSqlQuery();
}

std::string SqlRowWriter::open(const std::string& station) {
    std::string problem;
    if (!connect(problem)) {
        return problem;
    }
    problem = prepareSchema(db_, target_.kind);
    if (!problem.empty()) {
        return problem;
    }
    if (!station.empty()) {
        problem = markUnfinishedRuns(db_, target_.kind, station);
        if (!problem.empty()) {
            return problem;
        }
    }
    if (!prepareStatements()) {
        return failureText(target_.kind, lastError_, "cannot prepare its statements");
    }
    return {};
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
    const Statement statements[] = {
        {insertRun_,
         "INSERT INTO runs (station, port, script, script_sha256, started, ended, verdict,"
         " passed, failed, errors, skipped, identity)"
         " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"},
        {endRun_, "UPDATE runs SET ended = ?, verdict = ?, passed = ?, failed = ?, errors = ?,"
                  " skipped = ?, identity = ? WHERE id = ?"},
        {setIdentityText_, "UPDATE runs SET identity = ? WHERE id = ?"},
        {upsertIdentity_, "INSERT INTO run_identity (run_id, name, value) VALUES (?, ?, ?)"
                          " ON CONFLICT (run_id, name) DO UPDATE SET value = excluded.value"},
        {insertStep_, "INSERT INTO steps (run_id, seq, name, verdict, ms, expected, got, reason)"
                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"},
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

SqlRowWriter::Outcome SqlRowWriter::write(const std::vector<StoreRow>& rows) {
    QSqlQuery control(db_);
    // Nothing of the batch is stored, and the writer stops: the runs it knows may have lost
    // rows.
    const auto lost = [&](const QSqlError& error, bool inTransaction) {
        if (inTransaction) {
            control.exec(QStringLiteral("ROLLBACK"));
        }
        broken_ = true;
        Outcome outcome;
        outcome.notStored = rows.size();
        outcome.failure = failureText(target_.kind, error, "writing failed");
        return outcome;
    };
    if (broken_) {
        return lost(QSqlError(), false);
    }
    if (!control.exec(sqlDialect(target_.kind).beginWrite)) {
        return lost(control.lastError(), false);
    }
    Outcome outcome;
    for (const StoreRow& row : rows) {
        bool known = true;
        if (!writeRow(row, known)) {
            return lost(lastError_, true);
        }
        ++(known ? outcome.stored : outcome.notStored);
    }
    if (!control.exec(QStringLiteral("COMMIT"))) {
        return lost(control.lastError(), true);
    }
    return outcome;
}

bool SqlRowWriter::writeRow(const StoreRow& row, bool& known) {
    if (const auto* start = std::get_if<RunStartRow>(&row)) {
        return writeStart(*start);
    }
    const RunId run = std::visit([](const auto& r) { return r.run; }, row);
    const auto state = runs_.find(run);
    if (state == runs_.end()) {
        known = false;
        return true;
    }
    if (const auto* identity = std::get_if<IdentityRow>(&row)) {
        return writeIdentity(state->second, identity->name, identity->value);
    }
    if (const auto* step = std::get_if<StepDoneRow>(&row)) {
        return writeStep(state->second, step->step);
    }
    const auto& end = std::get<RunEndRow>(row);
    const bool written = writeEnd(state->second, end.row);
    if (written) {
        runs_.erase(state);
    }
    return written;
}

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

bool SqlRowWriter::writeStart(const RunStartRow& start) {
    const RunRow& row = start.row;
    const StepCounts& counts = row.counts;
    const bool inserted = execute(
        insertRun_, {text(row.station), text(row.port), text(row.script), text(row.scriptSha256),
                     text(row.started), timeOrNull(row.ended), verdict(row.verdict),
                     count(counts.passed), count(counts.failed), count(counts.errors),
                     count(counts.skipped), text(IdentityText(row.identity))});
    if (!inserted || !insertRun_.next()) {
        lastError_ = insertRun_.lastError();
        insertRun_.finish();
        return false;
    }
    RunState state;
    state.id = insertRun_.value(0).toLongLong();
    insertRun_.finish();
    for (const Captured& value : row.identity) {
        if (!writeIdentity(state, value.name, value.value)) {
            return false;
        }
    }
    runs_[start.run] = std::move(state);
    return true;
}

bool SqlRowWriter::writeIdentity(RunState& run, const std::string& name, const std::string& value) {
    MergeIdentity(run.identity, {Captured{name, value}});
    return execute(upsertIdentity_, {run.id, text(name), text(value)}) &&
           execute(setIdentityText_, {text(IdentityText(run.identity)), run.id});
}

bool SqlRowWriter::writeStep(RunState& run, const StepRow& step) {
    // Whole milliseconds: a tenth of a microsecond of the clock's noise is no one's measure.
    const qlonglong ms =
        std::llround(std::isfinite(step.ms) ? std::clamp(step.ms, 0.0, 9.0e15) : 0.0);
    if (!execute(insertStep_, {run.id, run.nextSeq, text(step.name), verdict(step.verdict), ms,
                               text(step.expected), text(step.got), text(step.reason)})) {
        return false;
    }
    ++run.nextSeq;
    return true;
}

bool SqlRowWriter::writeEnd(RunState& run, const RunRow& row) {
    for (const Captured& value : row.identity) {
        const auto known = std::find_if(run.identity.begin(), run.identity.end(),
                                        [&](const Captured& entry) { return entry.name == value.name; });
        if ((known == run.identity.end() || known->value != value.value) &&
            !writeIdentity(run, value.name, value.value)) {
            return false;
        }
    }
    const StepCounts& counts = row.counts;
    return execute(endRun_, {timeOrNull(row.ended), verdict(row.verdict), count(counts.passed),
                             count(counts.failed), count(counts.errors), count(counts.skipped),
                             text(IdentityText(run.identity)), run.id});
}

} // namespace kestrova
