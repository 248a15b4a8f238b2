/*
 * Turns each kind of store row into one line of compact JSON and parses such a line back.
 * spoolLine has rowObject tag the object with a "kind", and rowFromSpoolLine reads that tag first
 * to choose what to rebuild. The writing and reading helpers share their key names only as
 * repeated literals, so a key renamed on one side must be renamed on the other. Reading refuses a
 * line when a run uid, verdict, step number or measurement list it needs does not hold up, while a
 * missing operator, station or step name just becomes empty.
 */
#include "store/spool_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <utility>

namespace kestrova {
namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A missing key or a value that is no string gives an empty text, so a caller that needs the text
// has to test for empty.
std::string text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toStdString();
}

// Counts and numbers as JSON numbers: exact up to 2^53, far beyond any run's steps.
std::uint64_t count(const QJsonObject& object, const char* key) {
    // Tested before the cast because a negative double has no defined unsigned value: 12 stays 12,
    // while -3 and a missing key give 0.
    const double value = object.value(QLatin1String(key)).toDouble();
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

std::optional<UnitVerdict> unitVerdict(const std::string& word) {
    return UnitVerdictFromWord(word);
}

std::optional<StepVerdict> stepVerdict(const std::string& word) {
    return StepVerdictFromWord(word);
}

QJsonObject runObject(const RunRow& row) {
    QJsonArray identity;
    // Identity goes as [name, value] pairs in an array, since a QJsonObject would sort the names
    // and keep just one of two equal ones.
    for (const Captured& value : row.identity) {
        identity.append(QJsonArray{text(value.name), text(value.value)});
    }
    return QJsonObject{
        {QStringLiteral("uid"), text(row.runUid)},
        {QStringLiteral("operator"), text(row.operatorName)},
        {QStringLiteral("station"), text(row.station)},
        {QStringLiteral("port"), text(row.port)},
        {QStringLiteral("script"), text(row.script)},
        {QStringLiteral("sha256"), text(row.scriptSha256)},
        {QStringLiteral("started"), text(row.started)},
        {QStringLiteral("ended"), text(row.ended)},
        {QStringLiteral("verdict"), QString::fromLatin1(UnitVerdictWord(row.verdict))},
        {QStringLiteral("passed"), static_cast<double>(row.counts.passed)},
        {QStringLiteral("failed"), static_cast<double>(row.counts.failed)},
        {QStringLiteral("errors"), static_cast<double>(row.counts.errors)},
        {QStringLiteral("skipped"), static_cast<double>(row.counts.skipped)},
        {QStringLiteral("identity"), identity},
    };
}

std::optional<RunRow> runFrom(const QJsonObject& object) {
    RunRow row;
    row.runUid = text(object, "uid");
    row.operatorName = text(object, "operator");
    row.station = text(object, "station");
    row.port = text(object, "port");
    row.script = text(object, "script");
    row.scriptSha256 = text(object, "sha256");
    row.started = text(object, "started");
    row.ended = text(object, "ended");
    const auto verdict = unitVerdict(text(object, "verdict"));
    // Without a uid the run's other rows could not be matched to it, and an unknown verdict word
    // has no value to map to. The other texts may be empty, as `ended` is for a run still going.
    if (!verdict || row.runUid.empty()) {
        return std::nullopt;
    }
    row.verdict = *verdict;
    row.counts.passed = count(object, "passed");
    row.counts.failed = count(object, "failed");
    row.counts.errors = count(object, "errors");
    row.counts.skipped = count(object, "skipped");
    for (const QJsonValue& pair : object.value(QLatin1String("identity")).toArray()) {
        const QJsonArray both = pair.toArray();
        // An entry that is no array reads as an empty one, so it is refused here together with a
        // pair cut to one text.
        if (both.size() != 2) {
            return std::nullopt;
        }
        row.identity.push_back(
            Captured{both.at(0).toString().toStdString(), both.at(1).toString().toStdString()});
    }
    return row;
}

// A number JSON cannot hold (not finite) goes as null and comes back as NaN: the measurement is
// kept, with no value.
QJsonValue number(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

QJsonArray measurementsArray(const std::vector<Measurement>& all) {
    QJsonArray array;
    for (const Measurement& measured : all) {
        QJsonObject object{
            {QStringLiteral("name"), text(measured.name)},
            {QStringLiteral("value"), number(measured.value)},
            {QStringLiteral("unit"), text(measured.unit)},
            {QStringLiteral("lowIn"), measured.limits.lowInclusive},
            {QStringLiteral("highIn"), measured.limits.highInclusive},
            {QStringLiteral("verdict"), QString::fromLatin1(StepVerdictWord(measured.verdict))},
        };
        // A bound that was not given leaves its key out, while one that is not finite is written
        // as null, so reading can tell the two apart.
        if (measured.limits.low) {
            object.insert(QStringLiteral("low"), number(*measured.limits.low));
        }
        if (measured.limits.high) {
            object.insert(QStringLiteral("high"), number(*measured.limits.high));
        }
        array.append(object);
    }
    return array;
}

// Gives a number as it is, NaN for null, and nothing for a missing key or another type, which the
// callers take as a broken measurement.
std::optional<double> numberFrom(const QJsonValue& value) {
    if (value.isDouble()) {
        return value.toDouble();
    }
    if (value.isNull()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::nullopt;
}

// One broken entry refuses the whole list, so a step is not read back with part of its numbers. An
// empty array is a valid list.
std::optional<std::vector<Measurement>> measurementsFrom(const QJsonValue& value) {
    if (!value.isArray()) {
        return std::nullopt;
    }
    std::vector<Measurement> all;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject object = item.toObject();
        Measurement measured;
        // The name and the two flags are kept as raw JSON values because toString() and toBool()
        // would turn a missing key into an empty name or false, and the loss would go unseen.
        const QJsonValue name = object.value(QLatin1String("name"));
        const auto measuredValue = numberFrom(object.value(QLatin1String("value")));
        const auto verdict = stepVerdict(text(object, "verdict"));
        const QJsonValue lowIn = object.value(QLatin1String("lowIn"));
        const QJsonValue highIn = object.value(QLatin1String("highIn"));
        if (!name.isString() || !measuredValue || !verdict || !lowIn.isBool() || !highIn.isBool()) {
            return std::nullopt;
        }
        measured.name = name.toString().toStdString();
        measured.value = *measuredValue;
        measured.unit = text(object, "unit");
        measured.verdict = *verdict;
        measured.limits.lowInclusive = lowIn.toBool();
        measured.limits.highInclusive = highIn.toBool();
        // Each key is paired with the address of the optional it fills, so both bounds pass the
        // same checks. With "low" at 4.5 and no "high", the low bound becomes 4.5 and the high one
        // stays unset.
        for (const auto& [key, bound] :
             {std::pair{"low", &measured.limits.low}, std::pair{"high", &measured.limits.high}}) {
            const QJsonValue given = object.value(QLatin1String(key));
            // Has to come before numberFrom, which would give nothing for the absent key and so
            // refuse a measurement with one open side.
            if (given.isUndefined()) {
                continue;
            }
            const auto read = numberFrom(given);
            if (!read) {
                return std::nullopt;
            }
            *bound = *read;
        }
        all.push_back(std::move(measured));
    }
    return all;
}

QJsonObject rowObject(const StoreRow& row) {
    if (const auto* start = std::get_if<RunStartRow>(&row)) {
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("start")},
                           {QStringLiteral("run"), runObject(start->row)}};
    }
    if (const auto* end = std::get_if<RunEndRow>(&row)) {
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("end")},
                           {QStringLiteral("run"), runObject(end->row)}};
    }
    if (const auto* identity = std::get_if<IdentityRow>(&row)) {
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("identity")},
                           {QStringLiteral("uid"), text(identity->runUid)},
                           {QStringLiteral("name"), text(identity->name)},
                           {QStringLiteral("value"), text(identity->value)},
                           {QStringLiteral("identity"), text(identity->identityText)}};
    }
    // The last alternative is taken without a test: a new row type in StoreRow needs a branch
    // above, or std::get throws here.
    const auto& step = std::get<StepDoneRow>(row);
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("step")},
                       {QStringLiteral("uid"), text(step.runUid)},
                       {QStringLiteral("seq"), step.seq},
                       {QStringLiteral("name"), text(step.step.name)},
                       {QStringLiteral("verdict"),
                        QString::fromLatin1(StepVerdictWord(step.step.verdict))},
                       {QStringLiteral("ms"), step.step.ms},
                       {QStringLiteral("expected"), text(step.step.expected)},
                       {QStringLiteral("got"), text(step.step.got)},
                       {QStringLiteral("reason"), text(step.step.reason)},
                       {QStringLiteral("measurements"), measurementsArray(step.step.measurements)}};
}

} // namespace

std::string spoolLine(const StoreRow& row) {
    // Compact output has no line breaks and JSON escapes those inside texts, so a step whose `got`
    // holds several lines is still one spool line.
    std::string line = QJsonDocument(rowObject(row)).toJson(QJsonDocument::Compact).toStdString();
    line += '\n';
    return line;
}

std::optional<StoreRow> rowFromSpoolLine(std::string_view line, int version) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(line.data(), static_cast<qsizetype>(line.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const std::string kind = text(object, "kind");
    if (kind == "start" || kind == "end") {
        const auto run = runFrom(object.value(QLatin1String("run")).toObject());
        if (!run) {
            return std::nullopt;
        }
        return kind == "start" ? StoreRow(RunStartRow{*run}) : StoreRow(RunEndRow{*run});
    }
    const std::string uid = text(object, "uid");
    if (uid.empty()) {
        return std::nullopt;
    }
    if (kind == "identity") {
        return StoreRow(IdentityRow{uid, text(object, "name"), text(object, "value"),
                                    text(object, "identity")});
    }
    if (kind != "step") {
        return std::nullopt;
    }
    StepDoneRow step;
    step.runUid = uid;
    step.seq = object.value(QLatin1String("seq")).toInt();
    const auto verdict = stepVerdict(text(object, "verdict"));
    // toInt() gives 0 for a missing or fractional number, so a seq of 2.5 is refused here too;
    // steps are numbered from 1.
    if (!verdict || step.seq < 1) {
        return std::nullopt;
    }
    step.step.name = text(object, "name");
    step.step.verdict = *verdict;
    step.step.ms = object.value(QLatin1String("ms")).toDouble();
    step.step.expected = text(object, "expected");
    step.step.got = text(object, "got");
    step.step.reason = text(object, "reason");
    // Older lines have no list to ask for, so their steps keep an empty one. From version 3 a
    // missing list means a damaged line, and [] a step that measured nothing.
    if (version >= 3) {
        auto measurements = measurementsFrom(object.value(QLatin1String("measurements")));
        if (!measurements) {
            return std::nullopt;
        }
        step.step.measurements = std::move(*measurements);
    }
    return StoreRow(std::move(step));
}

} // namespace kestrova
