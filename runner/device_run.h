#pragma once

#include <QObject>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "record/log_writer.h"
#include "record/record_header.h"
#include "link/link_seams.h"
#include "link/port_numbering.h"
#include "link/serial_component.h"
#include "runner/junit_report.h"
#include "runner/operator_prompt.h"
#include "runner/quiet_pane.h"
#include "runner/run_engine.h"
#include "runner/script.h"
#include "runner/step_cases.h"
#include "runner/step_result.h"
#include "runner/unit_tracker.h"

// One device's unattended test run: its port, the run over it, what the run leaves behind
// (the lines it prints, its session log and wire trace) and the report's suite for it. It
// uses the event loop it is given and never blocks, so several can run side by side on one
// loop, each against a device of its own.
namespace kestrova {

class ReconnectWatcher;
class DeviceRecord;
class ScriptRun;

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

class DeviceRun : public QObject, private SerialObserver {
    Q_OBJECT

public:
    DeviceRun(Script script, DeviceRunSettings settings, QObject* parent = nullptr);
    ~DeviceRun() override;
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    // Opens the port (and the record); false with a message naming the port as given.
    bool open(std::string& error);
    // Sends the first command; false with the reason.
    bool start(std::string& error);
    // Ends the run now; the step under way is an error, stopped for `reason`.
    void stop(const std::string& reason = {});
    // Releases the port and closes the record.
    void close();

    // The unit this run tests, for the results store (the listener, not owned, may be null)
    // and the report; by default unit 1 on the port, told to no one. Set before start().
    void setUnit(UnitStart start, RunListener* listener);
    // Who answers the script's operator checks (none: each is an error "no operator").
    void setOperatorPrompt(OperatorPrompt* prompt) { prompt_ = prompt; }
    // What the unit told of itself, and after the run its verdict.
    const UnitTracker& unit() const { return unit_; }

    bool isRunning() const;
    const RunSummary& summary() const;
    const std::string& portLabel() const { return settings_.port; }
    // The run's suite: its steps, then the steps it did not get to as skipped. When the run
    // was stopped or its port lost while no step was under way, the first step not run
    // carries that as an error.
    JUnitSuite reportSuite() const;
    // Why the session log could not be written, once it could not.
    std::optional<LogFailure> recordFailure() const;
    // Writes a line of the headless face's own to the session log.
    void logLine(const std::string& line);

signals:
    // A line for standard output (a step's verdict).
    void printed(const std::string& line);
    // A line for standard error (the port going and coming back under ";@wait-port").
    void noticed(const std::string& line);
    void finished();

private:
    void onStepStarted();
    void onStep(const StepResult& result);
    void onFinished();
    void notice(const std::string& line);

    void portOpenChanged(bool open) override;
    void portLost(const std::string& line) override;

    Script script_;
    DeviceRunSettings settings_;
    QuietPane noPane_;
    std::string componentName_;
    std::string device_;
    std::unique_ptr<SerialComponent> comm_;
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
