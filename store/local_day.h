#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <string>

// The line's days are its local days, in the system's time zone or the one the settings name
// ([Line] TimeZone); the store keeps UTC times. The two meet here, once, for every face: the
// station's day, the report's period and its days, the Results window. Each function without
// a zone tells the system's days.
namespace kestrova {

// A local day: YYYY-MM-DD, and its bounds as the store's UTC times, [from, before).
struct LocalDay {
    std::string day;
    std::string from;
    std::string before;
};

LocalDay LocalDayOf(const QDateTime& when);
LocalDay LocalDayOf(const QDateTime& when, const QTimeZone& zone);
// Today, in the system's time zone.
LocalDay LocalToday();
// The local day a YYYY-MM-DD names; nullopt for any other text.
std::optional<LocalDay> LocalDayNamed(const std::string& day);
std::optional<LocalDay> LocalDayNamed(const std::string& day, const QTimeZone& zone);
// The local day (YYYY-MM-DD) of a store time; empty when the text is no store time.
std::string LocalDayOfStoreTime(const std::string& storeTime);
// A store time as the line reads it, in local time to the second: "2026-12-18 14:03:12". Text
// that is no store time is given back as it is (it is still data, never dropped).
std::string LocalTimeOfStoreTime(const std::string& storeTime);
std::string LocalDayOfStoreTime(const std::string& storeTime, const QTimeZone& zone);
// The local days of store times that mostly come in order (a period's runs, by start): one
// conversion a day, not one a time, since a conversion costs as much as the rest of a run's
// figures.
class LocalDays {
public:
    LocalDays() = default;
    explicit LocalDays(QTimeZone zone) : zone_(std::move(zone)) {}
    std::string dayOf(const std::string& storeTime);

private:
    std::optional<QTimeZone> zone_; // none: the system's
    LocalDay current_;
};

// The zone the days are told in: "Europe/Berlin", or "UTC+01:00" when the system names none.
std::string LocalZoneName();
std::string LocalZoneName(const QTimeZone& zone);

// The zone an IANA name in the settings names. Empty: the system's. A name this machine does
// not know gives the system's zone too, and `problem` says so.
struct LineZone {
    QTimeZone zone;
    std::string name; // as LocalZoneName tells it
    std::string problem;
};
LineZone lineZone(const std::string& ianaName);

} // namespace kestrova
