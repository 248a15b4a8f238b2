#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/receive_engine.h"
#include "runner/operator_prompt.h"
#include "runner/script.h"
#include "runner/step_result.h"

// The step logic of a test run, with no clock, no port and no timer: the driver passes in the
// bytes it read and the time, writes what the engine hands out (commands, and the ACK or NAK
// for every frame received, exactly as the window replies) and calls tick() when
// nextDeadline() comes. Items come from the same ReceiveEngine the window's receive handler
// uses, as soon as bytes arrive.
namespace kestrova {

struct RunOptions {
    std::uint64_t repeat = 1; // the whole script this many times
    bool stopOnFail = false;
};

class RunEngine {
public:
    // The script must outlive the engine.
    RunEngine(const Script& script, RunOptions options);
    RunEngine(const RunEngine&) = delete;
    RunEngine& operator=(const RunEngine&) = delete;

    // Sends the first command (see takeOutgoing). `now`: seconds on a monotonic clock.
    void start(double now);
    void received(std::string_view bytes, double now);
    // Timeouts, quiet periods, pauses and given-up frames that are due by now.
    void tick(double now);
    // Ends the run at once; a step under way fails with `reason`.
    void stop(double now, const std::string& reason);

    // Bytes to write to the port now, in order; emptied by the call.
    std::string takeOutgoing();
    // Results finished since the last call, in order.
    std::vector<StepResult> takeResults();
    // When tick() must be called next; none while only bytes can move the run on.
    std::optional<double> nextDeadline() const;

    // The question of an operator check under way and not yet answered.
    std::optional<std::string> pendingPrompt() const;
    // The operator's answer to the check under way (ignored when none is).
    void answerPrompt(OperatorAnswer answer, double now);

    bool started() const { return started_; }
    bool finished() const { return state_ == State::Done; }
    std::uint64_t stepsDone() const { return summary_.passed + summary_.failed; }
    std::uint64_t stepsPlanned() const { return summary_.planned; }
    const RunSummary& summary() const { return summary_; }

private:
    enum class State { Idle, Step, Pause, Drain, Done };

    void process(double now);
    void advance(double now);
    void beginStep(const ScriptStep& step, double now);
    void onItem(const RxItem& item, double now);
    void onFrameItem(const RxItem& item, double now);
    void onLineItem(const RxItem& item, double now);
    void checkTimes(double now);
    void pass(double now);
    void fail(double now, std::string reason, std::string expected, std::string got);
    void finishStep(StepResult result, double now);
    void finishRun(double now, bool stopped, const std::string& reason);
    void noteGot(const std::string& text);
    std::string expectedResponseText() const;
    double quietSince() const;
    bool waitsForQuiet() const;

    const Script& script_;
    RunOptions options_;
    std::string rxBuffer_;
    ReceiveEngine rx_;
    State state_ = State::Idle;
    bool started_ = false;
    double startedAt_ = 0.0;

    // Position in the script.
    std::size_t pc_ = 0;
    std::uint64_t pass_ = 0;
    std::vector<std::pair<std::size_t, std::uint64_t>> loops_; // RepeatBegin index, left
    double pauseUntil_ = 0.0;

    // The step under way.
    const ScriptStep* step_ = nullptr;
    double sentAt_ = 0.0;
    double lastItemAt_ = 0.0;
    bool acked_ = false;
    std::size_t matched_ = 0;
    std::string got_;
    std::vector<Captured> captured_;
    double drainSince_ = 0.0;
    double drainLimit_ = 0.0;
    int drainQuietMs_ = 0;

    std::string outgoing_;
    std::vector<StepResult> results_;
    RunSummary summary_;
};

} // namespace kestrova
