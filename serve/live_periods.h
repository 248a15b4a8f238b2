#pragma once

#include <QDateTime>

#include <string>

// The periods the live page compares: this one, as far as it has gone, and the one before it.
// For now a period is the line's local day; the one place that decides it, so the page speaks
// in whatever the line counts by.
namespace kestrova {

struct LivePeriod {
    std::string label;  // "2026-12-18"
    std::string from;   // store times (UTC), [from, before)
    std::string before;
    double hours = 0.0; // how long it is (or has run so far, for the current one)
};

struct LivePeriods {
    LivePeriod current;
    LivePeriod last;
};

LivePeriods livePeriods(const QDateTime& now);

} // namespace kestrova
