#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <string>
#include <vector>

#include "state/shift_settings.h"
#include "store/shift_figures.h"

// The line's shifts in its local time ([Line] Shifts and TimeZone), told from UTC instants,
// which is all the store keeps. A shift runs from its start to the next shift's start; the
// last of a day runs past midnight and belongs to the day it started. Starts are local clock
// times, so across a change of the clocks a shift is an hour shorter or longer (a 22:00 to
// 06:00 Night is 7 or 9 hours); a start the clocks skip begins at the instant they jump
// past it, and a start they pass twice begins at the first. Without shifts the shift is the
// whole local day.
namespace kestrova {

struct ShiftPeriod {
    std::string name; // empty when no shifts are set: the whole local day
    std::string day;  // the local day it belongs to (the day it started), YYYY-MM-DD
    QDateTime fromUtc;
    QDateTime beforeUtc; // the next shift's start, not part of this one
    std::string from;    // fromUtc and beforeUtc as store times, [from, before)
    std::string before;
    std::string localFrom; // "2026-12-17 22:00", in the zone
    std::string localBefore;
    std::string zone; // "Europe/Berlin"
    // "shift Night of 2026-12-17, 2026-12-17 22:00 to 2026-12-18 06:00 (Europe/Berlin)";
    // without shifts "2026-12-17, 2026-12-17 00:00 to 2026-12-18 00:00 (Europe/Berlin)".
    std::string label;
};

class ShiftClock {
public:
    // The system's zone and no shifts: whole local days.
    ShiftClock();
    // The settings' shifts in their zone (the system's when it is empty or unknown).
    explicit ShiftClock(const ShiftSettings& line);

    // The settings' problems and an unknown zone, one line each: for the face to say once.
    const std::vector<std::string>& problems() const { return problems_; }
    const QTimeZone& zone() const { return zone_; }
    const std::string& zoneName() const { return zoneName_; }
    const std::vector<ShiftStart>& shifts() const { return shifts_; }
    // The shifts' names in order of their starts, ", " between; empty without shifts.
    std::string shiftNames() const;

    // The shift the instant falls in.
    ShiftPeriod at(const QDateTime& instant) const;
    // The shift just before this one.
    ShiftPeriod before(const ShiftPeriod& shift) const;
    // The shift of that name (letter case ignored) belonging to a local day (YYYY-MM-DD);
    // nullopt for a name no shift has or a day that is no YYYY-MM-DD.
    std::optional<ShiftPeriod> named(const std::string& name, const std::string& day) const;
    // The latest shift of that name that has started by `now` (it may still be running).
    std::optional<ShiftPeriod> latestNamed(const std::string& name, const QDateTime& now) const;
    // The local day of an instant, YYYY-MM-DD, in the zone.
    QDate dayOf(const QDateTime& instant) const;

private:
    ShiftPeriod period(const QDate& day, std::size_t index) const;
    QDateTime startOf(const QDate& day, std::size_t index) const;
    std::optional<std::size_t> indexNamed(const std::string& name) const;

    std::vector<ShiftStart> shifts_; // never empty: without shifts, one at 00:00 with no name
    QTimeZone zone_;
    std::string zoneName_;
    std::vector<std::string> problems_;
};

// The first instant at which the zone's clock reads `time` on `day`, or has jumped past it.
QDateTime firstInstantAt(const QDate& day, const QTime& time, const QTimeZone& zone);

// For a face that follows the line as it runs (the live page): the shift under way and the
// one before it, each with its label, from the settings' shifts and zone at `nowUtc`.
// `problems` as ShiftClock::problems(), for the face to say once.
struct ThisAndLastShift {
    ShiftPeriod current;
    ShiftPeriod last;
    std::vector<std::string> problems;
};
ThisAndLastShift thisAndLastShift(const ShiftSettings& line, const QDateTime& nowUtc);

// The zone for a query's days (ShiftQuery::zone): the settings' zone when this machine knows
// it; empty, the system's, otherwise (ShiftClock::problems says an unknown one).
std::string queryZone(const ShiftSettings& line);

// The query counts the shift's runs: its UTC bounds, its day, its label as the period's name.
void setShift(ShiftQuery& query, const ShiftPeriod& shift);

} // namespace kestrova
