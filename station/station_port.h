#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/reconnect_watcher.h"
#include "runner/device_run.h"
#include "runner/port_target.h"
#include "runner/quiet_pane.h"

// One port of a test station: each time a device appears on it (or comes back after it was
// unplugged) the script runs on that unit, once. Whether a device is there, or back, is the
// reconnect watcher's business (the same rules as the main window's: same path, same USB
// serial number); this only starts a unit when the port opens and notes when it is gone.
namespace kestrova {

class StationPort : public QObject, private SerialObserver {
    Q_OBJECT

public:
    enum class State {
        Idle,    // not started, or stopped
        Waiting, // no device on the port
        Testing, // a unit is under test
        Done,    // the unit is tested and still on the port
    };

    // `port` names the port as the user did; the script is copied for every unit.
    StationPort(PortTarget target, std::string port, Script script, RunOptions options,
                UnitStart base, QObject* parent = nullptr);
    ~StationPort() override;

    void setListener(RunListener* listener) { listener_ = listener; }
    void setOperatorPrompt(OperatorPrompt* prompt) { prompt_ = prompt; }
    void setKeepResults(bool keep) { keepResults_ = keep; }
    // Each unit's run appends its session log to `path` (the wire trace beside it), under
    // `header` (the port and where it leads are filled in); empty: none. Before start().
    void setLog(std::string path, RecordHeader header) {
        logPath_ = std::move(path);
        logHeader_ = std::move(header);
    }
    // Writes `line` to the session log of the unit that has finished on the port and ends
    // that unit's part of the log; nothing when there is none or it still runs.
    void endUnitLog(const std::string& line);
    // Gives each unit its number (default: 1, 2, ... on this port).
    void setUnitNumbers(std::function<std::uint64_t()> next) { nextUnit_ = std::move(next); }
    // Asked before each unit: a reason not to test one now (empty: go on). The unit on the
    // port waits and is asked for again each second; unitHeld says the reason once.
    void setUnitGate(std::function<std::string()> gate) { unitGate_ = std::move(gate); }

    // The device on the port when it starts is a unit tested before (the station was stopped
    // with it plugged): it is kept, not tested again, until retest() or until it is unplugged.
    // Before start().
    void setKeepPlugged(bool keep) { keepPlugged_ = keep; }
    // Opens the port and tests the unit on it, or waits for one.
    void start();
    // Each unit's run holds once its `name` capture (its identity) is in, until releaseUnit()
    // or refuseUnit() (empty: no hold). Before start().
    void setHoldAfterCapture(std::string name) { holdAfter_ = std::move(name); }
    // The held unit under test goes on; false when none is held.
    bool releaseUnit();
    // The held unit under test is refused for `why`: nothing more is sent to it; false when
    // none is held.
    bool refuseUnit(const std::string& why);
    // Tests the unit on the port again without its being unplugged; false when there is no
    // finished unit on the port, or it was refused (it goes to repair, not to the test).
    bool retest();
    // A finished unit is on the port and may be tested again (not a refused one).
    bool retestable() const;
    // Ends the unit under test as an error, stops watching and closes the port.
    void stop(const std::string& why);
    // Ends the unit under test as an error; the port stays as it is, for the next unit.
    void stopUnit(const std::string& why);

    const std::string& port() const { return port_; }
    State state() const { return state_; }
    // The unit under test, or the last one tested while it is still kept.
    const DeviceRun* run() const { return run_.get(); }
    SerialComponent& component() { return *target_.comm; }

signals:
    void waiting();
    void unitStarted(quint64 unit);
    void stepFinished(const kestrova::StepResult& result);
    void captured(const kestrova::Captured& value);
    void unitFinished(const kestrova::UnitEnd& end);
    // The unit plugged at start was tested before and is kept as it is (setKeepPlugged).
    void kept();
    void unitHeld(const std::string& why);

private:
    void portOpenChanged(bool open) override;
    void portLost(const std::string& line) override;
    void beginUnit();
    void unitEnded(const DeviceRun& run);
    void setState(State state);

    PortTarget target_;
    std::string port_;
    Script script_;
    RunOptions options_;
    UnitStart base_;
    QuietPane pane_;
    std::unique_ptr<ReconnectWatcher> watcher_;
    std::unique_ptr<DeviceRun> run_;
    RunListener* listener_ = nullptr;
    OperatorPrompt* prompt_ = nullptr;
    bool keepResults_ = false;
    std::function<std::uint64_t()> nextUnit_;
    std::uint64_t unitsHere_ = 0;
    State state_ = State::Idle;
    bool unitDue_ = false;
    bool keepPlugged_ = false;
    std::function<std::string()> unitGate_;
    std::string holdAfter_;
    std::string logPath_;
    RecordHeader logHeader_;
    bool held_ = false; // unitHeld said, no unit started since
};

} // namespace kestrova
