/*
 * Turns readings of the results store into the bytes clients receive: compact JSON for the live
 * page, a unit's history and unit records, and CSV for the records. The functions read neither the
 * store nor a clock; data and time come in as arguments. Both record formats draw on
 * recordValues(), whose order must match UnitRecordFields(). The CSV writes those values as they
 * stand, while the JSON replaces some of them with typed ones. The cursor functions turn a page's
 * last record into text and take that text apart when a client sends it back.
 */
#include "serve/line_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "verdict/measurement_text.h"
#include "verdict/step_verdict.h"
#include "verdict/unit_verdict.h"

namespace kestrova {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Text that is not an ISO time gives an invalid QDateTime and no error, so the caller has to test
// isValid().
QDateTime storeTime(const std::string& value) {
    return QDateTime::fromString(text(value), Qt::ISODateWithMs);
}

// The counts come from the figures, while the label, bounds and hours come from the period, so the
// caller must pass two that belong together.
QJsonObject tallyJson(const ShiftFigures& figures, const LivePeriod& period) {
    const UnitTally& tally = figures.total;
    QJsonObject out;
    out["label"] = text(period.label);
    out["from"] = text(period.from);
    out["before"] = text(period.before);
    out["units"] = static_cast<qint64>(tally.units);
    out["runs"] = static_cast<qint64>(tally.runs);
    out["retests"] = static_cast<qint64>(tally.retests);
    out["first_pass_yield"] = tally.firstPassYield();
    out["final_yield"] = tally.finalYield();
    out["passed"] = static_cast<qint64>(tally.finalPassed);
    out["failed"] = static_cast<qint64>(tally.finalFailed);
    out["errors"] = static_cast<qint64>(tally.finalErrors);
    out["refused"] = static_cast<qint64>(tally.finalRefused);
    // A period without hours gives a rate of 0, since a division by zero has no JSON number. For
    // example, 120 units in 7.5 hours give 16.
    out["units_per_hour"] =
        period.hours > 0.0 ? static_cast<double>(tally.units) / period.hours : 0.0;
    return out;
}

QJsonObject fixtureJson(const FixturePresence& fixture) {
    QJsonObject out;
    out["port"] = text(fixture.port);
    out["state"] = text(fixture.state);
    out["unit_number"] = static_cast<qint64>(fixture.unitNumber);
    out["unit"] = text(fixture.unit);
    out["step"] = static_cast<qint64>(fixture.step);
    out["steps"] = static_cast<qint64>(fixture.steps);
    out["last_verdict"] = text(fixture.lastVerdict);
    out["last_unit"] = text(fixture.lastUnit);
    out["last_reason"] = text(fixture.lastReason);
    out["note"] = text(fixture.note);
    out["since"] = text(fixture.since);
    return out;
}

// Only a field with a comma, a quote or a line break is quoted, so plain values stay as they are.
// For example, 5" rack, left becomes "5"" rack, left".
QString csvField(const std::string& value) {
    QString field = text(value);
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
        field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair is added; the other way round would
        // double the enclosing quotes too.
        field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

// Every measurement of a record in the CSV's one field, however many the run took.
constexpr std::size_t kAllMeasurements = std::numeric_limits<std::size_t>::max();

// A number JSON can carry: a value the store holds as no number is null.
QJsonValue numberJson(std::optional<double> value) {
    // An unset value, NaN and the infinities all end the same way, so a reader of the JSON cannot
    // tell them apart.
    return value && std::isfinite(*value) ? QJsonValue(*value) : QJsonValue();
}

// The inclusive flags are written even when the bound beside them is null.
QJsonObject measurementJson(const Measurement& measured) {
    QJsonObject out;
    out["name"] = text(measured.name);
    out["value"] = numberJson(measured.value);
    out["unit"] = text(measured.unit);
    out["low"] = numberJson(measured.limits.low);
    out["high"] = numberJson(measured.limits.high);
    out["low_inclusive"] = measured.limits.lowInclusive;
    out["high_inclusive"] = measured.limits.highInclusive;
    out["verdict"] = text(StepVerdictWord(measured.verdict));
    return out;
}

// Joins the pairs in the record's order into one field, such as "serial=A1, lot=7". Names and
// values go in unescaped; the JSON's identity object is the form that keeps them apart.
std::string identityText(const UnitRecord& record) {
    std::string out;
    for (const auto& [name, value] : record.identity) {
        out += (out.empty() ? "" : ", ") + name + "=" + value;
    }
    return out;
}

// One text per field, in exactly the order of UnitRecordFields(). Nothing ties the two lists
// together at compile time, so a field added, removed or moved here needs the same change there,
// or values land under the wrong names.
std::vector<std::string> recordValues(const UnitRecord& record) {
    return {record.runUid,       record.unit,        identityText(record),
            record.station,      record.port,        record.operatorName,
            record.script,       record.scriptSha256, record.verdict,
            record.failingStep,  record.failingVerdict, record.reason,
            record.started,      record.ended,       std::to_string(record.passed),
            std::to_string(record.failed), std::to_string(record.errors),
            std::to_string(record.skipped), measurementsText(record.measurements, kAllMeasurements)};
}

} // namespace

// A heard time that cannot be read counts as silence, so a station with an empty or broken time is
// not shown as present.
bool StationSilent(const StationPresence& station, const QDateTime& now) {
    const QDateTime heard = storeTime(station.heard);
    if (!heard.isValid()) {
        return true;
    }
    // A heartbeat of zero or less counts as one second. With a heartbeat of 1 the product is 3 and
    // the floor of 6 wins; with 5 it is 15, so the station turns silent once 16 whole seconds have
    // passed.
    const qint64 allowed =
        std::max(kSilentFloorSeconds, kSilentHeartbeats * std::max(1, station.heartbeatSeconds));
    // A heard time ahead of `now` gives a negative difference, which reads as not silent.
    return heard.secsTo(now) > allowed;
}

// `line` may be null, which stands for no successful reading yet. `periods` must be the ones the
// line was read for, because its labels and hours are set beside the line's counts.
QByteArray LiveJson(const LineNow* line, const LivePeriods& periods, const StoreState& store,
                    const QDateTime& now) {
    QJsonObject out;
    out["now"] = now.toUTC().toString(Qt::ISODateWithMs);
    QJsonObject storeOut;
    storeOut["answering"] = store.answering;
    storeOut["since"] = text(store.since);
    storeOut["read"] = text(store.read);
    out["store"] = storeOut;
    // Without a line the answer holds just "now" and "store"; the other keys are absent, not
    // empty, and a client has to allow for that.
    if (line == nullptr) {
        return QJsonDocument(out).toJson(QJsonDocument::Compact);
    }
    out["zone"] = text(line->current.zone);
    out["current"] = tallyJson(line->current, periods.current);
    out["last"] = tallyJson(line->last, periods.last);
    QJsonArray stations;
    for (const StationPresence& station : line->stations) {
        QJsonObject entry;
        entry["station"] = text(station.station);
        entry["host"] = text(station.host);
        entry["version"] = text(station.version);
        entry["script"] = text(station.script);
        entry["operator"] = text(station.operatorName);
        entry["heard"] = text(station.heard);
        // Silence is judged against the time of this answer, not of the reading. While the store
        // is down and the line stays old, its stations therefore still turn silent one by one.
        entry["silent"] = StationSilent(station, now);
        QJsonArray fixtures;
        for (const FixturePresence& fixture : station.fixtures) {
            fixtures.append(fixtureJson(fixture));
        }
        entry["fixtures"] = fixtures;
        stations.append(entry);
    }
    out["stations"] = stations;
    QJsonArray steps;
    // The failing steps and the units to repair are taken from the current period alone; the last
    // period gives only its tally.
    for (const ParetoRow& row : line->current.pareto) {
        QJsonObject entry;
        entry["step"] = text(row.step);
        entry["failures"] = static_cast<qint64>(row.failures);
        entry["share"] = row.share;
        steps.append(entry);
    }
    out["failing_steps"] = steps;
    QJsonArray repair;
    for (const UnitToRepair& unit : line->current.toRepair) {
        QJsonObject entry;
        entry["unit"] = text(unit.unit);
        entry["station"] = text(unit.station);
        entry["started"] = text(unit.started);
        entry["verdict"] = QString::fromLatin1(UnitVerdictWord(unit.verdict));
        entry["step"] = text(unit.step);
        repair.append(entry);
    }
    out["to_repair"] = repair;
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// Runs keep the order the history holds them in, and a history without runs gives an empty array.
QByteArray UnitHistoryJson(const UnitHistory& history) {
    QJsonObject out;
    out["unit_key"] = text(history.unitKey);
    out["unit"] = text(history.unit);
    QJsonArray runs;
    for (const HistoryRun& run : history.runs) {
        QJsonObject entry;
        entry["station"] = text(run.station);
        entry["port"] = text(run.port);
        entry["script"] = text(run.script);
        entry["started"] = text(run.started);
        entry["ended"] = text(run.ended);
        entry["verdict"] = QString::fromLatin1(UnitVerdictWord(run.verdict));
        entry["step"] = text(run.step);
        entry["reason"] = text(run.reason);
        runs.append(entry);
    }
    out["runs"] = runs;
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// The list is built once, at the first call, and lives until the program ends, so callers may keep
// the reference. Its order is the CSV's column order and must match recordValues().
const std::vector<std::string>& UnitRecordFields() {
    static const std::vector<std::string> fields{
        "run_uid", "unit",    "identity", "station",       "port",    "operator",
        "script",  "script_sha256", "verdict", "failing_step", "failing_verdict", "reason",
        "started", "ended",   "passed",   "failed",        "errors",  "skipped",
        "measurements"};
    return fields;
}

QByteArray UnitRecordsJson(const UnitRecords& page, const std::string& nextCursor) {
    QJsonArray records;
    for (const UnitRecord& record : page.records) {
        QJsonObject entry;
        const std::vector<std::string> values = recordValues(record);
        const std::vector<std::string>& fields = UnitRecordFields();
        // Every field is first written as text by position. Stopping at the shorter list avoids
        // reading past the end should the two ever differ in length.
        for (std::size_t k = 0; k < fields.size() && k < values.size(); ++k) {
            entry[text(fields[k])] = text(values[k]);
        }
        // Assigning to a key that exists replaces its value, so from here the text forms give way
        // to typed ones: "passed" goes from "12" to 12, and the identity becomes an object. These
        // lines must stay after the loop.
        QJsonObject identity;
        for (const auto& [name, value] : record.identity) {
            identity[text(name)] = text(value);
        }
        entry["identity"] = identity;
        entry["passed"] = static_cast<qint64>(record.passed);
        entry["failed"] = static_cast<qint64>(record.failed);
        entry["errors"] = static_cast<qint64>(record.errors);
        entry["skipped"] = static_cast<qint64>(record.skipped);
        QJsonArray measurements;
        for (const Measurement& measured : record.measurements) {
            measurements.append(measurementJson(measured));
        }
        entry["measurements"] = measurements;
        records.append(entry);
    }
    QJsonObject out;
    out["records"] = records;
    // The key is present on every page, and null tells the client that there is nothing further to
    // ask for.
    out["next_cursor"] = nextCursor.empty() ? QJsonValue() : QJsonValue(text(nextCursor));
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// The header line is written even for a page without records, and every line ends in CRLF, the
// last one too. The body has no place for the next cursor, so the caller has to send it
// separately.
QByteArray UnitRecordsCsv(const UnitRecords& page) {
    QStringList lines;
    QStringList header;
    for (const std::string& field : UnitRecordFields()) {
        header << text(field);
    }
    lines << header.join(QLatin1Char(','));
    for (const UnitRecord& record : page.records) {
        QStringList row;
        for (const std::string& value : recordValues(record)) {
            row << csvField(value);
        }
        lines << row.join(QLatin1Char(','));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// The id stands beside the start time to tell apart records that started at the same moment. A
// record started at 2026-12-18T06:00:00Z with id 42 gives "2026-12-18T06:00:00Z~42".
std::string UnitCursor(const UnitRecord& last) {
    return last.started + "~" + std::to_string(last.id);
}

// The outputs are written only on success; after false they hold what they held before.
bool ParseUnitCursor(const std::string& text, std::string& started, std::uint64_t& id) {
    const std::size_t mark = text.rfind('~');
    // The split is at the last '~', and both sides must have at least one character.
    if (mark == std::string::npos || mark == 0 || mark + 1 >= text.size()) {
        return false;
    }
    std::uint64_t value = 0;
    for (std::size_t k = mark + 1; k < text.size(); ++k) {
        // The bound is tested before the multiplication. A value of at most 2^60 times ten plus
        // nine is about 1.15e19, which still fits in 64 unsigned bits, so the sum cannot wrap
        // round.
        if (text[k] < '0' || text[k] > '9' || value > (1ull << 60)) {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(text[k] - '0');
    }
    started = text.substr(0, mark);
    id = value;
    return true;
}

} // namespace kestrova
