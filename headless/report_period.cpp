/*
 * Turns the period words of ReportOptions into bounds in its query, as seen from one instant in
 * the line's zone. resolveReportPeriod works in order: --day becomes both bounds, then day words
 * become dates, then a shift is looked up and set. The clock's problems are only passed on, while
 * an error stops the work with the query partly filled, so the error must be checked before the
 * query is used.
 */
#include "headless/report_period.h"

#include "store/local_day.h"
#include "store/shift_clock.h"

namespace kestrova {

bool isDayWord(const std::string& day) {
    return day == "today" || day == "yesterday";
}

bool isReportDay(const std::string& day) {
    return day.empty() || isDayWord(day) || LocalDayNamed(day).has_value();
}

ReportPeriod resolveReportPeriod(ReportOptions& options, const ShiftSettings& line,
                                 const QDateTime& nowUtc) {
    ReportPeriod period;
    const ShiftClock clock(line);
    period.problems = clock.problems();
    ShiftQuery& query = options.query;
    query.zone = queryZone(line);
    const QDate today = clock.dayOf(nowUtc);
    // Only day words change; a date or an empty bound comes back as it is, so bounds already set
    // from --day can go through a second time.
    const auto dayOf = [&today](const std::string& word) {
        const QDate date = word == "yesterday" ? today.addDays(-1) : today;
        return isDayWord(word) ? date.toString(Qt::ISODate).toStdString() : word;
    };
    if (!options.day.empty()) {
        query.fromDay = dayOf(options.day);
        query.toDay = query.fromDay;
        if (isDayWord(options.day)) {
            query.periodName = options.day + ", " + query.fromDay;
        }
    }
    query.fromDay = dayOf(query.fromDay);
    query.toDay = dayOf(query.toDay);
    // Compared again after the parser: "--from today --to yesterday" shows its wrong order only
    // once both are dates.
    if (!query.fromDay.empty() && !query.toDay.empty() && query.fromDay > query.toDay) {
        period.error = "--from " + query.fromDay + " is after --to " + query.toDay;
        return period;
    }
    if (options.shift.empty()) {
        return period;
    }
    if (!line.problems.empty()) {
        period.error = "--shift needs the settings file's [Line] Shifts put right first";
        return period;
    }
    std::optional<ShiftPeriod> shift;
    if (options.shift == "this" || options.shift == "last") {
        const ThisAndLastShift shifts = thisAndLastShift(line, nowUtc);
        shift = options.shift == "this" ? shifts.current : shifts.last;
    } else {
        shift = clock.latestNamed(options.shift, nowUtc);
        if (!shift) {
            period.error = "--shift " + options.shift + ": " +
                           (clock.shiftNames().empty()
                                ? std::string("the settings file's [Line] Shifts names no shifts")
                                : "no shift of that name; the shifts are " + clock.shiftNames());
            return period;
        }
    }
    setShift(query, *shift);
    return period;
}

} // namespace kestrova
