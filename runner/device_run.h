#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "record/log_writer.h"
#include "record/record_header.h"
#include "link/link_seams.h"
#include "link/port_numbering.h"
#include "link/serial_component.h"
#include "report/junit_report.h"
#include "runner/operator_prompt.h"
#include "runner/quiet_pane.h"
#include "runner/run_engine.h"
#include "runner/script.h"
#include "runner/script_run.h"
#include "runner/step_cases.h"
#include "verdict/step_result.h"
#include "runner/unit_tracker.h"

// One unit's unattended test run on one device: the script run over its port, what the run
// learns of the unit (its identity, its verdict, the store told as it goes), what it leaves
// behind (the lines it prints, a session log and wire trace) and the report's suite for it.
// The port is its own (a one-shot run opens and closes it) or lent by a station that keeps it
// open from unit to unit. It uses the event loop it is given and never blocks, so several run
// side by side on one loop, each against a device of its own.
namespace kestrova {

class ReconnectWatcher;
class DeviceRecord;

struct DeviceRunSettings {
    // As the user gave it: "COMn" (numbered as in the window, the map included), a device
    // path, or "simulator".
    std::string port;
    PortMap portMap;
    std::string lineSettings = "9600,e,7,1";
    RunOptions options;
    // Keep the steps' report cases (with the trace of each failed one).
    bool keepReport = false;
    // The session log; the wire trace goes beside it. Empty: none.
    std::string logPath;
    // What the log's header says of the program and the settings file (the port and the
    // line settings are filled in from the above).
    RecordHeader recordHeader;
};

// A port a station holds open for unit after unit and lends to each unit's run.
struct LentPort {
    SerialComponent& comm;
    // The device path behind the port's name, to name a lost port as the user gave it.
    std::string device;
};

class DeviceRun : public QObject, private SerialObserver {
    Q_OBJECT

public:
    // A run with a port of its own, named by `settings.port`; open() opens it.
    DeviceRun(Script script, DeviceRunSettings settings, QObject* parent = nullptr);
    // A run over a port already open, named `settings.port` in every text; its record goes to
    // the session log `settings.logPath` names (appended under a header of its own, so each
    // unit's part is told apart), else it is kept in memory only, for the report; close()
    // leaves the port open.
    DeviceRun(LentPort port, Script script, DeviceRunSettings settings, QObject* parent = nullptr);
    ~DeviceRun() override;
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    // Opens the port (and the record); false with a message naming the port as given.
    bool open(std::string& error);
    // Sends the first command; false with the reason, the unit then ended as an error.
    bool start(std::string& error);
    // Ends the run now; the step under way is an error, stopped for `reason`.
    void stop(const std::string& reason = {});
    // Stops listening to the port and closes the record; a port of its own is closed too.
    void close();

    // The unit this run tests, for the results store (the listener, not owned, may be null)
    // and the report; by default unit 1 on the port, told to no one. Set before start().
    void setUnit(UnitStart start, RunListener* listener);
    // Who answers the script's operator checks (none: each is an error "no operator").
    void setOperatorPrompt(OperatorPrompt* prompt) { prompt_ = prompt; }
    // What the unit told of itself, and after the run its verdict.
    const UnitTracker& unit() const { return unit_; }

    // Holds the run once the unit's `name` capture (its identity) is in: nothing more goes to
    // the unit until release() or refuse(). Before start().
    void holdAfterCapture(const std::string& name) { run_->holdAfterCapture(name); }
    bool held() const { return run_->held(); }
    void release() { run_->release(); }
    // The held unit is not tested further: its verdict is refused for `reason`, the steps
    // left are not run (skipped), none failed for it. False when the run is not held.
    bool refuse(const std::string& reason);

    bool isRunning() const;
    const RunSummary& summary() const;
    std::uint64_t stepsPlanned() const;
    const std::string& portLabel() const { return settings_.port; }
    // The run's suite, named `name` (by default the script's class name): its steps, then the
    // steps it did not get to as skipped (when the run was stopped or its port lost while no
    // step was under way, the first of them carries that as an error), and as properties the
    // port, the unit's number when `numbered`, the captured values, the verdict, why it
    // stopped and an error that is not that.
    JUnitSuite reportSuite(const std::string& name = {}, bool numbered = false) const;
    // Why the session log could not be written, once it could not.
    std::optional<LogFailure> recordFailure() const;
    // Writes a line of the headless face's own to the session log.
    void logLine(const std::string& line);
    // Ends the session log and the wire trace of a run that has finished on a lent port, the
    // port staying open for the next unit.
    void finishRecord();

signals:
    // A step's verdict is in.
    void stepFinished(const kestrova::StepResult& result);
    // A value captured for the first time or anew.
    void captured(const kestrova::Captured& value);
    // A line for standard output (a step's verdict, a captured value).
    void printed(const std::string& line);
    // A line for standard error (the port going and coming back under ";@wait-port").
    void noticed(const std::string& line);
    void finished();

private:
    void onStepStarted();
    void onStep(const StepResult& result);
    void onFinished();
    // The unit's end: its cases, the steps not run, its verdict.
    void conclude();
    void notice(const std::string& line);
    void listen(bool on);
    void makeRun(Script script);
    void watchPendingWrites();
    void startRecordFiles();

    void portOpenChanged(bool open) override;
    void portLost(const std::string& line) override;

    DeviceRunSettings settings_;
    std::string scriptName_;
    std::uint64_t scriptSteps_ = 0;
    QuietPane noPane_;
    std::string componentName_;
    std::string device_;
    // Null for a lent port.
    std::unique_ptr<SerialComponent> ownPort_;
    SerialComponent* comm_ = nullptr;
    bool started_ = false;
    bool listening_ = false;
    std::unique_ptr<DeviceRecord> record_;
    std::unique_ptr<ReconnectWatcher> watcher_;
    std::unique_ptr<ScriptRun> run_;
    UnitTracker unit_;
    OperatorPrompt* prompt_ = nullptr;
    double goneAtMs_ = 0.0;

    // The report's data.
    std::string timestamp_;
    StepCases cases_;
    // The steps a stopped run did not get to (at most kMaxSkippedCases), for the report and
    // the store: the run can walk them only once.
    std::vector<ScriptStep> notRun_;
};

} // namespace kestrova
