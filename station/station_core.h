#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/record_header.h"
#include "report/junit_report.h"
#include "runner/operator_prompt.h"
#include "runner/port_target.h"
#include "runner/run_engine.h"
#include "runner/run_listener.h"
#include "runner/script_run.h" // the step and the run as signal arguments
#include "runner/script.h"
#include "station/station_day.h"
#include "station/station_units.h"
#include "verdict/step_result.h"
#include "station/unit_standing.h"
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

// How long a unit waits for the store's word on it before it is tested as a first test.
inline constexpr std::chrono::milliseconds kStoreAnswerBound{5000};
// Said of a unit the store did not answer for in time (on its tile and its line).
inline constexpr const char* kRetestUnknown = "retest count unknown";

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
    // Without a store: the day goes on from `day`, what an earlier station here counted on the
    // local day `localDay` (ignored on another day, and with a store, which counts it).
    void continueDay(const StationDay& day, const std::string& localDay) {
        continued_ = day;
        continuedDay_ = localDay;
    }
    // Each unit on `port` appends its session log to `path`, under `header`
    // (StationPort::setLog). Before start().
    void keepLog(int port, std::string path, RecordHeader header);
    // The unit that has finished on `port` ends its part of the session log with `line`.
    void endUnitLog(int port, const std::string& line);
    // The next unit is numbered `last` + 1, and so on across the ports.
    void setLastUnitNumber(std::uint64_t last) { lastUnit_ = last; }
    // Keeps the report at `path`: the units of earlier sessions there stay in it and the
    // numbers go on from theirs. False with `error` set when the file is there and is no
    // report of ours (it is then never written over). Before start().
    bool keepReport(const std::string& path, const std::string& scriptPath, std::string& error);
    // Reads the results store at `target` (the one the sink writes): at start the day's units
    // at this station (the ports open once it answered) and the unit numbers go on from them;
    // when a unit's `unitKey` capture turns up, nothing more is sent to the unit until the
    // store has told its earlier tests (a retest is said) and, with `maxRetests` (0: none),
    // a unit that failed that often is refused. Each answer is read on a thread of its own
    // and waited for at most the bound (setStoreAnswerBound). Before start().
    void readStore(StoreTarget target, std::string unitKey, std::uint64_t maxRetests);
    // How long the store's answers are waited for (default kStoreAnswerBound). Before start().
    void setStoreAnswerBound(std::chrono::milliseconds bound) { storeBound_ = bound; }
    // Who answers the question about a unit's earlier tests; by default the store of
    // readStore() on a thread of its own. `done` is called at most once, later. Before start().
    using HistoryQuestion = std::function<void(const std::string& unitKey,
                                               const std::string& unit,
                                               std::function<void(const Reading<UnitHistory>&)>)>;
    void askHistoryWith(HistoryQuestion question) { historyQuestion_ = std::move(question); }

    // The unit on `port` when the station starts was tested before: kept, not tested again
    // unless retest() asks (StationPort::setKeepPlugged). Before start().
    void keepPlugged(int port);
    // Opens every port and tests the unit on it, or waits for one.
    void start();
    // Tests the finished unit on `port` again without its being unplugged; false when there
    // is none.
    bool retest(int port);
    // A unit on `port` has finished and is still plugged, and may be tested again (a refused
    // one may not).
    bool finishedUnitPlugged(int port) const;
    // A unit is under test on some port: a stop now would end it as an error.
    bool unitUnderTest() const;
    // Ends the units under test as errors, lets the ports go and writes the report as
    // finished; false when that last write failed (reportProblem() has said why).
    bool stop(const std::string& why);

    bool running() const { return started_; }
    // The runs by verdict.
    const UnitCounts& counts() const { return counts_; }
    // The units this session tested (a unit tested again is one unit).
    const SessionUnits& units() const { return units_; }
    // The day's units at this station (the line's local day), from the store and since.
    const StationDay& day() const { return day_; }
    // That day, YYYY-MM-DD.
    const std::string& localDay() const { return today_.day; }
    // Why the store could not be read at start or for a unit; empty when it could.
    const std::string& storeReadProblem() const { return storeReadProblem_; }
    // "retest 2 (failed 10:42, 72)" for the unit on `port` while it is known, kRetestUnknown
    // when the store did not answer in time; empty for a unit tested for the first time.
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
    // The store knows the unit on `port`: tested before (`retest` says so) or not (empty), or
    // kRetestUnknown when it did not answer in time.
    void unitKnown(int port, const std::string& retest);
    // The store did not answer for the unit on `port` (`why`): it is tested as a first test.
    void retestUnknown(int port, const std::string& why);
    // The day's tally changed (at start and after each unit).
    void dayChanged();

private:
    void unitEnded(int port, const UnitEnd& end);
    bool writeReport(bool ended);
    void readDay();
    void dayRead(const Reading<ShiftFigures>& figures);
    void startPorts();
    void lookUpUnit(int port, const Captured& value);
    void answered(int port, std::uint64_t unitStart, const Reading<UnitHistory>& history);
    void unanswered(int port, std::uint64_t unitStart, const std::string& why);
    // Counts a unit that ended before the store answered for it, once.
    void settleEnded(std::uint64_t unitStart, const UnitStanding* standing);
    std::string boundText() const;
    // What the store knows of the unit on a port: asked once its serial turns up.
    struct PortStanding {
        std::uint64_t unitStart = 0; // which unit on the port: the station's count of starts
        bool asked = false;
        std::optional<UnitStanding> standing;
        bool unknown = false; // the store did not answer in time
    };
    struct EndedUnit {
        UnitVerdict verdict = UnitVerdict::Running;
        std::string unit;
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
    SessionUnits units_;
    std::string reportPath_;
    std::string scriptPath_;
    std::vector<JUnitSuite> suites_;
    bool reportProblemSaid_ = false;
    std::unique_ptr<StoreLookup> lookup_;
    std::uint64_t unitsStarted_ = 0;
    // Units that ended while the store's answer about them was on its way, by unitStart.
    std::map<std::uint64_t, EndedUnit> endedUnanswered_;
    std::optional<StoreTarget> storeTarget_;
    std::string unitKey_ = "serial";
    std::uint64_t maxRetests_ = 0;
    std::chrono::milliseconds storeBound_ = kStoreAnswerBound;
    HistoryQuestion historyQuestion_;
    LocalDay today_;
    bool dayAnswered_ = false;
    std::optional<StationDay> continued_;
    std::string continuedDay_;
    StationDay day_;
    std::string storeReadProblem_;
    std::vector<PortStanding> standings_;
    bool started_ = false;
    bool stopping_ = false;
};

} // namespace kestrova
