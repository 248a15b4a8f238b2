#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "runner/run_listener.h"

// What a run learns of the unit it tests, whichever face drives the run: the identity its
// answers give, why it ended if not by its answers, its verdict, and the results store told
// of each of these as they happen. Plain C++; the face feeds it the run's steps.
namespace kestrova {

class UnitTracker {
public:
    // `listener` (not owned) may be null.
    UnitTracker(UnitStart start, RunListener* listener);

    // The run is going: the store's row is written as running.
    void started(std::uint64_t planned, std::chrono::system_clock::time_point now);
    // A step's verdict is in; returns the values it captured for the first time or anew.
    std::vector<Captured> step(const StepResult& result);
    // Something other than the unit's answers is ending the run (the first reason is kept).
    void interrupt(const std::string& reason);
    // The unit is refused before its test went on (over the retest limit): its verdict is
    // refused and `reason` says why, whatever its steps so far.
    void refuse(const std::string& reason);
    // The run ended: the verdict (an error when the run was interrupted: stopped, its port
    // lost), the steps it did not run, and the store's row completed.
    const UnitEnd& ended(const RunSummary& summary, std::chrono::system_clock::time_point now,
                         const std::vector<ScriptStep>& notRun = {});

    const UnitStart& start() const { return start_; }
    const UnitEnd& end() const { return end_; }
    const UnitIdentity& identity() const { return end_.identity; }
    bool hasEnded() const { return end_.verdict != UnitVerdict::Running; }
    // Someone (a results store) hears of this unit.
    bool isHeard() const { return listener_ != nullptr; }

private:
    UnitStart start_;
    UnitEnd end_;
    RunListener* listener_;
    std::string interruption_;
    std::string refusal_;
};

} // namespace kestrova
