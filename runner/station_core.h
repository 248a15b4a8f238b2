#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runner/junit_report.h"
#include "runner/operator_prompt.h"
#include "runner/port_target.h"
#include "runner/run_engine.h"
#include "runner/run_listener.h"
#include "runner/script.h"
#include "runner/step_result.h"
#include "verdict/unit_verdict.h"

// What a test station is, whichever face shows it (the terminal or the station window): its
// ports, the numbers its units get, the units counted by verdict, the results store it feeds
// and the report it keeps. The faces only render its signals; none assembles a station.
namespace kestrova {

class StationPort;
class UnitRun;

class StationCore : public QObject {
    Q_OBJECT

public:
    // The script is copied for every unit; `base` is what every unit starts from (station,
    // script's name and digest).
    StationCore(Script script, RunOptions options, UnitStart base, QObject* parent = nullptr);
    ~StationCore() override;
    StationCore(const StationCore&) = delete;
    StationCore& operator=(const StationCore&) = delete;

    // A port of the station, named as the user gave it; its operator checks go to `prompt`
    // (null: the station's prompt). Returns the port's index in the signals; before start().
    int addPort(const std::string& name, const PortConfig& config,
                OperatorPrompt* prompt = nullptr);
    // Not owned; set before start().
    void setResultsSink(RunListener* sink) { sink_ = sink; }
    void setOperatorPrompt(OperatorPrompt* prompt) { prompt_ = prompt; }
    // Asked before each unit (StationPort::setUnitGate); before start().
    void setUnitGate(std::function<std::string()> gate) { unitGate_ = std::move(gate); }
    // The next unit is numbered `last` + 1, and so on across the ports.
    void setLastUnitNumber(std::uint64_t last) { lastUnit_ = last; }
    // Keeps the report at `path`: the units of earlier sessions there stay in it and the
    // numbers go on from theirs. False with `error` set when the file is there and is no
    // report of ours (it is then never written over). Before start().
    bool keepReport(const std::string& path, const std::string& scriptPath, std::string& error);

    // Opens every port and tests the unit on it, or waits for one.
    void start();
    // Ends the units under test as errors, lets the ports go and writes the report as
    // finished; false when that last write failed (reportProblem() has said why).
    bool stop(const std::string& why);

    bool running() const { return started_; }
    const UnitCounts& counts() const { return counts_; }
    std::uint64_t lastUnitNumber() const { return lastUnit_; }
    int portCount() const { return static_cast<int>(names_.size()); }
    // Empty for an index that names no port.
    std::string portName(int port) const;
    // The unit under test on `port`, or the last one tested there while it is kept; null
    // when none (or no such port).
    const UnitRun* unit(int port) const;

signals:
    void waiting(int port);
    void unitStarted(int port, quint64 unit, quint64 stepsPlanned);
    void stepFinished(int port, const kestrova::StepResult& result);
    void captured(int port, const kestrova::Captured& value);
    void unitFinished(int port, const kestrova::UnitStart& start, const kestrova::UnitEnd& end);
    // A unit on `port` waits: the gate gave `why`. Said once until a unit starts there.
    void unitHeld(int port, const std::string& why);
    // The report could not be written; said once until a write succeeds again.
    void reportProblem(const std::string& error);

private:
    void unitEnded(int port, const UnitEnd& end);
    bool writeReport(bool ended);

    Script script_;
    RunOptions options_;
    UnitStart base_;
    std::vector<std::string> names_;
    std::vector<OperatorPrompt*> prompts_;
    std::vector<std::unique_ptr<StationPort>> ports_;
    RunListener* sink_ = nullptr;
    OperatorPrompt* prompt_ = nullptr;
    std::function<std::string()> unitGate_;
    std::uint64_t lastUnit_ = 0;
    UnitCounts counts_;
    std::string reportPath_;
    std::string scriptPath_;
    std::vector<JUnitSuite> suites_;
    bool reportProblemSaid_ = false;
    bool started_ = false;
    bool stopping_ = false;
};

} // namespace kestrova
