#include "headless/report_options.h"

#include "headless/option_words.h"
#include "store/shift_reader.h"

namespace kestrova {

bool WantsReport(const std::vector<std::string>& args) {
    return HasOption(args, "--report");
}

ReportOptionsResult ParseReportOptions(const std::vector<std::string>& args) {
    ReportOptionsResult result;
    ReportOptions& options = result.options;
    struct Value {
        const char* name;
        std::string* target;
    };
    std::string answerWait;
    const Value values[] = {
        {"--report", &options.target},
        {"--html", &options.htmlPath},
        {"--from", &options.query.fromDay},
        {"--to", &options.query.toDay},
        {"--station", &options.query.station},
        {"--unit-key", &options.query.unitKey},
        {"--firmware-key", &options.query.firmwareKey},
        {"--results-wait", &answerWait},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const Value* found = nullptr;
        for (const Value& value : values) {
            if (IsOption(arg, value.name)) {
                found = &value;
                break;
            }
        }
        if (found == nullptr) {
            result.error = "unknown argument for a report: " + arg;
            return result;
        }
        if (!TakeOptionValue(args, i, found->name, *found->target, result.error)) {
            return result;
        }
    }
    std::uint64_t waitSeconds = 0;
    if (!answerWait.empty()) {
        if (!ReadCount(answerWait, 1, kMaxResultsWait, waitSeconds)) {
            result.error = "--results-wait needs seconds from 1 to " + std::to_string(kMaxResultsWait);
            return result;
        }
        options.answerWait = std::chrono::seconds(waitSeconds);
    }
    const ShiftQuery& query = options.query;
    if (!startedBounds(query.fromDay, query.toDay)) {
        result.error = "--from and --to take a day as YYYY-MM-DD";
    } else if (!query.fromDay.empty() && !query.toDay.empty() && query.fromDay > query.toDay) {
        result.error = "--from " + query.fromDay + " is after --to " + query.toDay;
    }
    return result;
}

std::string ReportUsage() {
    return R"(
Shift reports from a results store (no window, no display needed):
  --report TARGET     read the results store TARGET (a database file, or
                      postgresql://USER@HOST:PORT/DB) and print the headline figures:
                      units, first-pass and final yield, retests, units to repair, the
                      most failing step
  --html FILE         instead write the whole report as one HTML page (no network, no
                      script; prints on A4): figures per day, firmware and station,
                      failing steps, unit time, units to repair, with charts
  --from DAY          count runs that started on DAY (YYYY-MM-DD, UTC) or later
  --to DAY            count runs that started on DAY or earlier
  --station NAME      count one station's runs only
  --unit-key NAME     the capture that names a unit (serial unless told)
  --firmware-key NAME the capture the firmware figures go by (firmware unless told)
  --results-wait S    give up on a store that has not answered within S seconds
                      (default 30)
)";
}

} // namespace kestrova
