#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/serial_component.h"
#include "runner/operator_prompt.h"
#include "runner/run_engine.h"
#include "runner/script.h"
#include "runner/script_lines.h"
#include "verdict/step_result.h"

// Runs a checked script against an open serial component without blocking: it reacts to the
// component's receive event and to one timer for deadlines, never sleeps and never pumps
// events itself, so it serves the headless program and the window alike. While it runs it
// owns the component's communication event (receive threshold 1); the handler that was set
// before start() is put back when the run finishes. The port is left as it was: the caller
// opens it before and closes it after, if it wants to. A port lost under a ";@wait-port"
// step is awaited: whoever reopens it (the window's reconnect watch, the headless run's own)
// lets the run go on.
namespace kestrova {

class ScriptRun : public QObject, private SerialObserver {
    Q_OBJECT

public:
    ScriptRun(SerialComponent& comm, Script script, RunOptions options = {},
              QObject* parent = nullptr);
    ~ScriptRun() override;
    ScriptRun(const ScriptRun&) = delete;
    ScriptRun& operator=(const ScriptRun&) = delete;

    // Sends the first command. False (and error() says why) when the port is not open or
    // the run was started before; nothing is sent then and no signal follows.
    bool start();
    // Ends the run now; a step under way is an error, stopped for `reason` (by default "the
    // run was stopped"). finished() is emitted before this returns (unless the run had
    // already finished or never started).
    void stop(const std::string& reason = {});

    // Names the port in the run's own texts (a lost port's reason) as the user gave it,
    // instead of the component's "COMn". Empty: the component's name.
    void setPortLabel(std::string label, std::string device);

    // Who answers the script's operator checks, named by `port` in the question; without
    // one every check is an error "no operator". Not owned; set before start().
    void setOperatorPrompt(OperatorPrompt* prompt, const std::string& port) {
        prompt_ = prompt;
        promptPort_ = port;
    }

    // Holds the run once the first step that captures `name` has its verdict (the station
    // asks the store about the unit first): nothing more goes out until release() or
    // refuse(). Before start().
    void holdAfterCapture(const std::string& name) { engine_.holdAfterCapture(name); }
    bool held() const { return engine_.held(); }
    void release();
    // Ends the held run before its next step: no step fails, the steps left are not run.
    void refuse(const std::string& reason);

    bool isRunning() const { return running_; }
    // Waiting for the port of a ";@wait-port" step to come back.
    bool waitingForPort() const { return engine_.waitingForPortBack(); }
    std::uint64_t stepsDone() const { return engine_.stepsDone(); }
    std::uint64_t stepsPlanned() const { return engine_.stepsPlanned(); }
    // Milliseconds since start().
    double elapsedMs() const;
    const RunSummary& summary() const { return engine_.summary(); }
    const std::optional<ScriptStep>& lastStep() const { return engine_.lastStep(); }
    const Script& script() const { return *script_; }
    const std::string& error() const { return error_; }
    // After the run: the steps it did not get to, in run order, until `visit` returns false.
    void forEachStepNotRun(const std::function<bool(const ScriptStep&)>& visit);

signals:
    // A step begins: its command is written right after this.
    void stepStarted();
    // Each step as soon as its verdict is in.
    void stepFinished(const kestrova::StepResult& result);
    // After each step: steps done of steps planned.
    void progress(quint64 done, quint64 total);
    // Once, when the last step is done or the run was stopped (port restored to its former
    // handler by then).
    void finished(const kestrova::RunSummary& summary);
    // Bytes the receive rules discarded (junk before an answer, a frame given up).
    void bytesDropped(const QByteArray& bytes);

private:
    void onCommEvent();
    void pump();
    void finish();
    void askOperator();
    double now() const;
    void portLost(const std::string& line) override;
    void portOpenChanged(bool open) override;

    SerialComponent& comm_;
    std::unique_ptr<const Script> script_;
    // The run's lines: the script file read again as the run reaches them (the engine
    // opens nothing), or the text it was checked from.
    std::unique_ptr<ScriptLineSource> lines_;
    RunEngine engine_;
    QTimer timer_;
    QElapsedTimer clock_;
    std::function<void()> savedHandler_;
    int savedThreshold_ = 0;
    bool running_ = false;
    std::string error_;
    std::string label_;
    std::string labelDevice_;
    OperatorPrompt* prompt_ = nullptr;
    std::string promptPort_;
    bool asking_ = false;
    bool portBackDue_ = false;
};

// A report lists at most this many steps that were not run (a stopped run of a million
// repeats would otherwise write a million skipped cases).
inline constexpr std::size_t kMaxSkippedCases = 100000;

// After a stopped run: the steps it did not get to, at most kMaxSkippedCases of them (the
// walk can be made once only).
std::vector<ScriptStep> CollectStepsNotRun(ScriptRun& run);

} // namespace kestrova

Q_DECLARE_METATYPE(kestrova::StepResult)
Q_DECLARE_METATYPE(kestrova::RunSummary)
