/*
 * Reads a period's production figures and one unit's run history from a results store through a Qt
 * SQL connection that belongs to the reader object. open() makes the connection under a name of
 * its own; a reading then looks it up by that name, begins one transaction, runs its statements in
 * turn through a single reused query and turns the rows into plain facts. For a period, those
 * facts go on to the tally and capability functions. Statement text, the order of bound values and
 * the column indexes must agree, so a change to one means a change to the others. A failure comes
 * back as text, with the value left unset.
 */
#include "store/shift_reader.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/capability.h"
#include "store/local_day.h"
#include "store/shift_tally.h"
#include "store/sql_columns.h"
#include "store/store_connection.h"
#include "store/store_failure.h"

namespace kestrova {
namespace {

// Finished runs of the period, with the unit's and the firmware's capture when there is one.
// The station's condition is added when a station is asked for.
constexpr const char* kRuns =
    "SELECT r.id, r.station, r.started, r.ended, r.verdict, u.value, f.value"
    " FROM runs r"
    " LEFT JOIN run_identity u ON u.run_id = r.id AND u.name = ?"
    " LEFT JOIN run_identity f ON f.run_id = r.id AND f.name = ?"
    " WHERE r.started >= ? AND r.started < ? AND r.verdict <> ?";
// Steps that did not pass are only in runs that did not pass: only those runs' steps are
// read. Every step but a passed or skipped one, so a word the program does not know is read
// (as an error), never lost.
constexpr const char* kFailingSteps =
    "SELECT s.run_id, s.name, s.verdict"
    " FROM runs r JOIN steps s ON s.run_id = r.id"
    " WHERE r.started >= ? AND r.started < ? AND r.verdict <> ?"
    " AND s.verdict <> ? AND s.verdict <> ?";
// The measurements of the period's finished runs, as the runs are read (refused runs hold
// none). A value no number held is NULL.
constexpr const char* kMeasurements =
    "SELECT m.run_id, m.name, m.value, m.unit, m.low, m.high, m.low_inclusive,"
    " m.high_inclusive"
    " FROM runs r JOIN measurements m ON m.run_id = r.id"
    " WHERE r.started >= ? AND r.started < ? AND r.verdict <> ?";
// Joined on after the WHERE conditions, so its `?` is the last one and the station is bound last.
// The leading space matters, as the pieces are joined with nothing between them.
constexpr const char* kStationCondition = " AND r.station = ?";
// The tally takes a unit's first and last run from the row order, so runs must come oldest first.
// The id settles equal start times, which keeps the result the same from one reading to the next.
constexpr const char* kRunsOrder = " ORDER BY r.started, r.id";
// Within a run the steps must keep their sequence: the tally names the first failed one as the
// unit's fault.
constexpr const char* kStepsOrder = " ORDER BY s.run_id, s.seq";
constexpr const char* kMeasurementsOrder = " ORDER BY m.run_id, m.seq, m.place";

// The firmware's `?` stands in the join, ahead of the WHERE, so it is bound first. The left join
// keeps a run without that capture, with NULL in the last column.
constexpr const char* kUnitRuns =
    "SELECT r.id, r.station, r.port, r.script, r.started, r.ended, r.verdict, r.operator,"
    " f.value"
    " FROM run_identity i JOIN runs r ON r.id = i.run_id"
    " LEFT JOIN run_identity f ON f.run_id = r.id AND f.name = ?"
    " WHERE i.name = ? AND i.value = ?"
    " ORDER BY r.started, r.id";
// Whether the store has any run of a station, in any period: by runs_by_station, one row.
constexpr const char* kStationSeen = "SELECT 1 FROM runs WHERE station = ? LIMIT 1";
// Unlike the period's statement this one also selects the reason, which moves the verdict to
// column 3.
constexpr const char* kUnitFailingSteps =
    "SELECT s.run_id, s.name, s.reason, s.verdict"
    " FROM run_identity i JOIN steps s ON s.run_id = i.run_id"
    " WHERE i.name = ? AND i.value = ? AND s.verdict <> ? AND s.verdict <> ?"
    " ORDER BY s.run_id, s.seq";

// Above every store time: the open upper end.
constexpr const char* kAfterEveryTime = "~";

// Qt keeps connections in one registry for the whole process, and adding a second under a used
// name replaces the first. The atomic counter gives readers made on different threads different
// names; the first ends in 1, as the counter is raised before use.
QString connectionName() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("kestrova_shift_reader_%1").arg(++counter);
}

QVariant text(const std::string& value) {
    return QString::fromStdString(value);
}


// The store's verdict words, bound where a statement filters by them.
QVariant word(UnitVerdict verdict) {
    return QString::fromLatin1(UnitVerdictWord(verdict));
}

QVariant word(StepVerdict verdict) {
    return QString::fromLatin1(StepVerdictWord(verdict));
}

// A word the program does not know is an error, never a pass.
UnitVerdict unitVerdictAt(const QSqlQuery& query, int column) {
    return UnitVerdictFromWord(textAt(query, column)).value_or(UnitVerdict::Error);
}

StepVerdict stepVerdictAt(const QSqlQuery& query, int column) {
    // In the tally an unknown word therefore counts among the step errors, not among the failures.
    return StepVerdictFromWord(textAt(query, column)).value_or(StepVerdict::Error);
}

// One snapshot for every statement of a reading; rolled back, as nothing was written.
class ReadTransaction {
public:
    // PostgreSQL's default level gives each statement a fresh snapshot, so a run finished between
    // two SELECTs could show its steps without its run. Repeatable read holds one snapshot for the
    // whole transaction; in SQLite a plain BEGIN does the same from the first SELECT on.
    ReadTransaction(QSqlDatabase& db, StoreKind kind) : db_(db) {
        QSqlQuery begin(db_);
        open_ = begin.exec(kind == StoreKind::Postgres
                               ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                               : QStringLiteral("BEGIN"));
        if (!open_) {
            // Copied now, because the query that holds the error ends with the constructor.
            error_ = begin.lastError();
        }
    }
    ~ReadTransaction() {
        // Runs on each way out of a reading, early returns included. If BEGIN failed there is
        // nothing to roll back.
        if (open_) {
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        }
    }
    // A copy would roll the same transaction back a second time.
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

    bool isOpen() const { return open_; }
    const QSqlError& error() const { return error_; }

private:
    // A reference, so the handle must be declared before the transaction and outlive it.
    QSqlDatabase& db_;
    QSqlError error_;
    bool open_ = false;
};

// Values are bound by position, so their order must be that of the `?` marks. On false the caller
// finds the reason in query.lastError().
bool run(QSqlQuery& query, const QString& sql, const std::vector<QVariant>& values) {
    // Must be set before the statement is prepared. It spares Qt from caching rows, and in return
    // the rows can only be walked once, with next().
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        return false;
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    return query.exec();
}

} // namespace

// With a station the runs statement ends "... AND r.verdict <> ? AND r.station = ? ORDER BY
// r.started, r.id"; without one the middle condition is absent, and so must be its value.
ShiftStatements shiftStatements(bool oneStation) {
    const std::string station = oneStation ? kStationCondition : "";
    // Filled by position in the order ShiftStatements declares its members. All are strings, so
    // two swapped entries would still compile.
    return {kRuns + station + kRunsOrder, kFailingSteps + station + kStepsOrder, kUnitRuns,
            kUnitFailingSteps, kStationSeen, kMeasurements + station + kMeasurementsOrder};
}

std::optional<StartedBounds> startedBounds(const std::string& fromDay, const std::string& toDay) {
    return startedBounds(fromDay, toDay, std::string());
}

// Each end is settled on its own. Without a first day `from` stays empty, which sorts before any
// text; without a last day `to` stays \"~\", which sorts after the digits a time begins with. So
// \"2024-05-01\" and an empty last day mean that day and all that follows.
std::optional<StartedBounds> startedBounds(const std::string& fromDay, const std::string& toDay,
                                           const std::string& zone) {
    // The days are the line's local days: their bounds, as the store's UTC times.
    const QTimeZone lineTimeZone = lineZone(zone).zone;
    const auto dayNamed = [&](const std::string& day) {
        return zone.empty() ? LocalDayNamed(day) : LocalDayNamed(day, lineTimeZone);
    };
    StartedBounds bounds{std::string(), kAfterEveryTime};
    if (!fromDay.empty()) {
        const std::optional<LocalDay> from = dayNamed(fromDay);
        if (!from) {
            return std::nullopt;
        }
        bounds.from = from->from;
    }
    if (!toDay.empty()) {
        const std::optional<LocalDay> to = dayNamed(toDay);
        if (!to) {
            return std::nullopt;
        }
        // The last day counts whole: `before` is an exclusive end, to match `r.started < ?`.
        bounds.to = to->before;
    }
    return bounds;
}

ShiftReader::ShiftReader(StoreTarget target)
    : target_(std::move(target)), connectionName_(connectionName()) {}

ShiftReader::~ShiftReader() {
    {
        // `false` keeps Qt from opening the connection merely to close it. The inner block ends
        // this handle before removeDatabase, which must not be called while a handle to the
        // connection is still alive.
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isValid()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

// The reader is built before connecting, since both the connection's name and the wording of an
// error come from it. When connecting fails, the reader is destroyed on return and takes its
// connection's name out of Qt's registry.
ShiftReaderOpening ShiftReader::open(const StoreTarget& target) {
    ShiftReaderOpening opening;
    // Plain `new`, because make_unique cannot reach the private constructor.
    std::unique_ptr<ShiftReader> reader(new ShiftReader(target));
    std::string problem;
    // The outcome is told by `problem`: empty means connected.
    connectStore(target, reader->connectionName_, StoreAccess::Read, problem);
    if (!problem.empty()) {
        opening.error = reader->failure(problem);
        return opening;
    }
    opening.reader = std::move(reader);
    return opening;
}

std::string ShiftReader::failure(const std::string& words) const {
    return "results store " + target_.shown + ": " + words;
}

Reading<ShiftFigures> ShiftReader::figures(const ShiftQuery& query) {
    Reading<ShiftFigures> reading;
    // Exact times win over days, but only when both are given; with just one of them, the days and
    // zone decide and that one time is ignored.
    const auto bounds =
        !query.startedFrom.empty() && !query.startedBefore.empty()
            ? std::optional<StartedBounds>(StartedBounds{query.startedFrom, query.startedBefore})
            : startedBounds(query.fromDay, query.toDay, query.zone);
    if (!bounds) {
        reading.error = "days are written YYYY-MM-DD: " + query.fromDay + " " + query.toDay;
        return reading;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    ReadTransaction transaction(db, target_.kind);
    if (!transaction.isOpen()) {
        reading.error = failure(failureText(target_.kind, transaction.error(), "cannot read"));
        return reading;
    }
    const bool oneStation = !query.station.empty();
    const ShiftStatements statements = shiftStatements(oneStation);

    // Declared after the transaction, so it is destroyed first and its statement is released
    // before the ROLLBACK.
    QSqlQuery select(db);
    // Runs one statement of the period, the station's value last when one is asked for.
    const auto read = [&](const std::string& statement, std::vector<QVariant> values,
                          std::string_view what) {
        if (oneStation) {
            values.push_back(text(query.station));
        }
        if (run(select, QString::fromStdString(statement), values)) {
            return true;
        }
        reading.error = failure(failureText(target_.kind, select.lastError(), what));
        return false;
    };
    if (!read(statements.runs,
              {text(query.unitKey), text(query.firmwareKey), text(bounds->from), text(bounds->to),
               word(UnitVerdict::Running)},
              "cannot read its runs")) {
        return reading;
    }
    std::vector<RunFact> runs;
    while (select.next()) {
        // Filled by position from the columns in the order kRuns selects them.
        runs.push_back({select.value(0).toULongLong(), textAt(select, 1), textAt(select, 2),
                        textAt(select, 3), unitVerdictAt(select, 4), textAt(select, 5),
                        textAt(select, 6)});
    }
    // Releases the result set before the same query object is prepared with the next statement.
    select.finish();

    if (!read(statements.failingSteps,
              {text(bounds->from), text(bounds->to), word(UnitVerdict::Pass),
               word(StepVerdict::Pass), word(StepVerdict::Skip)},
              "cannot read its steps")) {
        return reading;
    }
    std::vector<FailingStep> failing;
    while (select.next()) {
        failing.push_back(
            {select.value(0).toULongLong(), textAt(select, 1), stepVerdictAt(select, 2)});
    }
    select.finish();

    if (!read(statements.measurements,
              {text(bounds->from), text(bounds->to), word(UnitVerdict::Running)},
              "cannot read its measurements")) {
        return reading;
    }
    std::vector<MeasurementFact> measured;
    while (select.next()) {
        MeasurementFact fact;
        fact.run = select.value(0).toULongLong();
        fact.name = textAt(select, 1);
        // NULL becomes NaN and not 0, so a measurement without a number is not mistaken for a real
        // reading of zero.
        fact.value = numberAt(select, 2).value_or(std::numeric_limits<double>::quiet_NaN());
        fact.unit = textAt(select, 3);
        // The limits stay optional: a side without one is passed on as having none, not as a limit
        // of 0.
        fact.limits.low = numberAt(select, 4);
        fact.limits.high = numberAt(select, 5);
        // A NULL flag converts to 0, so that side is taken as exclusive.
        fact.limits.lowInclusive = select.value(6).toInt() != 0;
        fact.limits.highInclusive = select.value(7).toInt() != 0;
        measured.push_back(std::move(fact));
    }
    select.finish();
    bool stationKnown = true;
    // An empty result has two meanings: a known station with no finished run in the period, or a
    // name the store has never seen. The extra statement tells them apart and is skipped when
    // there are runs, as these already prove the station.
    if (oneStation && runs.empty()) {
        if (!run(select, QString::fromLatin1(kStationSeen), {text(query.station)})) {
            reading.error =
                failure(failureText(target_.kind, select.lastError(), "cannot read its runs"));
            return reading;
        }
        stationKnown = select.next();
        select.finish();
    }
    // The value must be set here first, as the lines below write into it.
    reading.value = shiftFigures(query, runs, failing);
    reading.value->stationKnown = stationKnown;
    CapabilityTables capability = measurementCapability(runs, measured, query.capabilityBy);
    reading.value->capability = std::move(capability.whole);
    reading.value->capabilityByGroup = std::move(capability.byGroup);
    return reading;
}

// Reads the unit's runs, then their failing steps, and joins the two in memory by run id. A unit
// without runs gives a value with an empty list, not an error.
Reading<UnitHistory> ShiftReader::history(const std::string& unitKey, const std::string& unit,
                                          const std::string& firmwareKey) {
    Reading<UnitHistory> reading;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    ReadTransaction transaction(db, target_.kind);
    if (!transaction.isOpen()) {
        reading.error = failure(failureText(target_.kind, transaction.error(), "cannot read"));
        return reading;
    }
    QSqlQuery select(db);
    if (!run(select, QString::fromLatin1(kUnitRuns),
             {text(firmwareKey), text(unitKey), text(unit)})) {
        reading.error = failure(failureText(target_.kind, select.lastError(), "cannot read its runs"));
        return reading;
    }
    UnitHistory history{unitKey, unit, {}};
    std::unordered_map<std::uint64_t, std::size_t> byId;
    while (select.next()) {
        // The size before the push is the index the new run will get: the first row is 0, the next
        // 1. Indexes stay good while the vector grows, where pointers to its elements would not.
        byId.emplace(select.value(0).toULongLong(), history.runs.size());
        history.runs.push_back({textAt(select, 1), textAt(select, 2), textAt(select, 3),
                                textAt(select, 4), textAt(select, 5), unitVerdictAt(select, 6),
                                {}, std::nullopt, {}, textAt(select, 7), textAt(select, 8)});
    }
    select.finish();
    if (!run(select, QString::fromLatin1(kUnitFailingSteps),
             {text(unitKey), text(unit), word(StepVerdict::Pass), word(StepVerdict::Skip)})) {
        reading.error =
            failure(failureText(target_.kind, select.lastError(), "cannot read its steps"));
        return reading;
    }
    while (select.next()) {
        const auto at = byId.find(select.value(0).toULongLong());
        if (at == byId.end() || at->second >= history.runs.size()) {
            continue;
        }
        // The first failed step names the run's fault; an error stands only when none failed.
        HistoryRun& known = history.runs[at->second];
        const StepVerdict verdict = stepVerdictAt(select, 3);
        // Steps come in sequence, so an error in \"boot\" followed by failures in \"volt\" and
        // \"leak\" leaves \"volt\" as the fault. The verdict kept so far must be updated along
        // with the name, or the next step would be compared with a stale one.
        if (StepNamesFault(known.stepVerdict, verdict)) {
            known.step = textAt(select, 1);
            known.stepVerdict = verdict;
            known.reason = textAt(select, 2);
        }
    }
    reading.value = std::move(history);
    return reading;
}

} // namespace kestrova
