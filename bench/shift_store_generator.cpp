/*
 * Fills an empty results store with runs computed from a plan, and counts the same runs into a
 * ShiftTruth so that what is read back can be checked against it. writeShiftStore validates the
 * plan, opens the store and walks the units in order: each gives a PlannedRun, gets its values
 * from measure, is added to the truth and goes to a Writer. The Writer queues rows in four
 * BulkInserts, which must be flushed before each COMMIT. Nothing is random: day, station, failure
 * and values all follow from the unit's index. The truth is counted before the rows are stored, so
 * it matches the store only when the call returns an empty string.
 */
#include "shift_store_generator.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "store/store_connection.h"
#include "store/store_schema.h"

namespace kestrova {
namespace {

// Steps gathered before the runs, identities and steps so far go out, in that order (a step
// refers to its run): a few hundred rows per statement.
constexpr int kStepsPerStatement = 400;
// The main loop commits after this many units, and once more after the last unit when the total is
// not a multiple.
constexpr std::uint64_t kUnitsPerTransaction = 2000;
constexpr int kFirstRunHour = 6;
constexpr qint64 kWorkingSeconds = 14 * 3600; // first runs from 06:00 to 20:00
constexpr qint64 kRetestAfterSeconds = 3600;  // same day: the last retest starts 21:00

// Each head ends in VALUES because BulkInsert::flush appends the tuples. The column order here
// must match the order of the values that Writer::write passes to add.
const char* const kRunColumns =
    "INSERT INTO runs (id, station, port, script, script_sha256, started, ended, verdict,"
    " passed, failed, errors, skipped, identity) VALUES ";
const char* const kIdentityColumns = "INSERT INTO run_identity (run_id, name, value) VALUES ";
const char* const kStepColumns =
    "INSERT INTO steps (run_id, seq, name, verdict, ms, expected, got, reason) VALUES ";
const char* const kMeasurementColumns =
    "INSERT INTO measurements (run_id, seq, place, name, value, unit, low, high, low_inclusive,"
    " high_inclusive, verdict) VALUES ";

// Rows gathered for one multi-row INSERT.
class BulkInsert {
public:
    // The column count sets the placeholders per tuple, so it must equal the number of columns
    // named in the head. The database is held by reference and must outlive this object.
    BulkInsert(QSqlDatabase& db, const char* head, int columns)
        : db_(db), head_(QString::fromLatin1(head)), columns_(columns) {}

    // Values are kept flat, row after row, and the length of a row is not checked. Each call must
    // pass exactly as many values as there are columns, or the values of later rows shift into the
    // wrong columns.
    void add(std::initializer_list<QVariant> row) {
        values_.insert(values_.end(), row.begin(), row.end());
        ++rows_;
    }
    int rows() const { return rows_; }

    // Builds one tuple of placeholders and repeats it per row: 3 columns and 2 rows give "(?, ?,
    // ?), (?, ?, ?)". With no rows it succeeds at once, since an INSERT without a tuple is not
    // valid SQL.
    bool flush() {
        if (rows_ == 0) {
            return true;
        }
        QString tuple = QStringLiteral("(?");
        for (int i = 1; i < columns_; ++i) {
            tuple += QStringLiteral(", ?");
        }
        tuple += QStringLiteral(")");
        QStringList tuples;
        for (int i = 0; i < rows_; ++i) {
            tuples << tuple;
        }
        QSqlQuery query(db_);
        query.prepare(head_ + tuples.join(QStringLiteral(", ")));
        for (const QVariant& value : values_) {
            query.addBindValue(value);
        }
        const bool done = query.exec();
        if (!done) {
            error_ = query.lastError().text().toStdString();
        }
        // The queue is emptied after a failure too, so the rows cannot be sent again; only the
        // error text stays for the caller.
        values_.clear();
        rows_ = 0;
        return done;
    }

    const std::string& error() const { return error_; }

private:
    QSqlDatabase& db_;
    QString head_;
    int columns_;
    int rows_ = 0;
    std::vector<QVariant> values_;
    std::string error_;
};

// The Z is a literal and no conversion takes place, so the time passed in must already be UTC.
// 06:00 on the default first day becomes 2026-01-05T06:00:00.000Z.
QString storeTime(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QVariant text(const std::string& value) {
    return QString::fromStdString(value);
}

// One run before it becomes rows. Retests and runs without a serial start as copies of the unit's
// run, so a field that should differ must be set anew on the copy. The failing step counts only
// while pass is false.
struct PlannedRun {
    std::string station;
    QDateTime started;
    qint64 seconds = 0;
    bool pass = true;
    std::string failingStep;
    std::string serial; // empty: no serial captured
    std::string firmware;
    bool finished = true;
    std::vector<Measurement> measured; // one on each of the first steps
};

// A missing limit becomes a null variant of type double, which is bound as SQL NULL and not as 0.
QVariant bound(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

// Hands out run ids itself, from 1 upwards, so that steps, identities and measurements can name
// their run before it is inserted. This is why the store has to be empty.
class Writer {
public:
    Writer(QSqlDatabase& db, const ShiftPlan& plan)
        : plan_(plan), runs_(db, kRunColumns, 13), identity_(db, kIdentityColumns, 3),
          steps_(db, kStepColumns, 8), measurements_(db, kMeasurementColumns, 11) {}

    // Queues a run with all its rows and sends them only when enough steps have gathered. True
    // therefore means queued, not stored; the caller must still call flush.
    bool write(const PlannedRun& run) {
        const qlonglong id = nextId_++;
        const int steps = plan_.stepsPerRun;
        const int failed = run.pass ? 0 : 1;
        // Joins the same pairs that go to run_identity into one text, such as "firmware=01.02,
        // serial=KTPP00000000". An empty part is left out together with its comma.
        std::string identity;
        if (!run.firmware.empty()) {
            identity = "firmware=" + run.firmware;
        }
        if (!run.serial.empty()) {
            identity += (identity.empty() ? "" : ", ") + std::string("serial=") + run.serial;
        }
        const QDateTime ended = run.started.addSecs(run.seconds);
        runs_.add({id, text(run.station), QStringLiteral("/dev/ttyUSB0"),
                        QStringLiteral("pinpad.txt"), QString(64, QLatin1Char('a')),
                        storeTime(run.started),
                        run.finished ? QVariant(storeTime(ended))
                                     : QVariant(QMetaType::fromType<QString>()),
                        run.finished ? (run.pass ? QStringLiteral("pass") : QStringLiteral("fail"))
                                     : QStringLiteral("running"),
                        steps - failed, failed, 0, 0, text(identity)});
        if (!run.firmware.empty()) {
            identity_.add({id, QStringLiteral("firmware"), text(run.firmware)});
        }
        if (!run.serial.empty()) {
            identity_.add({id, QStringLiteral("serial"), text(run.serial)});
        }
        const auto& names = shiftFailingSteps();
        for (int seq = 1; seq <= steps; ++seq) {
            // The first six steps bear the names from shiftFailingSteps, later ones "step 7",
            // "step 8" and so on. A run fails on the step whose name matches, so those names must
            // be distinct and all present for the run's failed count of 1 to agree with its step
            // rows.
            const std::string name = static_cast<std::size_t>(seq) <= names.size()
                                         ? names[static_cast<std::size_t>(seq) - 1].first
                                         : "step " + std::to_string(seq);
            const bool fails = !run.pass && name == run.failingStep;
            steps_.add({id, seq, text(name),
                             fails ? QStringLiteral("fail") : QStringLiteral("pass"), 100.0,
                             QStringLiteral("06"), fails ? QStringLiteral("15") : QStringLiteral("06"),
                             fails ? QStringLiteral("answer differs") : QStringLiteral("")});
            ++stepRows_;
        }
        // Measurements are numbered from 1 like the steps, so the first belongs to step 1, the
        // second to step 2, each at place 1.
        int seq = 0;
        for (const Measurement& measured : run.measured) {
            const MeasurementLimits& limits = measured.limits;
            measurements_.add({id, ++seq, 1, text(measured.name), measured.value,
                               text(measured.unit), bound(limits.low), bound(limits.high),
                               limits.lowInclusive ? 1 : 0, limits.highInclusive ? 1 : 0,
                               measured.verdict == StepVerdict::Pass ? QStringLiteral("pass")
                                                                     : QStringLiteral("fail")});
        }
        // At 20 steps a run, the 20th queued run brings 400 step rows and sets off a flush of all
        // four tables.
        return steps_.rows() < kStepsPerStatement || flush();
    }

    bool flush() {
        // Runs go first because the other rows refer to them. The chain stops at the first
        // failure, leaving the later tables' rows queued.
        return runs_.flush() && identity_.flush() && steps_.flush() && measurements_.flush();
    }
    std::string error() const {
        return runs_.error() + identity_.error() + steps_.error() + measurements_.error();
    }
    // Counts step rows as they are queued, whether or not they have been sent.
    std::uint64_t stepRows() const { return stepRows_; }
    qlonglong lastId() const { return nextId_ - 1; }

private:
    const ShiftPlan& plan_;
    BulkInsert runs_;
    BulkInsert identity_;
    BulkInsert steps_;
    BulkInsert measurements_;
    qlonglong nextId_ = 1;
    std::uint64_t stepRows_ = 0;
};

std::string stationName(int index) {
    return "station-" + std::to_string(index + 1);
}

// A failure's step by the weights, the n-th failure of the store.
std::string failingStep(std::uint64_t failure) {
    // Walks the weights, taking each off the slot until it fits. Failure 14: 14 - 8 = 6, 6 - 5 =
    // 1, and 1 is below 3, so it is "card reader". Every 20 failures in a row match the weights
    // exactly.
    int slot = static_cast<int>(failure % 20);
    for (const auto& [name, weight] : shiftFailingSteps()) {
        if (slot < weight) {
            return name;
        }
        slot -= weight;
    }
    // Not reached while the weights add up to 20, as the slot is at most 19.
    return shiftFailingSteps().front().first;
}

// A number in [-1, 1) that follows from `seed` alone.
double noise(std::uint64_t seed) {
    // The mixing steps of SplitMix64; the unsigned arithmetic wraps by design. Neighbouring seeds
    // give unrelated numbers, and the same seed gives the same number on every run.
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The shift leaves 53 bits, which a double holds exactly. Dividing by 2^52 gives [0, 2), and
    // taking off 1 gives [-1, 1).
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

// The measurements of a run: a value about each centre, the failing value on the step the
// run fails, the later limit set from `later` on.
void measure(PlannedRun& run, int count, std::uint64_t seed, bool later) {
    const auto& all = shiftMeasurements();
    const auto& steps = shiftFailingSteps();
    // A retest or a run without a serial is a copy that still carries the earlier run's values.
    run.measured.clear();
    for (std::size_t k = 0; k < all.size() && k < steps.size() && static_cast<int>(k) < count;
         ++k) {
        const PlannedMeasurement& planned = all[k];
        Measurement measured;
        measured.name = planned.name;
        measured.unit = planned.unit;
        measured.limits = later && planned.laterLimits ? *planned.laterLimits : planned.limits;
        // Measurement k sits on step k, so only the value on the failing step goes out.
        // Temperature has no limits to break, and "firmware check" is a sixth step with no
        // measurement, so a run failing on "beeper" or "firmware check" keeps all its values
        // within limits.
        const bool fails = !run.pass && run.failingStep == steps[k].first && planned.limits.any();
        // Two draws added: values gather about the centre, as a line's do.
        const double spread = (noise(seed * 8 + k) + noise(seed * 8 + k + 4)) / 2.0;
        // The mean of two draws stays in [-1, 1), so a passing answer time lies between 90 and 210
        // ms, below its limit of 300; a failing one is 340.
        measured.value = fails ? planned.failing : planned.centre + planned.spread * spread;
        measured.verdict = fails ? StepVerdict::Fail : StepVerdict::Pass;
        run.measured.push_back(std::move(measured));
    }
}

// The values of a finished run in the generator's own account.
void countMeasurements(ShiftTruth& truth, const PlannedRun& run, const std::string& day) {
    // A set is found by name and limits together, so the supply voltage gets a second set once its
    // later limits apply.
    for (const Measurement& measured : run.measured) {
        auto set = std::find_if(truth.measurements.begin(), truth.measurements.end(),
                                [&](const MeasurementTruth& t) {
                                    return t.name == measured.name && t.limits == measured.limits;
                                });
        if (set == truth.measurements.end()) {
            MeasurementTruth made;
            made.name = measured.name;
            made.unit = measured.unit;
            made.limits = measured.limits;
            truth.measurements.push_back(std::move(made));
            // push_back may move the vector's storage, so the iterator is taken afresh.
            set = truth.measurements.end() - 1;
        }
        set->values.push_back(measured.value);
        set->plannedOut += measured.verdict == StepVerdict::Fail ? 1 : 0;
        ++set->perDay[day];
        ++set->perStation[run.station];
    }
}

// Called for first runs, retests and runs without a serial alike. A unit that fails twice adds two
// failures to its step.
void count(ShiftTruth& truth, const PlannedRun& run) {
    truth.total.runs += 1;
    truth.runSeconds[run.station].push_back(static_cast<double>(run.seconds));
    if (!run.pass) {
        ++truth.stepFailures[run.failingStep];
    }
}

} // namespace

// The order gives the step numbers, and the first five pair by position with shiftMeasurements.
// The weights must add up to the 20 that failingStep divides by.
const std::vector<std::pair<std::string, int>>& shiftFailingSteps() {
    static const std::vector<std::pair<std::string, int>> kSteps{
        {"keypad scan", 8},   {"display pattern", 5}, {"card reader", 3},
        {"beeper", 2},        {"battery voltage", 1}, {"firmware check", 1},
    };
    return kSteps;
}

// When changing a row, keep centre +- spread inside both limit sets and the failing value outside
// both, because measure sets the verdict from the plan without comparing the value to the limits.
const std::vector<PlannedMeasurement>& shiftMeasurements() {
    static const std::vector<PlannedMeasurement> kAll{
        {"answer time", "ms", {std::nullopt, 300.0}, std::nullopt, 150.0, 60.0, 340.0},
        {"display current", "mA", {80.0, 120.0}, std::nullopt, 100.0, 9.0, 131.0},
        {"signal level", "dBm", {-70.0, std::nullopt, false, true}, std::nullopt, -50.0, 15.0,
         -74.0},
        {"temperature", "\u00b0C", {}, std::nullopt, 31.0, 4.0, 0.0},
        {"supply voltage", "V", {4.75, 5.25}, MeasurementLimits{4.8, 5.2}, 5.0, 0.15, 4.6},
    };
    return kAll;
}

// Padding to eight digits makes text order equal to unit order up to index 99,999,999; unit 20 is
// KTPP00000020. Larger indexes just grow longer and still fit the buffer.
std::string shiftSerial(std::uint64_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "KTPP%08llu", static_cast<unsigned long long>(index));
    return text;
}

std::string writeShiftStore(const StoreTarget& target, const ShiftPlan& plan, ShiftTruth& truth) {
    // Days and stations are divisors below, and zero units would make perDay zero. A failEvery of
    // 1 would fail every unit.
    if (plan.units == 0 || plan.days < 1 || plan.stations < 1 || plan.failEvery < 2 ||
        plan.stepsPerRun < static_cast<int>(shiftFailingSteps().size())) {
        return "the plan needs units, days, stations, failEvery >= 2 and every failing step";
    }
    const QDate firstDay = QDate::fromString(QString::fromStdString(plan.firstDay), Qt::ISODate);
    if (!firstDay.isValid()) {
        return "the first day is not YYYY-MM-DD";
    }
    const QString connection = QStringLiteral("kestrova_shift_generator");
    std::string problem;
    QSqlDatabase db = connectStore(target, connection, StoreAccess::Write, problem);
    std::string result;
    // Each stage runs only while problem is empty, so the first error is the one returned.
    if (problem.empty()) {
        problem = prepareSchema(db, target.kind);
    }
    if (problem.empty()) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM runs")) || !query.next() ||
            query.value(0).toLongLong() != 0) {
            problem = "the store is not empty";
        }
    }
    if (!problem.empty()) {
        // Qt wants no handle or query left on a connection when it is removed, so the handle is
        // reset first. The count query has already ended with its block.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        return problem;
    }
    {
        // The writer and the control query live in this inner block so that both are gone before
        // the connection is closed and removed.
        Writer writer(db, plan);
        QSqlQuery control(db);
        // Reset only here: a call refused earlier leaves the caller's truth as it was.
        truth = ShiftTruth();
        // Rounded up so that no unit falls beyond the last day: 100,000 units over 250 days are
        // 400 a day. With 1,001 units it is 5 a day, and the days after the 201st stay empty.
        const std::uint64_t perDay =
            (plan.units + static_cast<std::uint64_t>(plan.days) - 1) /
            static_cast<std::uint64_t>(plan.days);
        // 400 units a day start 126 seconds apart. The floor of 1 keeps starts distinct when a day
        // has more units than working seconds; such a day runs on past 20:00.
        const qint64 spacing = std::max<qint64>(1, kWorkingSeconds / static_cast<qint64>(perDay));
        std::uint64_t failures = 0;
        // True between BEGIN and COMMIT of a batch; it decides whether a ROLLBACK is due at the
        // end.
        bool open = false;
        for (std::uint64_t i = 0; i < plan.units && problem.empty(); ++i) {
            if (!open) {
                open = control.exec(QStringLiteral("BEGIN"));
                if (!open) {
                    problem = control.lastError().text().toStdString();
                    break;
                }
            }
            const std::uint64_t dayIndex = i / perDay;
            const QDate day = firstDay.addDays(static_cast<qint64>(dayIndex));
            const int stationIndex = static_cast<int>(i % static_cast<std::uint64_t>(plan.stations));
            PlannedRun run;
            run.station = stationName(stationIndex);
            run.started = QDateTime(day, QTime(kFirstRunHour, 0), Qt::UTC)
                              .addSecs(static_cast<qint64>(i % perDay) * spacing);
            // The first station's runs take 60 to 70 seconds, and each further station's 10 more,
            // so the stations differ in their figures.
            run.seconds = 60 + 10 * stationIndex + static_cast<qint64>(i % 11);
            run.serial = shiftSerial(i);
            // The firmware changes on the same day as the limits below. With 250 days, days 0 to
            // 124 have 01.02; with a single day the half is 0 and every unit has 01.03.
            run.firmware = dayIndex < static_cast<std::uint64_t>(plan.days) / 2 ? "01.02" : "01.03";
            // By default units 10, 30, 50 and so on fail. The offset of half a period keeps unit 0
            // passing, and keeps failures off the multiples of 1000 that are followed by a run
            // without a serial.
            const bool failsFirst = i % plan.failEvery == plan.failEvery / 2;
            run.pass = !failsFirst;
            if (failsFirst) {
                run.failingStep = failingStep(failures);
            }
            const bool later = dayIndex >= static_cast<std::uint64_t>(plan.days) / 2;
            // Four seeds are set aside per unit: +0 first run, +1 retest, +2 run without a serial,
            // +3 the unfinished run, so no two runs share a seed.
            measure(run, plan.measurementsPerRun, i * 4, later);
            const std::string dayText = day.toString(Qt::ISODate).toStdString();
            truth.lastDay = std::max(truth.lastDay, dayText);
            ++truth.total.units;
            ++truth.unitsPerStation[run.station];
            ++truth.unitsPerFirmware[run.firmware];
            ++truth.unitsPerDay[dayText];
            truth.total.firstPassed += run.pass ? 1 : 0;
            count(truth, run);
            countMeasurements(truth, run, dayText);
            if (!writer.write(run)) {
                problem = writer.error();
                break;
            }
            if (failsFirst) {
                PlannedRun retest = run;
                retest.started = run.started.addSecs(kRetestAfterSeconds);
                // The failure count is raised only further down, so the step and this outcome use
                // the same number: failure 0 passes its retest, failure 1 fails again on the same
                // step, which the copy kept.
                retest.pass = failures % 2 == 0;
                ++truth.total.retests;
                measure(retest, plan.measurementsPerRun, i * 4 + 1, later);
                count(truth, retest);
                countMeasurements(truth, retest, dayText);
                if (retest.pass) {
                    truth.retestedUnit = run.serial;
                } else {
                    truth.repairUnit = run.serial;
                    truth.toRepair.push_back(run.serial);
                }
                ++failures;
                // From here on the unit's last run counts, both for finalPassed and for the start
                // of a run without a serial.
                run = retest;
                if (!writer.write(retest)) {
                    problem = writer.error();
                    break;
                }
            }
            truth.total.finalPassed += run.pass ? 1 : 0;
            if (plan.unidentifiedEvery > 0 && i % plan.unidentifiedEvery == 0) {
                PlannedRun loose = run;
                loose.serial.clear();
                // Needed because the copied run may be a failed retest. The run keeps station and
                // firmware, and adds to the runs but not to the units.
                loose.pass = true;
                loose.started = run.started.addSecs(run.seconds + 1);
                ++truth.total.unidentifiedRuns;
                ++truth.total.unidentifiedPassed;
                measure(loose, plan.measurementsPerRun, i * 4 + 2, later);
                count(truth, loose);
                countMeasurements(truth, loose, dayText);
                if (!writer.write(loose)) {
                    problem = writer.error();
                    break;
                }
            }
            if ((i + 1) % kUnitsPerTransaction == 0 || i + 1 == plan.units) {
                // The flush must come before the COMMIT, or rows still queued would fall outside
                // this transaction.
                if (!writer.flush() || !control.exec(QStringLiteral("COMMIT"))) {
                    problem = writer.error() + control.lastError().text().toStdString();
                    break;
                }
                open = false;
            }
        }
        // A unit under test right now: no verdict yet, in no figure.
        if (problem.empty()) {
            PlannedRun running;
            running.station = stationName(0);
            // Half an hour after the last retest of a normal day, so this is the newest run. Its
            // serial is one past the last tested unit's.
            running.started = QDateTime(firstDay.addDays(plan.days - 1), QTime(21, 30), Qt::UTC);
            running.serial = shiftSerial(plan.units);
            running.firmware = "01.03";
            running.finished = false;
            measure(running, plan.measurementsPerRun, plan.units * 4 + 3, true);
            if (!control.exec(QStringLiteral("BEGIN")) || !writer.write(running) ||
                !writer.flush() || !control.exec(QStringLiteral("COMMIT"))) {
                problem = writer.error() + control.lastError().text().toStdString();
            }
        }
        if (problem.empty() && target.kind == StoreKind::Postgres) {
            // Ids were given: the next run a station writes takes the one after them.
            control.exec(QStringLiteral(
                "SELECT setval(pg_get_serial_sequence('runs', 'id'), (SELECT MAX(id) FROM runs))"));
        }
        if (problem.empty()) {
            // The planner's figures for the queries that read it next.
            control.exec(QStringLiteral("ANALYZE"));
        }
        // Taken after the unfinished run was written, so its steps are included here although it
        // adds to no other figure.
        truth.stepRows = writer.stepRows();
        // Undoes only the batch that failed. Batches committed before it stay, and a second
        // attempt on that store is refused as not empty.
        if (!problem.empty() && open) {
            control.exec(QStringLiteral("ROLLBACK"));
        }
    }
    std::sort(truth.toRepair.begin(), truth.toRepair.end());
    // Stable, so that sets of one name keep the order in which they were met: the supply voltage's
    // 4.75 to 5.25 before its 4.8 to 5.2.
    std::stable_sort(truth.measurements.begin(), truth.measurements.end(),
                     [](const MeasurementTruth& a, const MeasurementTruth& b) {
                         return a.name < b.name;
                     });
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
    return problem;
}

} // namespace kestrova
