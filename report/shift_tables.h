#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "store/shift_figures.h"

// The rows of the shift's tables as plain text, the same for every face that shows them: the
// report's page escapes each cell, the Results window puts each in a cell of its own, the
// command line joins them. A table is its columns and, per row, one text per column.
namespace kestrova {

// The most units to repair a face lists; the count says how many there are in all.
inline constexpr std::size_t kRepairRowsShown = 200;
// The firmware group of runs that captured none.
inline constexpr const char* kNoFirmwareName = "(none)";

struct TableColumn {
    std::string title;
    bool number = false; // right-aligned
};

// Per station, per firmware revision, per day: the group's name, units, first-pass yield,
// final yield, retests, runs. `unnamed` stands for a group without a name.
std::vector<TableColumn> groupColumns(const std::string& groupTitle);
std::vector<std::string> groupCells(const GroupTally& group, const std::string& unnamed);

// The units to repair: the unit (by `unitKey`), its station, its last run's start in local
// time, its verdict, the step it failed at.
std::vector<TableColumn> repairColumns(const std::string& unitKey);
std::vector<std::string> repairCells(const UnitToRepair& unit);

// A unit's runs: started (local time), station, port, operator, verdict, failing step, why,
// firmware (by `firmwareKey`).
std::vector<TableColumn> historyColumns(const std::string& firmwareKey);
std::vector<std::string> historyCells(const HistoryRun& run);

} // namespace kestrova
