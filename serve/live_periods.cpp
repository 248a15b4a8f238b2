/*
 * Turns the shift under way and the one before it into periods with their length in hours,
 * measuring the first up to now and the second to its end.
 */
#include "serve/live_periods.h"

#include <algorithm>

#include "store/shift_clock.h"

namespace kestrova {
namespace {

double hoursBetween(const QDateTime& start, const QDateTime& end) {
    if (!start.isValid() || !end.isValid()) {
        return 0.0;
    }
    // An end before the start counts as zero; 5,400,000 ms gives 1.5.
    return std::max(0.0, static_cast<double>(start.msecsTo(end)) / 3'600'000.0);
}

LivePeriod livePeriod(const ShiftPeriod& shift, const QDateTime& end) {
    return {shift.label, shift.from, shift.before, hoursBetween(shift.fromUtc, end)};
}

} // namespace

LivePeriods livePeriods(const ShiftSettings& line, const QDateTime& now) {
    const ThisAndLastShift shifts = thisAndLastShift(line, now.toUTC());
    return {livePeriod(shifts.current, now.toUTC()),
            livePeriod(shifts.last, shifts.last.beforeUtc)};
}

} // namespace kestrova
