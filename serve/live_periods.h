#pragma once

#include <QDateTime>

#include <string>

#include "state/shift_settings.h"

// The periods the live page compares: the line's shift under way, as far as it has gone, and
// the one before it ([Line] Shifts in its zone; without shifts, the local day and the day
// before). The one place that decides it, so the page speaks as the report and the Results
// window do.
namespace kestrova {

struct LivePeriod {
    std::string label;  // "shift Night of 2026-12-17, 2026-12-17 22:00 to 2026-12-18 06:00 (...)"
    std::string from;   // store times (UTC), [from, before)
    std::string before;
    double hours = 0.0; // how long it is (or has run so far, for the current one)
};

struct LivePeriods {
    LivePeriod current;
    LivePeriod last;
};

LivePeriods livePeriods(const ShiftSettings& line, const QDateTime& now);

} // namespace kestrova
