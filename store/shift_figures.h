#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the results store tells of a shift: plain data for the report page, the Results window
// and the command line. A unit is one value of the capture named by the unit key (the serial
// number by default); runs without it are counted apart. Days are UTC days, as the store
// keeps its times.
namespace kestrova {

// Which runs to count. Days are YYYY-MM-DD, both ends included; empty leaves that end open.
// An empty station counts every station.
struct ShiftQuery {
    std::string fromDay;
    std::string toDay;
    // Store times (UTC) bounding the runs' starts, [startedFrom, startedBefore), in place of
    // the days when set: a line's local day is not a UTC day.
    std::string startedFrom;
    std::string startedBefore;
    std::string station;
    std::string unitKey = "serial";
    std::string firmwareKey = "firmware";
};

// Units and runs of a set of finished runs. A unit's first run decides first-pass, its last
// run final yield; every run of a unit after its first is a retest.
struct UnitTally {
    std::uint64_t runs = 0; // every finished run, identified or not
    std::uint64_t units = 0;
    std::uint64_t firstPassed = 0;
    std::uint64_t finalPassed = 0;
    std::uint64_t retests = 0;
    std::uint64_t unidentifiedRuns = 0;
    std::uint64_t unidentifiedPassed = 0;

    // Shares 0..1 of the units; 0 without units.
    double firstPassYield() const;
    double finalYield() const;
};

// The tally of the runs of one day, one firmware revision or one station.
struct GroupTally {
    std::string name;
    UnitTally tally;
};

// One failing step's share of all failing steps, most frequent first.
struct ParetoRow {
    std::string step;
    std::uint64_t failures = 0;
    double share = 0.0;      // 0..1
    double cumulative = 0.0; // 0..1, this row and those before it
};

// How long one run of a unit took on a station, from its start to its end.
struct StationTime {
    std::string station;
    std::uint64_t runs = 0;
    double medianSeconds = 0.0;
    double p90Seconds = 0.0;
};

// A unit whose last run failed: it waits for repair.
struct UnitToRepair {
    std::string unit;
    std::string station;
    std::string started; // its last run's start
    std::string verdict; // fail or error
    std::string step;    // the first step that failed, empty when none was written
};

struct ShiftFigures {
    ShiftQuery query;
    UnitTally total;
    std::vector<GroupTally> days;     // oldest first
    std::vector<GroupTally> firmware; // by revision; runs without one under ""
    std::vector<GroupTally> stations; // by name
    std::vector<ParetoRow> pareto;
    std::uint64_t stepFailures = 0; // the Pareto's total
    std::vector<StationTime> unitTime;
    std::vector<UnitToRepair> toRepair; // latest first
};

// One run of a unit, as its history lists it.
struct HistoryRun {
    std::string station;
    std::string port;
    std::string script;
    std::string started;
    std::string ended; // empty when the run did not end
    std::string verdict;
    std::string step;   // the first failing step, empty when none
    std::string reason; // why it failed
};

struct UnitHistory {
    std::string unitKey;
    std::string unit;
    std::vector<HistoryRun> runs; // oldest first
};

} // namespace kestrova
