#pragma once

#include <QDateTime>

#include <string>
#include <vector>

#include "headless/report_options.h"
#include "state/shift_settings.h"

// A report's period in the line's words, turned into the store's UTC bounds: a shift (this,
// last, or the latest of a name), and the days today and yesterday, all in the line's time
// zone ([Line] TimeZone, the system's by default).
namespace kestrova {

// "today" and "yesterday".
bool isDayWord(const std::string& day);
// Empty (an open end), a day word or a YYYY-MM-DD that names a day.
bool isReportDay(const std::string& day);

// What resolving tells: the settings' problems (an entry of [Line] Shifts it cannot take, an
// unknown zone), for the report to say once; and, when the period cannot be had, why.
struct ReportPeriod {
    std::vector<std::string> problems;
    std::string error;
};

// Fills options.query from the period's words at `nowUtc`: the line's zone, the days that
// "today" and "yesterday" name there, a shift's UTC bounds and its label (the headline's and
// the page's period). A --shift over [Line] Shifts that could not be read is refused, not
// guessed; without shifts set, "this" and "last" are whole local days.
ReportPeriod resolveReportPeriod(ReportOptions& options, const ShiftSettings& line,
                                 const QDateTime& nowUtc);

} // namespace kestrova
