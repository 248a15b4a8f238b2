#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "store/shift_figures.h"
#include "store/store_reading.h"

// The command line of a shift report: kestrova-tester --report TARGET [--html FILE]
// [--from DAY] [--to DAY] [--station NAME] [--unit-key NAME] [--firmware-key NAME]; or of a
// unit's history: kestrova-tester --report TARGET --unit SERIAL [--unit-key NAME]
// [--firmware-key NAME].
namespace kestrova {

struct ReportOptions {
    std::string target;   // the results store, as for --results
    std::string htmlPath; // empty: the headline figures as text
    ShiftQuery query;
    std::string unit; // not empty: this unit's history instead of the shift's figures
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
