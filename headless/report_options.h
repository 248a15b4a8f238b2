#pragma once

#include <QDateTime>

#include <chrono>
#include <string>
#include <vector>

#include "store/shift_figures.h"
#include "store/store_reading.h"

// The command line of a shift report: kestrova-tester --report TARGET [--html FILE]
// [--from DAY] [--to DAY] [--day DAY] [--shift this|last|NAME] [--settings FILE]
// [--station NAME] [--unit-key NAME] [--firmware-key NAME]; or of a unit's history:
// kestrova-tester --report TARGET --unit SERIAL [--unit-key NAME] [--firmware-key NAME].
namespace kestrova {

struct ReportOptions {
    std::string target;   // the results store, as for --results
    std::string htmlPath; // empty: the headline figures as text
    ShiftQuery query;
    std::string unit; // not empty: this unit's history instead of the shift's figures
    // The period in the line's words, turned into the query's bounds once the settings' shifts
    // and zone are read (headless/report_period.h): "this", "last" or a shift's name; a day
    // or "today"/"yesterday" for --day (query.fromDay and toDay may hold those words too).
    std::string shift;
    std::string day;
    std::string settingsPath; // [Line] from; empty: the settings file beside the program
    QDateTime now;            // the instant "this", "last" and "today" count from; invalid: now
    std::chrono::seconds answerWait = kStoreAnswerWait; // for the store's answer
};

struct ReportOptionsResult {
    ReportOptions options;
    std::string error; // empty when understood
};

// True when the arguments ask for a report (--report anywhere).
bool WantsReport(const std::vector<std::string>& args);

// `args` excludes the program name.
ReportOptionsResult ParseReportOptions(const std::vector<std::string>& args);

// The usage lines of a report, for the program's --help.
std::string ReportUsage();

} // namespace kestrova
