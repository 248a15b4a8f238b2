#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/serial_component.h"
#include "record/device_record.h"
#include "runner/junit_report.h"
#include "runner/operator_prompt.h"
#include "runner/step_cases.h"
#include "runner/run_listener.h"
#include "runner/script_run.h"
#include "runner/unit_tracker.h"

// One unit on one port: the script run against an open port, with what the run learns of
// the unit (the captured identity) and what it comes to (pass, fail or error). Several of
// these share one event loop, each at its own pace; none blocks.
namespace kestrova {

class UnitRun : public QObject, private SerialObserver {
    Q_OBJECT

public:
    UnitRun(SerialComponent& comm, Script script, RunOptions options, UnitStart start,
              QObject* parent = nullptr);
    ~UnitRun() override;
    UnitRun(const UnitRun&) = delete;
    UnitRun& operator=(const UnitRun&) = delete;

    // Not owned; set before start().
    void setListener(RunListener* listener);
    void setOperatorPrompt(OperatorPrompt* prompt);
    // Names the port in the unit's texts (a lost port) as the user gave it, not by the
    // component's number for it; set before start().
    void setPortLabel(const std::string& label, const std::string& device);
    // Keep every step's result (for a report), with the wire trace of each step that did not
    // pass; without, only the failures are kept. Set before start().
    void setKeepResults(bool keep) { keepResults_ = keep; }

    // Sends the first command; false (error() says why) when the port is not open.
    bool start();
    // Ends the unit now as an error; a step under way fails as stopped.
    void stop(const std::string& why);

    bool isRunning() const { return run_.isRunning(); }
    const UnitStart& startInfo() const { return tracker_.start(); }
    // Complete once finished() has been emitted.
    const UnitEnd& end() const { return tracker_.end(); }
    const UnitIdentity& identity() const { return tracker_.identity(); }
    // The kept steps as report cases, with the wire trace of each that did not pass;
    // complete once finished() has been emitted.
    const StepCases& cases() const { return cases_; }
    std::uint64_t stepsDone() const { return run_.stepsDone(); }
    std::uint64_t stepsPlanned() const { return run_.stepsPlanned(); }
    const std::string& error() const { return run_.error(); }
    // After a stopped unit: the steps it did not get to (at most kMaxSkippedCases).
    const std::vector<ScriptStep>& stepsNotRun() const { return notRun_; }

signals:
    void stepFinished(const kestrova::StepResult& result);
    // A value captured for the first time or anew.
    void captured(const kestrova::Captured& value);
    void finished();

private:
    void onStepStarted();
    void onStep(const StepResult& result);
    void onFinished(const RunSummary& summary);
    void stopObserving();
    void portLost(const std::string& line) override;

    SerialComponent& comm_;
    ScriptRun run_;
    UnitTracker tracker_;
    StepCases cases_;
    // Only for a kept report: the bytes of the step under way.
    std::unique_ptr<DeviceRecord> record_;
    std::vector<ScriptStep> notRun_;
    bool keepResults_ = false;
    bool observing_ = false;
    std::string label_;
    std::string device_;
};

// The unit as a suite of the JUnit report, named `name`: its steps (as far as kept), the
// steps it did not get to as skipped, and as properties the port, the unit's number, its
// verdict, the captured values and an error.
JUnitSuite SuiteOf(const UnitRun& run, const std::string& name);

} // namespace kestrova
