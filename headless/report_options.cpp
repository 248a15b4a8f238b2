/*
 * Reads the words of a report's command line into ReportOptions and refuses combinations that
 * contradict each other. ParseReportOptions first copies each option's text to its place through a
 * table, then converts the wait and the breakdown and checks the periods. Day words stay words
 * here, since their dates depend on the line's zone; resolveReportPeriod names them later. The
 * first problem found becomes the result's error, and the options may then be half filled, so a
 * caller looks at the error first.
 */
#include "headless/report_options.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "headless/option_words.h"
#include "headless/report_period.h"

namespace kestrova {

bool WantsReport(const std::vector<std::string>& args) {
    return HasOption(args, "--report");
}

ReportOptionsResult ParseReportOptions(const std::vector<std::string>& args) {
    ReportOptionsResult result;
    ReportOptions& options = result.options;
    // A row ties an option to the text it fills, either in the result itself or in a local that is
    // converted further down. A new option with a value starts with a row here and a line in
    // ReportUsage.
    struct Value {
        const char* name;
        std::string* target;
    };
    // These two wait here as text for their checks; left empty, they keep the defaults of
    // ReportOptions.
    std::string answerWait;
    std::string measurementsBy;
    const Value values[] = {
        {"--report", &options.target},
        {"--html", &options.htmlPath},
        {"--unit", &options.unit},
        {"--from", &options.query.fromDay},
        {"--to", &options.query.toDay},
        {"--day", &options.day},
        {"--shift", &options.shift},
        {"--settings", &options.settingsPath},
        {"--station", &options.query.station},
        {"--unit-key", &options.query.unitKey},
        {"--firmware-key", &options.query.firmwareKey},
        {"--results-wait", &answerWait},
        {"--measurements-by", &measurementsBy},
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
        // A stray word ends the parsing, so a mistyped option cannot be passed over and give a
        // report on other runs than asked for.
        if (found == nullptr) {
            result.error = "unknown argument for a report: " + arg;
            return result;
        }
        // i may come back moved: for "--unit" "A1" it steps on to the value and the loop's ++i
        // then reaches the next option, while "--unit=A1" leaves i where it is.
        if (!TakeOptionValue(args, i, found->name, *found->target, result.error)) {
            return result;
        }
    }
    std::uint64_t waitSeconds = 0;
    if (!answerWait.empty()) {
        // Both ends count: 1 and 86400 are taken, 0 and 86401 are refused.
        if (!ReadCount(answerWait, 1, kMaxResultsWait, waitSeconds)) {
            result.error = "--results-wait needs seconds from 1 to " + std::to_string(kMaxResultsWait);
            return result;
        }
        options.answerWait = std::chrono::seconds(waitSeconds);
    }
    if (!measurementsBy.empty()) {
        const std::pair<const char*, ShiftQuery::Breakdown> kinds[] = {
            {"station", ShiftQuery::Breakdown::Station},
            {"firmware", ShiftQuery::Breakdown::Firmware},
            {"day", ShiftQuery::Breakdown::Day}};
        const auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                       [&](const auto& k) { return measurementsBy == k.first; });
        if (kind == std::end(kinds)) {
            result.error = "--measurements-by takes station, firmware or day";
            return result;
        }
        options.query.capabilityBy = kind->second;
    }
    const ShiftQuery& query = options.query;
    // One bound is enough to make a period of days; the other stays an open end, which isReportDay
    // accepts as an empty text.
    const bool days = !query.fromDay.empty() || !query.toDay.empty();
    // A unit's history covers all its runs, so a page, a period or a station is refused rather
    // than silently ignored. The unit and firmware keys stay allowed, as the history uses both.
    if (!options.unit.empty() &&
        (!options.htmlPath.empty() || days || !query.station.empty() || !options.day.empty() ||
         !options.shift.empty())) {
        result.error = "--unit lists every run of the unit as text: leave out --html, --from, "
                       "--to, --day, --shift and --station";
    } else if (!isReportDay(query.fromDay) || !isReportDay(query.toDay)) {
        result.error = "--from and --to take a day as YYYY-MM-DD, today or yesterday";
    } else if (!query.fromDay.empty() && !query.toDay.empty() && !isDayWord(query.fromDay) &&
               !isDayWord(query.toDay) && query.fromDay > query.toDay) {
        // YYYY-MM-DD sorts as text in date order, so 03-10 comes after 03-09 of the same year. A
        // day word would compare as letters, so a pair with one is left for resolveReportPeriod to
        // compare.
        result.error = "--from " + query.fromDay + " is after --to " + query.toDay;
    } else if (!options.day.empty() && !isReportDay(options.day)) {
        result.error = "--day takes a day as YYYY-MM-DD, today or yesterday";
    } else if (!options.day.empty() && days) {
        // --day, --shift and the --from/--to pair exclude one another, since each of them sets the
        // bounds of the same query.
        result.error = "--day is a period of its own: not with --from or --to";
    } else if (!options.shift.empty() && (days || !options.day.empty())) {
        result.error = "--shift is a period of its own: not with --from, --to or --day";
    }
    return result;
}

// RunReport also prints this after a parse error, so it has to keep step with the table and the
// rules in ParseReportOptions.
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
  --from DAY          count runs that started on DAY or later: YYYY-MM-DD, today or
                      yesterday, a local day in the line's time zone
  --to DAY            count runs that started on DAY or earlier
  --day DAY           count one day's runs (--from DAY --to DAY)
  --shift WHICH       count one shift's runs: this (the shift under way), last (the
                      one before it) or a shift's name (its latest that has started);
                      shifts and time zone from the settings file's [Line] Shifts and
                      TimeZone (without shifts a shift is the whole local day)
  --settings FILE     read [Line] from FILE (default: the settings file beside the
                      program)
  --station NAME      count one station's runs only ("no such station", exit 1, for a
                      station the store has no run of)
  --unit SERIAL       instead list every run of that unit, oldest first: its start in
                      local time, station, port, operator, verdict, failing step and
                      why, firmware ("no such unit", exit 1, when it has none)
  --unit-key NAME     the capture that names a unit (serial unless told)
  --firmware-key NAME the capture the firmware figures go by (firmware unless told)
  --results-wait S    give up on a store that has not answered within S seconds
                      (default 30)
  --measurements-by G the measurements' figures also per station, firmware or day
                      (every measurement and limit set is always shown over the period:
                      count, mean, std. dev., min, max, share out of limits, Cp, Cpk,
                      flagged under Cpk 1.33, the units nearest a limit)
)";
}

} // namespace kestrova
