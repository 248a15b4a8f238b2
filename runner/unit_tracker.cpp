/*
 * Collects in end_ what one unit's run brings, and passes events on to the listener when there is
 * one. The calls come in the order started, step for each result, then ended; interrupt and refuse
 * may come in between and leave a reason that ended weighs. The verdict in end_ doubles as the
 * state: while it is Running the unit is open, and once ended has set it, later reasons are
 * ignored.
 */
#include "runner/unit_tracker.h"

namespace kestrova {

StepCounts UnitStepCounts(const UnitEnd& end) {
    const std::uint64_t ran = end.summary.counts.run();
    // Guards the unsigned subtraction. With 10 planned and 4 run, 6 were not run; a stop that
    // counts as an error takes one of them, so 5 are added as skipped.
    std::uint64_t notRun = end.summary.planned > ran ? end.summary.planned - ran : 0;
    // As the report and the store judge them: the stop's error stands for the first step
    // not run, when there is one.
    if (notRun > 0 && StopIsAnError(end.summary)) {
        --notRun;
    }
    StepCounts counts = RunStepCounts(end.summary);
    counts.skipped += notRun;
    return counts;
}

UnitTracker::UnitTracker(UnitStart start, RunListener* listener)
    : start_(std::move(start)), listener_(listener) {
    end_.unit = start_.unit;
    end_.verdict = UnitVerdict::Running;
}

void UnitTracker::started(std::uint64_t planned, std::chrono::system_clock::time_point now) {
    start_.planned = planned;
    start_.started = now;
    if (listener_ != nullptr) {
        listener_->unitStarted(start_);
    }
}

std::vector<Captured> UnitTracker::step(const StepResult& result) {
    if (listener_ != nullptr) {
        listener_->stepFinished(start_.unit, result);
    }
    if (result.verdict == StepVerdict::Error) {
        interrupt(result.reason); // not the unit's answer: the unit was not fully tested
    }
    for (const Measurement& m : result.measurements) {
        if (end_.measurements.size() < kKeptUnitMeasurements) {
            end_.measurements.push_back(m);
        }
    }
    for (const Captured& value : result.captured) {
        // Merged before the listener is told, so end_ already holds the value by then.
        MergeIdentity(end_.identity, {value});
        if (listener_ != nullptr) {
            listener_->identityCaptured(start_.unit, value);
        }
    }
    return result.captured;
}

void UnitTracker::interrupt(const std::string& reason) {
    if (interruption_.empty() && !hasEnded()) {
        interruption_ = reason;
    }
}

void UnitTracker::refuse(const std::string& reason) {
    if (refusal_.empty() && !hasEnded()) {
        refusal_ = reason;
    }
}

const UnitEnd& UnitTracker::ended(const RunSummary& summary,
                                  std::chrono::system_clock::time_point now,
                                  const std::vector<ScriptStep>& notRun) {
    if (hasEnded()) {
        return end_;
    }
    if (summary.interrupted) {
        // Must come before the verdict is set, since interrupt does nothing afterwards; a reason
        // kept earlier, such as a step's error, stays.
        interrupt(summary.stopReason); // stopped, port lost, script unreadable
    }
    end_.summary = summary;
    end_.verdict =
        refusal_.empty() ? UnitVerdictOf(summary.counts, interruption_) : UnitVerdict::Refused;
    end_.error = refusal_.empty() ? interruption_ : refusal_;
    end_.ended = now;
    if (listener_ != nullptr) {
        const std::string reason = "not run: " + summary.stopReason;
        for (std::size_t k = 0; k < notRun.size(); ++k) {
            listener_->stepNotRun(start_.unit, notRun[k], reason, NotRunVerdict(summary, k));
        }
        // With no step left to carry the stop's error, a made-up step carries it to the listener.
        if (notRun.empty() && StopIsAnError(summary)) {
            ScriptStep stop;
            stop.name = kRunStoppedName;
            listener_->stepNotRun(start_.unit, stop, StoppedText(summary.stopReason),
                                  StepVerdict::Error);
        }
        listener_->unitEnded(end_);
    }
    return end_;
}

} // namespace kestrova
