/*
 * Turns a shift's figures and a unit's run history into plain lines for the command line. The
 * headline is put together from the smaller texts for the period and for the units not passed, and
 * the history takes its values from the same cells as the history table. The functions only read
 * their arguments and return new text, so they can be called in any order.
 */
#include "report/shift_text.h"

#include "report/html_text.h"
#include "report/shift_tables.h"
#include "store/local_day.h"
#include "verdict/unit_identity.h"

namespace kestrova {

// A named period hides its days altogether. After that the open ends are ruled out one by one, so
// the last line has both days and writes them once when they are equal: 2026-01-05 to 2026-01-05
// becomes "2026-01-05".
std::string periodText(const ShiftQuery& query) {
    if (!query.periodName.empty()) {
        return query.periodName;
    }
    if (query.fromDay.empty() && query.toDay.empty()) {
        return "every day";
    }
    if (query.toDay.empty()) {
        return "from " + query.fromDay;
    }
    if (query.fromDay.empty()) {
        return "to " + query.toDay;
    }
    return query.fromDay == query.toDay ? query.fromDay : query.fromDay + " to " + query.toDay;
}

std::string noSuchStationText(const std::string& station, const std::string& store) {
    return "no such station: " + PrintableValue(station) + " (results store " + store +
           " has no run of it)";
}

std::string repairCountText(std::size_t units) {
    return std::to_string(units) +
           " units did not pass their last run (failed, ended in an error or refused)" +
           (units > kRepairRowsShown
                ? "; the latest " + std::to_string(kRepairRowsShown) + " are listed"
                : std::string());
}

std::string historyCountText(const UnitHistory& history) {
    // Singular only for exactly one run, so an empty history reads "0 runs".
    return PrintableValue(history.unitKey) + " " + PrintableValue(history.unit) + ": " +
           std::to_string(history.runs.size()) + (history.runs.size() == 1 ? " run" : " runs") +
           ", times in " + PrintableValue(LocalZoneName());
}

std::string noSuchUnitText(const UnitHistory& history, const std::string& store) {
    return "no such unit: no run in results store " + store + " has " +
           PrintableValue(history.unitKey) + " " + PrintableValue(history.unit);
}

std::string unitHistoryText(const UnitHistory& history, const std::string& store,
                            const std::string& firmwareKey) {
    std::string text = "results store " + store + ", " + historyCountText(history) + "\n";
    for (const HistoryRun& run : history.runs) {
        const std::vector<std::string> cells = historyCells(run);
        // Picks a cell by its place in historyCells and makes it printable. An index past the end
        // gives an empty text, which the lines below treat as a value that is not there.
        const auto cell = [&cells](std::size_t at) {
            return at < cells.size() ? PrintableValue(cells[at]) : std::string();
        };
        // started, station, port, operator, verdict, failing step, reason, firmware
        text += cell(0) + "  " + cell(1) + "  " + cell(2) + "  " +
                (cell(3).empty() ? std::string("no operator") : "operator " + cell(3)) + "  " +
                cell(4);
        // The reason is written only behind a failing step, so a run without a step shows neither.
        // A step without a reason ends after its name, with no colon.
        if (!cell(5).empty()) {
            text += "  at " + cell(5) + (cell(6).empty() ? std::string() : ": " + cell(6));
        }
        if (!cell(7).empty()) {
            text += "  " + PrintableValue(firmwareKey) + "=" + cell(7);
        }
        text += "\n";
    }
    return text;
}

// The sum takes in the refused units even when their part is left out, so the parts shown still
// add up: 20 failed, 5 errors and 2 refused give "not passed 27: failed 20, error 5, refused 2".
std::string notPassedText(const UnitTally& tally) {
    std::string text = "not passed " +
                       std::to_string(tally.finalFailed + tally.finalErrors + tally.finalRefused) +
                       ": failed " + std::to_string(tally.finalFailed) + ", error " +
                       std::to_string(tally.finalErrors);
    if (tally.finalRefused > 0) {
        text += ", refused " + std::to_string(tally.finalRefused);
    }
    return text;
}

std::string shiftHeadline(const ShiftFigures& figures, const std::string& store) {
    // The first line says what the numbers rest on: store, period, station and what counts as a
    // unit. An empty station in the query means all stations, and the zone is named only when the
    // figures carry one.
    const ShiftQuery& query = figures.query;
    const UnitTally& total = figures.total;
    std::string text = "results store " + store + ", " + periodText(query) + ", " +
                       (query.station.empty() ? "every station"
                                              : "station " + PrintableValue(query.station)) +
                       ", a unit is one " + PrintableValue(query.unitKey) +
                       (figures.zone.empty() ? "" : ", days in " + PrintableValue(figures.zone)) +
                       "\n";
    text += "units " + std::to_string(total.units) + ", first-pass yield " +
            PercentText(total.firstPassYield()) + ", final yield " +
            PercentText(total.finalYield()) + ", retests " + std::to_string(total.retests) +
            "\n";
    text += "runs " + std::to_string(total.runs) + ", without a " + query.unitKey + " " +
            std::to_string(total.unidentifiedRuns) + " (" +
            std::to_string(total.unidentifiedPassed) + " passed)\n";
    text += notPassedText(total) + "\n";
    text += "to repair " + std::to_string(figures.toRepair.size()) + "\n";
    // The first row is taken as the worst without comparing, so the list has to arrive with the
    // most failures first. With 6 failures of 24 in all, the line reads "6 of 24 failures", then
    // the row's own share.
    if (!figures.pareto.empty()) {
        const ParetoRow& top = figures.pareto.front();
        text += "most failing step: " + PrintableValue(top.step) + ", " +
                std::to_string(top.failures) + " of " + std::to_string(figures.stepFailures) +
                " failures (" + PercentText(top.share) + ")\n";
    }
    // Errors are told apart from failures and do not depend on the line above: a shift may print
    // either, both or neither. Here too the first entry is taken as the largest.
    if (!figures.stepErrors.empty()) {
        const StepErrors& top = figures.stepErrors.front();
        text += "steps ended in an error (no failures): " +
                std::to_string(figures.stepErrorCount) + ", most at " + PrintableValue(top.step) +
                " (" + std::to_string(top.errors) + ")\n";
    }
    return text;
}

} // namespace kestrova
