#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/receive_engine.h"
#include "runner/operator_prompt.h"
#include "runner/script.h"
#include "verdict/step_result.h"

// The step logic of a test run, with no clock, no port and no timer: the driver passes in the
// bytes it read and the time, writes what the engine hands out (commands, and the ACK or NAK
// for every frame received, exactly as the window replies) and calls tick() when
// nextDeadline() comes. Items come from the same ReceiveEngine the window's receive handler
// uses, as soon as bytes arrive. The steps are read from the script's lines, which the driver
// hands in, as the run reaches them.
namespace kestrova {

struct RunOptions {
    std::uint64_t repeat = 1; // the whole script this many times
    bool stopOnFail = false;
};

// What the engine has for its driver, in the order it happened.
struct RunEvent {
    enum class Kind {
        Write,   // bytes to write to the port (ACK or NAK replies)
        Command, // a step begins: its command's bytes to write
        Result,  // a step's verdict is in
        Dropped, // bytes the receive rules discarded (junk, a frame given up)
    };
    Kind kind = Kind::Write;
    std::string bytes;
    StepResult result; // Result
};

inline constexpr std::uint64_t kMaxOpsExamined = 1'000'000;

class RunEngine {
public:
    // Reads the steps of `script` from `lines` (the source it was checked from) as the run
    // reaches them; the engine opens nothing itself. Both must outlive the engine.
    RunEngine(const Script& script, ScriptLineSource& lines, RunOptions options);
    RunEngine(const RunEngine&) = delete;
    RunEngine& operator=(const RunEngine&) = delete;

    // Sends the first command (see takeEvents). `now`: seconds on a monotonic clock.
    void start(double now);
    void received(std::string_view bytes, double now);
    // Timeouts, quiet periods, pauses and given-up frames that are due by now.
    void tick(double now);
    // Ends the run at once; a step under way fails with `reason`.
    void stop(double now, const std::string& reason);

    // A step under ";@wait-port" is under way and its port has not gone yet: a port that
    // goes now is the device restarting (portGone), not a lost port (stop).
    bool waitsForPort() const;
    // The port went away (the driver has closed it). What the step had not been answered yet
    // is not missed; the run waits for the port to come back.
    void portGone(double now);
    // The run waits for its port to come back.
    bool waitingForPortBack() const { return state_ == State::WaitBack; }
    // The port is open again: the step passes (unless it failed before) and the run goes on.
    void portBack(double now);
    // The port still holds bytes it could not hand to the device (a device that stopped
    // reading). Once the step under way is out of time it fails for that, not for an answer
    // that could never come.
    void writeStalled(double now);

    // Holds the run once the first step that captures `name` (the unit's identity) has its
    // verdict: nothing more is begun (frames that still come are answered) until release() or
    // refuse(). Before start().
    void holdAfterCapture(std::string name) { holdName_ = std::move(name); }
    bool held() const { return held_; }
    // The held run goes on.
    void release(double now);
    // Ends the held run before its next step for `reason`: no step fails for it, and the steps
    // left are not run (forEachStepNotRun). Ignored when the run is not held.
    void refuse(double now, const std::string& reason);

    // Everything that happened since the last call, in order; emptied by the call.
    std::vector<RunEvent> takeEvents();
    // When tick() must be called next; none while only bytes can move the run on.
    std::optional<double> nextDeadline() const;

    // After the run has finished: the steps it did not get to, in run order (the rest of
    // this pass and the passes left), until `visit` returns false or kMaxOpsExamined
    // operations (commands and pauses) have been read.
    void forEachStepNotRun(const std::function<bool(const ScriptStep&)>& visit);

    // The question of an operator check or ask under way and not yet answered; an ask given
    // a value it could not take says why after the question.
    std::optional<std::string> pendingPrompt() const;
    // The question under way asks for a value (";@ask"), not for pass or fail.
    bool pendingAsksValue() const;
    // The operator's answer to the check under way (ignored when none is). NoOperator also
    // answers an ask: nobody can give the value.
    void answerPrompt(OperatorAnswer answer, double now);
    // The value the operator typed or scanned for the ask under way (ignored when none is).
    // Not taken (nothing, or not matching the ask's pattern): the question stays open and is
    // asked again. Taken: it is the unit's under the ask's name, and the step fails when the
    // unit answered another value under that name ("label says ..., unit says ...").
    void answerValue(const std::string& typed, double now);

    bool started() const { return started_; }
    bool finished() const { return state_ == State::Done; }
    std::uint64_t stepsDone() const { return summary_.counts.run(); }
    std::uint64_t stepsPlanned() const { return summary_.planned; }
    const RunSummary& summary() const { return summary_; }
    // The step under way, or the last one begun (it stays after the run has finished).
    const std::optional<ScriptStep>& lastStep() const { return step_; }

private:
    // Closing: the steps are done and the last exchange's EOT is still to come; the port must
    // not be handed back (or closed) before it, or the next user of the port takes it.
    enum class State { Idle, Step, WaitGone, WaitBack, Pause, Drain, Closing, Done };

    // What came, in the pane's form and in the runner's.
    struct Got {
        std::string pane;
        std::string shown;
    };

    void process(double now);
    void advance(double now);
    void beginStep(ScriptStep step, double now);
    void onItem(const RxItem& item, double now);
    void onFrameItem(const RxItem& item, double now);
    void onLineItem(const RxItem& item, double now);
    void checkTimes(double now);
    void checkStepTimes(double now);
    void halfAnswer(double now, const std::string& within);
    void pass(double now);
    void fail(double now, std::string reason, std::string expected, Got got,
              std::string hint = {});
    void finishStep(StepResult result, double now);
    std::optional<std::string> labelConflict() const;
    // A number the step measures was not in the answers: an answer that differs.
    void failNoNumber(double now, const MeasureRule& missing);
    void finishRun(double now, bool stopped, const std::string& reason);
    // The steps are all done: the run ends once the last exchange has had its EOT.
    void endOfSteps(double now);
    void noteGot(const std::string& pane, const std::string& shown);
    Got gotSoFar() const;
    std::string expectedResponseText() const;
    double quietSince() const;
    bool waitsForQuiet() const;
    void write(RunEvent::Kind kind, std::string_view bytes);

    const Script& script_;
    ScriptCursor cursor_;
    RunOptions options_;
    std::string rxBuffer_;
    ReceiveEngine rx_;
    State state_ = State::Idle;
    bool started_ = false;
    double startedAt_ = 0.0;

    // Position in the run.
    std::uint64_t pass_ = 0;
    std::uint64_t commandsThisPass_ = 0;
    double pauseUntil_ = 0.0;

    // The step under way (or the last one, while the line drains after it).
    std::optional<ScriptStep> step_;
    bool verdictGiven_ = false;
    bool interrupting_ = false; // the verdict to come is the run's stop
    double sentAt_ = 0.0;
    double lastItemAt_ = 0.0;
    bool acked_ = false;
    std::size_t matched_ = 0;
    std::string got_;
    std::string gotShown_;
    std::vector<Captured> captured_;
    std::vector<Measurement> measured_;
    Got lastDecoded_; // the decoder's explanation of the last frame, for a number not in it
    // The run's values so far: those the operator gave and those the unit answered, kept
    // apart so a label and the unit's own word can be held against each other.
    UnitIdentity labels_;
    UnitIdentity answered_;
    std::string askProblem_; // why the last value given to the ask under way was not taken
    double drainSince_ = 0.0;
    double drainLimit_ = 0.0;
    int drainQuietMs_ = 0;
    bool portGone_ = false;
    // Frames and an EOT seen in the step, and whether the step before still owes its EOT.
    std::uint64_t framesThisStep_ = 0;
    bool siFrameThisStep_ = false; // an SI/SO exchange, which the device closes with an EOT
    bool eotThisStep_ = false;
    bool eotOwed_ = false;
    double portGoneAt_ = 0.0;

    std::vector<RunEvent> events_;
    RunSummary summary_;

    std::string holdName_;
    bool holdDone_ = false;
    bool held_ = false;
};

} // namespace kestrova
