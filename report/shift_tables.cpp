/*
 * Builds the column heads and the row texts of the group, repair and history tables. Heads and
 * cells come from separate functions and are matched by position alone, so a column added, dropped
 * or moved in one must change the same way in the other.
 */
#include "report/shift_tables.h"

#include "store/local_day.h"
#include "verdict/numbers_text.h"

namespace kestrova {

std::vector<TableColumn> groupColumns(const std::string& groupTitle) {
    return {{groupTitle, false},     {"units", true}, {"first-pass yield", true},
            {"final yield", true}, {"retests", true}, {"runs", true}};
}

std::vector<std::string> groupCells(const GroupTally& group, const std::string& unnamed) {
    const UnitTally& t = group.tally;
    return {group.name.empty() ? unnamed : group.name, std::to_string(t.units),
            PercentText(t.firstPassYield()),          PercentText(t.finalYield()),
            std::to_string(t.retests),                std::to_string(t.runs)};
}

std::vector<TableColumn> repairColumns(const std::string& unitKey) {
    return {{unitKey, false}, {"station", false}, {"last run", false}, {"verdict", false},
            {"failing step", false}};
}

std::vector<std::string> repairCells(const UnitToRepair& unit) {
    return {unit.unit, unit.station, LocalTimeOfStoreTime(unit.started),
            UnitVerdictWord(unit.verdict), unit.step};
}

std::vector<TableColumn> historyColumns(const std::string& firmwareKey) {
    return {{"started", false}, {"station", false},      {"port", false},
            {"operator", false}, {"verdict", false},     {"failing step", false},
            {"reason", false},   {firmwareKey, false}};
}

// unitHistoryText in the report's text picks these cells by index, 0 for the start to 7 for the
// firmware, so their order is fixed there too.
std::vector<std::string> historyCells(const HistoryRun& run) {
    return {LocalTimeOfStoreTime(run.started), run.station, run.port, run.operatorName,
            UnitVerdictWord(run.verdict),      run.step,    run.reason, run.firmware};
}

} // namespace kestrova
