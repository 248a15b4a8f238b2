#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/shift_figures.h"
#include "store/store_target.h"

// Writes a results store whose figures are known before it is read: units tested over a run
// of days on a few stations, a fixed share failing their first run, every other one of those
// passing its retest, failures spread over the steps by fixed weights. It writes the store's
// own tables (the schema the program makes) with bulk inserts, many rows per statement and
// many statements per transaction, naming every column it fills.
namespace kestrova {

struct ShiftPlan {
    std::uint64_t units = 100'000;
    int days = 250;
    int stations = 4;
    int stepsPerRun = 20; // at least as many as the failing steps' names
    std::string firstDay = "2026-01-05";
    // Every `failEvery`-th unit fails its first run (20: 5 %).
    std::uint64_t failEvery = 20;
    // Every `unidentifiedEvery`-th unit is followed by a run without a serial (0: none).
    std::uint64_t unidentifiedEvery = 1000;
};

// What the store holds, counted as it was planned.
struct ShiftTruth {
    UnitTally total;
    std::uint64_t stepRows = 0;
    std::map<std::string, std::uint64_t> stepFailures;
    std::map<std::string, std::uint64_t> unitsPerStation;
    std::map<std::string, std::uint64_t> unitsPerFirmware;
    std::map<std::string, std::uint64_t> unitsPerDay;
    std::map<std::string, std::vector<double>> runSeconds; // per station, every finished run
    std::vector<std::string> toRepair;                     // units whose last run failed
    std::string lastDay;
    std::string retestedUnit; // a unit that failed and then passed
    std::string repairUnit;   // a unit that failed twice
};

// The failing steps' names and their weights out of 20: 8 (40 %), 5, 3, 2, 1, 1.
const std::vector<std::pair<std::string, int>>& shiftFailingSteps();

// The serial number of unit `index`.
std::string shiftSerial(std::uint64_t index);

// Writes the plan into an empty store. Empty when done; otherwise what is wrong.
std::string writeShiftStore(const StoreTarget& target, const ShiftPlan& plan, ShiftTruth& truth);

} // namespace kestrova
