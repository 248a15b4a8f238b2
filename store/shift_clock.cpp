/*
 * Maps UTC instants to the line's shifts and back. Each answer is built by period(), which gets
 * its bounds from startOf() and so from firstInstantAt(), the one place where a local clock
 * reading becomes an instant. Lookups by instant, name or day only choose which day and index to
 * hand to period(). A clock is filled in its constructor and its methods are const, and they count
 * on shifts_ being ordered by start and holding at least one entry.
 */
#include "store/shift_clock.h"

#include <QTime>

#include <array>

#include "store/local_day.h"
#include "store/run_values.h"

namespace kestrova {

namespace {

constexpr qint64 kDaySeconds = 24 * 60 * 60;

// Goes through QString so that letters beyond ASCII are lowered too, which a bytewise tolower on
// UTF-8 would not do.
std::string lowered(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

std::string localText(const QDateTime& instant, const QTimeZone& zone) {
    return instant.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
}

} // namespace

// Tries the offsets in force around the reading and keeps the earliest instant that really shows
// it. In Berlin 02:30 on 2026-10-25 comes twice, at 00:30Z and 01:30Z, and 00:30Z is returned.
QDateTime firstInstantAt(const QDate& day, const QTime& time, const QTimeZone& zone) {
    // The clock's reading as if it were UTC: the instant is this less the offset in force.
    const qint64 wall = QDateTime(day, time, QTimeZone::utc()).toSecsSinceEpoch();
    const auto offsetAt = [&zone](qint64 seconds) {
        return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()));
    };
    // A day to either side gives the offsets before and after a change of the clocks near this
    // reading.
    const std::array<int, 3> offsets{offsetAt(wall - kDaySeconds), offsetAt(wall),
                                     offsetAt(wall + kDaySeconds)};
    std::optional<qint64> first;
    int largest = offsets[0];
    for (const int offset : offsets) {
        largest = std::max(largest, offset);
        const qint64 candidate = wall - offset;
        // An offset counts only if it is in force at the instant it yields; otherwise the clock
        // would show another time there.
        if (offsetAt(candidate) == offset && (!first || candidate < *first)) {
            first = candidate;
        }
    }
    if (first) {
        return QDateTime::fromSecsSinceEpoch(*first, QTimeZone::utc());
    }
    // The clocks jump over this reading: the shift starts at the jump.
    const QDateTime beforeJump = QDateTime::fromSecsSinceEpoch(wall - largest, QTimeZone::utc());
    // The largest offset gives the earliest candidate, which lies before the jump. For 02:30 in
    // Berlin on 2026-03-29 that is 00:30Z, and the next transition is 01:00Z, when the clock goes
    // from 02:00 to 03:00.
    const QTimeZone::OffsetData jump = zone.nextTransition(beforeJump);
    if (jump.atUtc.isValid()) {
        return jump.atUtc.toUTC();
    }
    return beforeJump;
}

ShiftClock::ShiftClock() : ShiftClock(ShiftSettings{}) {}

ShiftClock::ShiftClock(const ShiftSettings& line) : shifts_(line.shifts), problems_(line.problems) {
    // One nameless shift from midnight stands for the whole day, so the other methods need no case
    // for an empty list.
    if (shifts_.empty()) {
        shifts_.push_back({0, std::string()});
    }
    LineZone found = lineZone(line.timeZone);
    zone_ = found.zone;
    zoneName_ = found.name;
    if (!found.problem.empty()) {
        problems_.push_back(found.problem);
    }
}

std::string ShiftClock::shiftNames() const {
    std::string names;
    for (const ShiftStart& shift : shifts_) {
        if (!shift.name.empty()) {
            names += (names.empty() ? "" : ", ") + shift.name;
        }
    }
    return names;
}

QDateTime ShiftClock::startOf(const QDate& day, std::size_t index) const {
    // Minute 1350 is 22:30. The minute must stay under 1440, as QTime has no hour 24.
    const int minute = shifts_[index].minuteOfDay;
    return firstInstantAt(day, QTime(minute / 60, minute % 60), zone_);
}

ShiftPeriod ShiftClock::period(const QDate& day, std::size_t index) const {
    ShiftPeriod shift;
    shift.name = shifts_[index].name;
    shift.day = day.toString(Qt::ISODate).toStdString();
    shift.fromUtc = startOf(day, index);
    // The last shift ends at the next day's first start, not a fixed time later, so neighbouring
    // shifts meet without gap or overlap even when the clocks change.
    shift.beforeUtc =
        index + 1 < shifts_.size() ? startOf(day, index + 1) : startOf(day.addDays(1), 0);
    shift.from = utcTimestamp(shift.fromUtc);
    shift.before = utcTimestamp(shift.beforeUtc);
    shift.localFrom = localText(shift.fromUtc, zone_);
    shift.localBefore = localText(shift.beforeUtc, zone_);
    shift.zone = zoneName_;
    shift.label = (shift.name.empty() ? "" : "shift " + shift.name + " of ") + shift.day + ", " +
                  shift.localFrom + " to " + shift.localBefore + " (" + shift.zone + ")";
    return shift;
}

QDate ShiftClock::dayOf(const QDateTime& instant) const {
    return instant.toTimeZone(zone_).date();
}

ShiftPeriod ShiftClock::at(const QDateTime& instant) const {
    const QDate today = dayOf(instant);
    // A shift starts on the local day it belongs to, so the instant's shift began on its own
    // day or, running past midnight, on the day before.
    for (QDate day = today.addDays(1); day >= today.addDays(-2); day = day.addDays(-1)) {
        // Latest start first: at 02:00 on the 18th, with starts at 06:00, 14:00 and 22:00, the
        // first start not after the instant is 22:00 on the 17th.
        for (std::size_t index = shifts_.size(); index-- > 0;) {
            if (startOf(day, index) > instant) {
                continue;
            }
            ShiftPeriod shift = period(day, index);
            // Two starts inside a skipped hour both fall on the jump, so the earlier shift is
            // empty and can hold no instant.
            if (instant < shift.beforeUtc) {
                return shift;
            }
        }
    }
    // Only a zone whose clocks jump by more than a day comes here.
    return period(today, 0);
}

ShiftPeriod ShiftClock::before(const ShiftPeriod& shift) const {
    // Shifts meet end to end, so a millisecond before this start lies in the previous one.
    return at(shift.fromUtc.addMSecs(-1));
}

std::optional<std::size_t> ShiftClock::indexNamed(const std::string& name) const {
    for (std::size_t index = 0; index < shifts_.size(); ++index) {
        // The nameless whole-day entry is passed over, so an empty name finds nothing. Of two
        // equal names the first wins.
        if (!shifts_[index].name.empty() && lowered(shifts_[index].name) == lowered(name)) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<ShiftPeriod> ShiftClock::named(const std::string& name,
                                             const std::string& day) const {
    const QDate date = QDate::fromString(QString::fromStdString(day), Qt::ISODate);
    const std::optional<std::size_t> index = indexNamed(name);
    // The length check refuses text that carries more than the date, whatever the date parser
    // accepts.
    if (!index || day.size() != 10 || !date.isValid()) {
        return std::nullopt;
    }
    return period(date, *index);
}

std::optional<ShiftPeriod> ShiftClock::latestNamed(const std::string& name,
                                                   const QDateTime& now) const {
    const std::optional<std::size_t> index = indexNamed(name);
    if (!index) {
        return std::nullopt;
    }
    const QDate today = dayOf(now);
    // Only the start is compared, so a finished shift counts too: asked at 10:00 on the 18th, a
    // Night from 22:00 is that of the 17th.
    for (QDate day = today; day >= today.addDays(-2); day = day.addDays(-1)) {
        if (startOf(day, *index) <= now) {
            return period(day, *index);
        }
    }
    return std::nullopt;
}

ThisAndLastShift thisAndLastShift(const ShiftSettings& line, const QDateTime& nowUtc) {
    // One clock serves both shifts, so they share the same zone and starts.
    const ShiftClock clock(line);
    ThisAndLastShift shifts;
    shifts.current = clock.at(nowUtc);
    shifts.last = clock.before(shifts.current);
    shifts.problems = clock.problems();
    return shifts;
}

std::string queryZone(const ShiftSettings& line) {
    return !line.timeZone.empty() && lineZone(line.timeZone).problem.empty() ? line.timeZone
                                                                             : std::string();
}

void setShift(ShiftQuery& query, const ShiftPeriod& shift) {
    query.startedFrom = shift.from;
    query.startedBefore = shift.before;
    // Both days are the day the shift started, even when it runs past midnight; the UTC bounds
    // above are what select its runs. Zone, station and keys stay as the caller set them.
    query.fromDay = shift.day;
    query.toDay = shift.day;
    query.periodName = shift.label;
}

} // namespace kestrova
