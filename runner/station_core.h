#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/junit_report.h"
#include "runner/operator_prompt.h"
#include "runner/port_target.h"
#include "runner/run_engine.h"
#include "runner/run_listener.h"
#include "runner/script.h"
#include "runner/station_day.h"
#include "runner/step_result.h"
#include "runner/unit_standing.h"
#include "store/shift_reader.h"
#include "store/store_target.h"
#include "verdict/unit_verdict.h"

// What a test station is, whichever face shows it (the terminal or the station window): its
// ports, the numbers its units get, the units counted by verdict, the results store it feeds
// and the report it keeps. The faces only render its signals; none assembles a station.
namespace kestrova {

class StationPort;
class DeviceRun;
class StoreLookup;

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
    // Reads the results store at `target` (the one the sink writes): at start the day's units
    // at this station and the unit numbers go on from them; when a unit's `unitKey` capture
    // turns up, its earlier tests (a retest is said) and, with `maxRetests` (0: none), a unit
    // that failed that often is refused. Before start().
    void readStore(StoreTarget target, std::string unitKey, std::uint64_t maxRetests);

    // The unit on `port` when the station starts was tested before: kept, not tested again
    // unless retest() asks (StationPort::setKeepPlugged). Before start().
    void keepPlugged(int port);
    // Opens every port and tests the unit on it, or waits for one.
    void start();
    // Tests the finished unit on `port` again without its being unplugged; false when there
    // is none.
    bool retest(int port);
    // A unit on `port` has finished and is still plugged.
    bool finishedUnitPlugged(int port) const;
    // Ends the units under test as errors, lets the ports go and writes the report as
    // finished; false when that last write failed (reportProblem() has said why).
    bool stop(const std::string& why);

    bool running() const { return started_; }
    const UnitCounts& counts() const { return counts_; }
    // The day's units at this station, from the store and since; empty without readStore().
    const StationDay& day() const { return day_; }
    // Why the store could not be read at start or for a unit; empty when it could.
    const std::string& storeReadProblem() const { return storeReadProblem_; }
    // "retest 2 (failed 10:42, 72)" for the unit on `port` while it is known; empty for a
    // unit tested for the first time.
    std::string retestText(int port) const;
    std::uint64_t lastUnitNumber() const { return lastUnit_; }
    int portCount() const { return static_cast<int>(names_.size()); }
    // Empty for an index that names no port.
    std::string portName(int port) const;
    // The unit under test on `port`, or the last one tested there while it is kept; null
    // when none (or no such port).
    const DeviceRun* run(int port) const;

signals:
    void waiting(int port);
    void unitStarted(int port, quint64 unit, quint64 stepsPlanned);
    void stepFinished(int port, const kestrova::StepResult& result);
    void captured(int port, const kestrova::Captured& value);
    void unitFinished(int port, const kestrova::UnitStart& start, const kestrova::UnitEnd& end);
    // The unit plugged on `port` at start was tested before and is kept (keepPlugged).
    void kept(int port);
    // A unit on `port` waits: the gate gave `why`. Said once until a unit starts there.
    void unitHeld(int port, const std::string& why);
    // The report could not be written; said once until a write succeeds again.
    void reportProblem(const std::string& error);
    // The store knows the unit on `port`: tested before (`retest` says so) or not (empty).
    void unitKnown(int port, const std::string& retest);
    // The day's tally changed (at start and after each unit).
    void dayChanged();

private:
    void unitEnded(int port, const UnitEnd& end);
    bool writeReport(bool ended);
    void readDay();
    void lookUpUnit(int port, const Captured& value);
    void answered(int port, std::uint64_t unitStart, const Reading<UnitHistory>& history);
    // What the store knows of the unit on a port: asked once its serial turns up.
    struct PortStanding {
        std::uint64_t unitStart = 0; // which unit on the port: the station's count of starts
        bool asked = false;
        std::optional<UnitStanding> standing;
    };
    // Null for an index that names no port.
    PortStanding* standingAt(int port);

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
    std::unique_ptr<StoreLookup> lookup_;
    std::uint64_t unitsStarted_ = 0;
    // Units that ended while the store's answer about them was on its way, by unitStart.
    std::map<std::uint64_t, UnitVerdict> endedUnanswered_;
    std::optional<StoreTarget> storeTarget_;
    std::string unitKey_;
    std::uint64_t maxRetests_ = 0;
    StationDay day_;
    std::string storeReadProblem_;
    std::vector<PortStanding> standings_;
    bool started_ = false;
    bool stopping_ = false;
};

} // namespace kestrova
