#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verdict/measurement.h"
#include "verdict/step_verdict.h"
#include "verdict/unit_verdict.h"

// What the results store tells of a shift: plain data for the report page, the Results window
// and the command line. A unit is one value of the capture named by the unit key (the serial
// number by default); runs without it are counted apart. Days are the line's local days (in
// the query's zone, the system's unless it names one); the store keeps UTC times.
namespace kestrova {

// Which runs to count. Days are local YYYY-MM-DD, both ends included; empty leaves that end
// open.
// An empty station counts every station.
struct ShiftQuery {
    std::string fromDay;
    std::string toDay;
    // Store times (UTC) bounding the runs' starts, [startedFrom, startedBefore), in place of
    // the days when set: a line's local day is not a UTC day.
    std::string startedFrom;
    std::string startedBefore;
    // The line's time zone (an IANA name) the days are local days of; empty: the system's.
    std::string zone;
    // What the period is called when it is no run of days: a shift's label
    // (store/shift_clock.h), "yesterday, 2026-12-17 (Europe/Berlin)".
    std::string periodName;
    std::string station;
    std::string unitKey = "serial";
    std::string firmwareKey = "firmware";
    // The measurements' figures again per group, besides the whole period's.
    enum class Breakdown { None, Station, Firmware, Day };
    Breakdown capabilityBy = Breakdown::None;
};

// Units and runs of a set of finished runs. A unit's first tested run decides first-pass,
// its last run final yield; every tested run of a unit after its first is a retest. A unit
// whose run ended in an error did not pass: it counts against both yields, as a unit not
// passed, and never as a failure. A refused run (the unit sent to repair untested) is neither
// a test nor a retest; a unit whose last run was refused did not pass either.
struct UnitTally {
    std::uint64_t runs = 0; // every finished run, identified or not, refused ones too
    std::uint64_t units = 0;
    std::uint64_t firstPassed = 0;
    std::uint64_t finalPassed = 0;
    std::uint64_t retests = 0;
    std::uint64_t unidentifiedRuns = 0;
    std::uint64_t unidentifiedPassed = 0;
    // The units not passed, by their last run: units = finalPassed + these three.
    std::uint64_t finalFailed = 0;
    std::uint64_t finalErrors = 0;
    std::uint64_t finalRefused = 0;

    // Shares 0..1 of the units; 0 without units.
    double firstPassYield() const;
    double finalYield() const;
    // A unit's last verdict counted in (or taken out of) the final figures.
    void addLast(UnitVerdict verdict);
    void removeLast(UnitVerdict verdict);
};

// The tally of the runs of one day, one firmware revision or one station.
struct GroupTally {
    std::string name;
    UnitTally tally;
};

// One failing step's share of all failed steps (a failure: the device's answer was wrong),
// most frequent first. Steps that ended in an error are no failures: they are counted apart.
struct ParetoRow {
    std::string step;
    std::uint64_t failures = 0;
    double share = 0.0;      // 0..1
    double cumulative = 0.0; // 0..1, this row and those before it
};

// How often a step ended in an error (stopped, port lost, nobody answered), most first.
struct StepErrors {
    std::string step;
    std::uint64_t errors = 0;
};

// How long one run of a unit took on a station, from its start to its end.
struct StationTime {
    std::string station;
    std::uint64_t runs = 0;
    double medianSeconds = 0.0;
    double p90Seconds = 0.0;
};

// A unit whose last run did not pass (failed, ended in an error, or was refused): it waits
// for repair.
struct UnitToRepair {
    std::string unit;
    std::string station;
    std::string started;                       // its last run's start
    UnitVerdict verdict = UnitVerdict::Error;  // fail, error or refused
    std::string step; // the first failed step of its last tested run; empty when none failed
};

// A measured value near one of its limits (within them): which unit, and how near.
struct NearLimit {
    std::string unit;    // the unit key's value; empty for a run without it
    std::string station;
    std::string started; // the run's start (store time)
    double value = 0.0;
    bool high = false;   // the high limit is the near one, else the low
    double distance = 0.0; // from the limit, in the measurement's unit, >= 0
};

// How many values fall into [from, to) (the last bin includes its upper end).
struct HistogramBin {
    double from = 0.0;
    double to = 0.0;
    std::uint64_t count = 0;
};

// One local day of a measurement's values.
struct MeasurementDay {
    std::string day;
    std::uint64_t count = 0;
    double mean = 0.0;
    double min = 0.0;
    double max = 0.0;
};

// A measurement's spread against one set of its limits over the period: a measurement whose
// limits (or unit) changed within it has one of these per set, never one mixing both. Values
// that are no number (not finite) are counted apart and take part in no figure.
struct MeasurementCapability {
    std::string name;
    std::string unit;
    MeasurementLimits limits;
    std::string group; // the station, firmware or day of a breakdown; empty for the whole period
    std::uint64_t count = 0; // values that are numbers
    std::uint64_t notNumbers = 0;
    double mean = 0.0;
    std::optional<double> stdDev; // sample standard deviation, from two values on
    double min = 0.0;
    double max = 0.0;
    std::uint64_t outOfLimits = 0;
    double outShare = 0.0; // 0..1 of count
    // Against both limits: Cp and Cpk; against one: Cpk alone; without limits (or without a
    // spread) neither.
    std::optional<double> cp;
    std::optional<double> cpk;
    bool weak = false; // Cpk under kCapableCpk
    std::vector<HistogramBin> histogram; // over the values and the limits
    std::vector<MeasurementDay> days;    // oldest first
    std::vector<NearLimit> nearest;      // nearest first
};

// The Cpk a measurement needs not to be flagged.
inline constexpr double kCapableCpk = 1.33;

struct ShiftFigures {
    ShiftQuery query;
    std::string zone; // the time zone the days are the local days of
    UnitTally total;
    std::vector<GroupTally> days;     // the line's local days, oldest first
    std::vector<GroupTally> firmware; // by revision; runs without one under ""
    std::vector<GroupTally> stations; // by name
    std::vector<ParetoRow> pareto;
    std::uint64_t stepFailures = 0; // the Pareto's total
    std::vector<StepErrors> stepErrors;
    std::uint64_t stepErrorCount = 0; // stepErrors' total
    std::vector<StationTime> unitTime;
    std::vector<UnitToRepair> toRepair; // latest first
    // False when one station was asked for and the store has no run of it at all (not a
    // station with no unit in the period: one it never saw).
    bool stationKnown = true;
    // Every measurement and limit set of the period, by name; the breakdown's, when asked,
    // by name and group.
    std::vector<MeasurementCapability> capability;
    std::vector<MeasurementCapability> capabilityByGroup;
};

// One run of a unit, as its history lists it.
struct HistoryRun {
    std::string station;
    std::string port;
    std::string script;
    std::string started;
    std::string ended; // empty when the run did not end
    UnitVerdict verdict = UnitVerdict::Error; // a word the program does not know reads as an error
    // The first failed step, else the first step that ended in an error; empty when none.
    std::string step;
    std::optional<StepVerdict> stepVerdict;
    std::string reason; // why it failed
    std::string operatorName; // who ran it; empty when no one said
    std::string firmware;     // the run's firmware capture; empty when it has none
};

struct UnitHistory {
    std::string unitKey;
    std::string unit;
    std::vector<HistoryRun> runs; // oldest first
};

} // namespace kestrova
