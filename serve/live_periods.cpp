#include "serve/live_periods.h"

#include <algorithm>

#include "store/local_day.h"
#include "store/run_values.h"

namespace kestrova {
namespace {

double hoursBetween(const std::string& from, const std::string& before) {
    const QDateTime start = QDateTime::fromString(QString::fromStdString(from), Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(QString::fromStdString(before), Qt::ISODateWithMs);
    if (!start.isValid() || !end.isValid()) {
        return 0.0;
    }
    return std::max(0.0, static_cast<double>(start.msecsTo(end)) / 3'600'000.0);
}

} // namespace

LivePeriods livePeriods(const QDateTime& now) {
    const LocalDay today = LocalDayOf(now);
    // The day before: a moment before today's start, in local time (a day may be 23 or 25 h).
    const QDateTime todayStart =
        QDateTime::fromString(QString::fromStdString(today.from), Qt::ISODateWithMs);
    const LocalDay yesterday = LocalDayOf(todayStart.addSecs(-1));
    LivePeriods periods;
    periods.current = {today.day, today.from, today.before,
                       hoursBetween(today.from, utcTimestamp(now))};
    periods.last = {yesterday.day, yesterday.from, yesterday.before,
                    hoursBetween(yesterday.from, yesterday.before)};
    return periods;
}

} // namespace kestrova
