/*
 * Turns UTC store times into local days, and local days into UTC bounds that can be compared with
 * store times. The day lookups with and without a zone share the helpers in the unnamed namespace,
 * where a null zone pointer stands for the system's local time. LocalDays remembers the last day
 * on top of them, and lineZone picks a zone that callers can pass in. Text that cannot be read as
 * a day gives an empty string or nullopt.
 */
#include "store/local_day.h"

#include "store/run_values.h"

namespace kestrova {

namespace {

// No zone: the system's local time, as QDateTime keeps it.
LocalDay dayOf(const QDate& date, const QTimeZone* zone) {
    // The end is the start of the next date, not 24 hours later, so days on which the clocks
    // change come out right: in Europe/Berlin 2026-03-29 runs from 23:00 UTC the evening before to
    // 22:00 UTC, 23 hours.
    const QDateTime from = zone != nullptr ? date.startOfDay(*zone) : date.startOfDay();
    const QDateTime before =
        zone != nullptr ? date.addDays(1).startOfDay(*zone) : date.addDays(1).startOfDay();
    return {date.toString(Qt::ISODate).toStdString(), utcTimestamp(from), utcTimestamp(before)};
}

QDate dateIn(const QDateTime& when, const QTimeZone* zone) {
    return zone != nullptr ? when.toTimeZone(*zone).date() : when.toLocalTime().date();
}

std::optional<LocalDay> dayNamed(const std::string& day, const QTimeZone* zone) {
    const QDate date = QDate::fromString(QString::fromStdString(day), Qt::ISODate);
    // Qt's ISO date parsing also accepts text that goes on after the date, such as a full
    // timestamp; the length check admits ten characters only.
    if (day.size() != 10 || !date.isValid()) {
        return std::nullopt;
    }
    return dayOf(date, zone);
}

std::string dayOfStoreTime(const std::string& storeTime, const QTimeZone* zone) {
    const QDateTime when =
        QDateTime::fromString(QString::fromStdString(storeTime), Qt::ISODateWithMs);
    return when.isValid() ? dateIn(when, zone).toString(Qt::ISODate).toStdString() : std::string();
}

} // namespace

LocalDay LocalDayOf(const QDateTime& when) {
    return dayOf(dateIn(when, nullptr), nullptr);
}

LocalDay LocalDayOf(const QDateTime& when, const QTimeZone& zone) {
    return dayOf(dateIn(when, &zone), &zone);
}

LocalDay LocalToday() {
    return LocalDayOf(QDateTime::currentDateTime());
}

std::optional<LocalDay> LocalDayNamed(const std::string& day) {
    return dayNamed(day, nullptr);
}

std::optional<LocalDay> LocalDayNamed(const std::string& day, const QTimeZone& zone) {
    return dayNamed(day, &zone);
}

std::string LocalDayOfStoreTime(const std::string& storeTime) {
    return dayOfStoreTime(storeTime, nullptr);
}

std::string LocalDayOfStoreTime(const std::string& storeTime, const QTimeZone& zone) {
    return dayOfStoreTime(storeTime, &zone);
}

std::string LocalTimeOfStoreTime(const std::string& storeTime) {
    const QDateTime when =
        QDateTime::fromString(QString::fromStdString(storeTime), Qt::ISODateWithMs);
    return when.isValid()
               ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()
               : storeTime;
}

std::string LocalDays::dayOf(const std::string& storeTime) {
    // Store times are one fixed-width form: they compare as text.
    if (!current_.day.empty() && storeTime >= current_.from && storeTime < current_.before) {
        return current_.day;
    }
    const QTimeZone* zone = zone_ ? &*zone_ : nullptr;
    const std::string day = dayOfStoreTime(storeTime, zone);
    // An unreadable time gives an empty day, which dayNamed refuses, so the remembered day stays
    // and can still serve the next time.
    if (const std::optional<LocalDay> named = dayNamed(day, zone)) {
        current_ = *named;
    }
    return day;
}

std::string LocalZoneName() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!id.isEmpty()) {
        return id.toStdString();
    }
    // The offset in force now, in seconds: 3600 becomes "UTC+01:00". Where summer time applies,
    // the name changes with the season.
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    return QTimeZone(offset).displayName(QTimeZone::StandardTime, QTimeZone::OffsetName)
        .toStdString();
}

std::string LocalZoneName(const QTimeZone& zone) {
    const QByteArray id = zone.id();
    return id.isEmpty() ? LocalZoneName() : id.toStdString();
}

LineZone lineZone(const std::string& ianaName) {
    LineZone line;
    if (!ianaName.empty()) {
        const QByteArray id = QByteArray::fromStdString(ianaName);
        // Asked first because a QTimeZone built from an unknown id is invalid; such a name falls
        // through to the system's zone.
        if (QTimeZone::isTimeZoneIdAvailable(id)) {
            line.zone = QTimeZone(id);
            line.name = ianaName;
            return line;
        }
    }
    line.zone = QTimeZone::systemTimeZone();
    line.name = LocalZoneName();
    if (!ianaName.empty()) {
        line.problem = "[Line] TimeZone: no time zone is named \"" + ianaName +
                       "\" on this machine; the system's zone (" + line.name + ") is used";
    }
    return line;
}

} // namespace kestrova
