#pragma once

#include <cstdint>
#include <map>
#include <optional>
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
    // Measurements each run takes, one on each of its first steps (0 to 5; see
    // shiftMeasurements).
    int measurementsPerRun = 5;
};

// One measurement and limit set as the generator planned it: every value it wrote into a
// finished run, and how many of them it put outside the limits (a step that fails on it).
struct MeasurementTruth {
    std::string name;
    std::string unit;
    MeasurementLimits limits;
    std::vector<double> values; // in the order of the runs' starts
    std::uint64_t plannedOut = 0;
    std::map<std::string, std::uint64_t> perDay;     // values per day
    std::map<std::string, std::uint64_t> perStation; // values per station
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
    // By name, then limit set as first met: a voltage whose limits were narrowed half way
    // through the days is two sets.
    std::vector<MeasurementTruth> measurements;
};

// The failing steps' names and their weights out of 20: 8 (40 %), 5, 3, 2, 1, 1.
const std::vector<std::pair<std::string, int>>& shiftFailingSteps();

// The measurements a run takes, in the order of its steps: a name, a unit, its limits (the
// second set from half way through the days, when it has one), the step it fails, and the
// centre and spread of its values.
struct PlannedMeasurement {
    std::string name;
    std::string unit;
    MeasurementLimits limits;
    std::optional<MeasurementLimits> laterLimits;
    double centre = 0.0;
    double spread = 0.0; // the values lie within centre +- spread
    double failing = 0.0; // the value of a run that fails on its step
};
const std::vector<PlannedMeasurement>& shiftMeasurements();

// The serial number of unit `index`.
std::string shiftSerial(std::uint64_t index);

// Writes the plan into an empty store. Empty when done; otherwise what is wrong.
std::string writeShiftStore(const StoreTarget& target, const ShiftPlan& plan, ShiftTruth& truth);

} // namespace kestrova
