#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/capture.h"
#include "runner/script.h"
#include "verdict/step_result.h"
#include "verdict/unit_verdict.h"

// What a results store hears of the units a run tests: one unit is one device on one port
// for one pass of the script. Calls come on the event loop's thread, in order per unit, and
// must return at once (a store writes on a thread of its own). Plain C++.
namespace kestrova {

struct UnitStart {
    std::uint64_t unit = 0; // this run's number for the unit, 1 up
    std::string station;    // the station's name (by default the host the run is on)
    std::string operatorName; // who ran it; empty when nobody said
    std::string port;       // as the user named it
    std::string scriptName; // the script's path as given
    std::string scriptHash; // SHA-256 of the script's bytes, hex
    std::chrono::system_clock::time_point started;
    std::uint64_t planned = 0;
};

struct UnitEnd {
    std::uint64_t unit = 0;
    UnitVerdict verdict = UnitVerdict::Error;
    std::chrono::system_clock::time_point ended;
    RunSummary summary;
    UnitIdentity identity;
    std::string error; // why the verdict is an error (a port lost, the run stopped) or refused
    // What its steps measured, in order (at most kKeptUnitMeasurements of them).
    std::vector<Measurement> measurements;
};

inline constexpr std::size_t kKeptUnitMeasurements = 1000;

// The unit's steps by verdict: the steps it ran, and the steps it was to take and did not as
// skipped.
StepCounts UnitStepCounts(const UnitEnd& end);

class RunListener {
public:
    virtual ~RunListener() = default;
    virtual void unitStarted(const UnitStart& start) = 0;
    virtual void identityCaptured(std::uint64_t unit, const Captured& value) = 0;
    virtual void stepFinished(std::uint64_t unit, const StepResult& result) = 0;
    // A step the run ended before (stopped, its port lost), each in script order after the
    // last step run and before unitEnded; `reason` says why it was not run, `verdict` is
    // skip, or error for the one that carries the run's interruption (NotRunVerdict).
    virtual void stepNotRun(std::uint64_t unit, const ScriptStep& step, const std::string& reason,
                            StepVerdict verdict) {
        (void)unit;
        (void)step;
        (void)reason;
        (void)verdict;
    }
    virtual void unitEnded(const UnitEnd& end) = 0;
};

} // namespace kestrova
