#include "store/local_day.h"

#include <QTimeZone>

#include "store/run_values.h"

namespace kestrova {

namespace {

LocalDay dayOf(const QDate& date) {
    return {date.toString(Qt::ISODate).toStdString(), utcTimestamp(date.startOfDay()),
            utcTimestamp(date.addDays(1).startOfDay())};
}

} // namespace

LocalDay LocalDayOf(const QDateTime& when) {
    return dayOf(when.toLocalTime().date());
}

LocalDay LocalToday() {
    return LocalDayOf(QDateTime::currentDateTime());
}

std::optional<LocalDay> LocalDayNamed(const std::string& day) {
    const QDate date = QDate::fromString(QString::fromStdString(day), Qt::ISODate);
    if (day.size() != 10 || !date.isValid()) {
        return std::nullopt;
    }
    return dayOf(date);
}

std::string LocalDayOfStoreTime(const std::string& storeTime) {
    const QDateTime when =
        QDateTime::fromString(QString::fromStdString(storeTime), Qt::ISODateWithMs);
    return when.isValid() ? when.toLocalTime().date().toString(Qt::ISODate).toStdString()
                          : std::string();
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
    const std::string day = LocalDayOfStoreTime(storeTime);
    if (const std::optional<LocalDay> named = LocalDayNamed(day)) {
        current_ = *named;
    }
    return day;
}

std::string LocalZoneName() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!id.isEmpty()) {
        return id.toStdString();
    }
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    return QTimeZone(offset).displayName(QTimeZone::StandardTime, QTimeZone::OffsetName)
        .toStdString();
}

} // namespace kestrova
