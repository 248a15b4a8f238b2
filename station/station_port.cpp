/*
 * Runs the script once for each device that arrives on one port. start() opens the port or leaves
 * the watcher looking for a device; the open notification then queues beginUnit(), which asks the
 * gate, builds a fresh run and starts it, and unitEnded() settles whether the device is still
 * there. Callbacks and timers check state_ before they act, so it has to be set before a call that
 * may trigger them.
 */
#include "station/station_port.h"

#include <QTimer>

namespace kestrova {

StationPort::StationPort(PortTarget target, std::string port, Script script, RunOptions options,
                         UnitStart base, QObject* parent)
    : QObject(parent), target_(std::move(target)), port_(std::move(port)),
      script_(std::move(script)), options_(options), base_(std::move(base)) {
    base_.port = port_;
    if (!target_.simulated) {
        watcher_ = std::make_unique<ReconnectWatcher>(
            ReconnectEnvironment{*target_.comm, pane_, target_.map});
    }
    target_.comm->addObserver(this);
}

StationPort::~StationPort() {
    // The run and the watcher both work on the component, so they go before the port closes. The
    // observer is removed before the close too, so that closing does not call back into an object
    // being destroyed.
    run_.reset();
    target_.comm->removeObserver(this);
    watcher_.reset();
    target_.comm->setPortOpen(false);
}

void StationPort::setState(State state) {
    state_ = state;
    if (state == State::Waiting) {
        emit waiting();
    }
}

void StationPort::start() {
    if (state_ != State::Idle) {
        return;
    }
    // Set before the open, because portOpenChanged() ignores an open that comes while the state is
    // Idle.
    state_ = State::Waiting;
    if (target_.comm->setPortOpen(true) && target_.comm->portOpen()) {
        return; // portOpenChanged starts the unit (or keeps the one tested before)
    }
    keepPlugged_ = false; // nothing there: what comes is a new unit
    emit waiting();
    if (watcher_) {
        watcher_->watchForArrival();
    }
}

void StationPort::stop(const std::string& why) {
    if (state_ == State::Idle) {
        return;
    }
    if (run_ && run_->isRunning()) {
        run_->stop(why);
    }
    if (watcher_) {
        watcher_->stop();
    }
    unitDue_ = false;
    // Idle before the close: a notification or timer still pending then finds the port stopped and
    // starts nothing.
    state_ = State::Idle;
    target_.comm->setPortOpen(false);
}

void StationPort::portOpenChanged(bool open) {
    if (!open || state_ == State::Idle || unitDue_) {
        return;
    }
    // After the opener has finished with the port (the watcher empties its buffer after the
    // open), not inside the open.
    unitDue_ = true;
    QTimer::singleShot(0, this, [this] {
        unitDue_ = false;
        if (state_ == State::Idle || !target_.comm->portOpen()) {
            return;
        }
        if (keepPlugged_) {
            keepPlugged_ = false;
            state_ = State::Done;
            emit kept();
            return;
        }
        beginUnit();
    });
}

void StationPort::portLost(const std::string& line) {
    (void)line;
    // A unit under test hears it too and ends as an error; its end says the port waits.
    if (state_ == State::Done) {
        setState(State::Waiting);
    }
}

void StationPort::stopUnit(const std::string& why) {
    if (run_ && run_->isRunning()) {
        run_->stop(why);
    }
}

bool StationPort::releaseUnit() {
    if (!run_ || !run_->isRunning() || !run_->held()) {
        return false;
    }
    run_->release();
    return true;
}

bool StationPort::refuseUnit(const std::string& why) {
    return run_ && run_->refuse(why);
}

bool StationPort::retestable() const {
    return state_ == State::Done && target_.comm->portOpen() && !(run_ && run_->isRunning()) &&
           !(run_ && run_->unit().end().verdict == UnitVerdict::Refused);
}

bool StationPort::retest() {
    if (!retestable()) {
        return false;
    }
    // The gate is asked here too, so true means the retest was taken up; the run itself may begin
    // later.
    beginUnit();
    return true;
}

void StationPort::beginUnit() {
    if (run_ && run_->isRunning()) {
        return;
    }
    const std::string why = unitGate_ ? unitGate_() : std::string();
    if (!why.empty()) {
        if (!held_) {
            held_ = true;
            emit unitHeld(why);
        }
        // The state stays as it was while the unit is held; finding Testing when the timer fires
        // means another call has started a unit meanwhile.
        QTimer::singleShot(1000, this, [this] {
            if (state_ != State::Idle && state_ != State::Testing && target_.comm->portOpen()) {
                beginUnit();
            }
        });
        return;
    }
    held_ = false;
    UnitStart start = base_;
    // Drawn only once the gate has let the unit through, so a held unit uses up no number.
    start.unit = nextUnit_ ? nextUnit_() : ++unitsHere_;
    DeviceRunSettings settings;
    settings.port = port_;
    settings.options = options_;
    settings.keepReport = keepResults_;
    settings.logPath = logPath_;
    settings.recordHeader = logHeader_;
    if (!logHeader_.lineSettings.empty()) {
        settings.lineSettings = logHeader_.lineSettings;
    }
    // Destroys the previous run, so a pointer from run() holds good only until the next unit
    // begins.
    run_ = std::make_unique<DeviceRun>(LentPort{*target_.comm, target_.device}, script_,
                                       std::move(settings));
    run_->setUnit(start, listener_);
    run_->setOperatorPrompt(prompt_);
    if (!holdAfter_.empty()) {
        run_->holdAfterCapture(holdAfter_);
    }
    connect(run_.get(), &DeviceRun::stepFinished, this, &StationPort::stepFinished);
    connect(run_.get(), &DeviceRun::captured, this, &StationPort::captured);
    DeviceRun* run = run_.get();
    connect(run, &DeviceRun::finished, this, [this, run] { unitEnded(*run); });
    state_ = State::Testing;
    emit unitStarted(start.unit);
    std::string error;
    // A run that cannot start is ended here, so its unitStarted is still followed by unitFinished.
    if (!run->start(error)) {
        unitEnded(*run);
    }
}

void StationPort::endUnitLog(const std::string& line) {
    if (run_ && !run_->isRunning() && !logPath_.empty()) {
        run_->logLine(line);
        run_->finishRecord();
    }
}

void StationPort::unitEnded(const DeviceRun& run) {
    // Only Testing moves on, so an end that arrives once the port is Idle leaves it Idle.
    if (state_ == State::Testing) {
        state_ = target_.comm->portOpen() ? State::Done : State::Waiting;
    }
    emit unitFinished(run.unit().end());
    if (state_ == State::Waiting) {
        emit waiting();
    }
}

} // namespace kestrova
