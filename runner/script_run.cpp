#include "runner/script_run.h"

#include <QMetaType>

#include <cmath>
#include <limits>

#include "link/port_text.h"
#include "runner/script_file.h"

namespace kestrova {

ScriptRun::ScriptRun(SerialComponent& comm, Script script, RunOptions options, QObject* parent)
    : QObject(parent), comm_(comm), script_(std::make_unique<const Script>(std::move(script))),
      lines_(OpenScriptLines(*script_)), engine_(*script_, *lines_, options) {
    qRegisterMetaType<kestrova::StepResult>();
    qRegisterMetaType<kestrova::RunSummary>();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (comm_.outBufferCount() > 0) {
            engine_.writeStalled(now()); // before the deadline reads as a silent device
        }
        engine_.tick(now());
        pump();
    });
}

ScriptRun::~ScriptRun() {
    if (running_) {
        // No signal from a dying object: just give the component back.
        running_ = false;
        timer_.stop();
        if (prompt_ != nullptr) {
            prompt_->withdraw(this);
        }
        comm_.removeObserver(this);
        comm_.setCommHandler(savedHandler_);
        comm_.setRThreshold(savedThreshold_);
    }
}

bool ScriptRun::start() {
    if (engine_.started()) {
        error_ = "the run has already been started";
        return false;
    }
    if (!comm_.portOpen()) {
        error_ = "port " + (label_.empty() ? comm_.portName() : label_) + " is not open";
        return false;
    }
    error_.clear();
    running_ = true;
    savedHandler_ = comm_.commHandler();
    savedThreshold_ = comm_.rThreshold();
    comm_.setCommHandler([this] { onCommEvent(); });
    comm_.addObserver(this);
    // Whatever waited before the run belongs to no step of it.
    comm_.input();
    comm_.setRThreshold(1);
    clock_.start();
    engine_.start(now());
    pump();
    return true;
}

void ScriptRun::setPortLabel(std::string label, std::string device) {
    label_ = std::move(label);
    labelDevice_ = std::move(device);
}

void ScriptRun::forEachStepNotRun(const std::function<bool(const ScriptStep&)>& visit) {
    if (!running_) {
        engine_.forEachStepNotRun(visit);
    }
}

void ScriptRun::stop(const std::string& reason) {
    if (!running_) {
        return;
    }
    engine_.stop(now(), reason.empty() ? "the run was stopped" : reason);
    pump();
}

void ScriptRun::release() {
    if (running_ && engine_.held()) {
        engine_.release(now());
        pump();
    }
}

void ScriptRun::refuse(const std::string& reason) {
    if (running_ && engine_.held()) {
        engine_.refuse(now(), reason);
        pump();
    }
}

double ScriptRun::now() const {
    return static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

double ScriptRun::elapsedMs() const {
    return clock_.isValid() ? now() * 1000.0 : 0.0;
}

void ScriptRun::onCommEvent() {
    if (!running_ || comm_.commEvent() != kCommEvReceive) {
        return; // line and status events mean nothing to a run
    }
    const std::string bytes = comm_.input();
    engine_.received(bytes, now());
    pump();
}

void ScriptRun::portLost(const std::string& line) {
    if (!running_) {
        return;
    }
    if (engine_.waitsForPort()) {
        engine_.portGone(now()); // the device restarts, as the script said it would
    } else {
        engine_.stop(now(), label_.empty() ? line
                                           : PortTextAsGiven(line, comm_.portName(),
                                                             labelDevice_, label_));
    }
    pump();
}

void ScriptRun::portOpenChanged(bool open) {
    if (!running_ || !open || !engine_.waitingForPortBack() || portBackDue_) {
        return;
    }
    // Not inside the open: the opener may still empty the receive buffer after it (the
    // reconnect watch does), and the next command must go out after that, or the device's
    // answer to it could be emptied with the stale bytes.
    portBackDue_ = true;
    QTimer::singleShot(0, this, [this] {
        portBackDue_ = false;
        if (!running_ || !engine_.waitingForPortBack() || !comm_.portOpen()) {
            return;
        }
        comm_.input(); // whatever the device said while it started belongs to no step
        comm_.setRThreshold(1);
        engine_.portBack(now());
        pump();
    });
}

// Writes what the engine has to say, reports finished steps and sets the timer for the next
// deadline. Signals can reach slots that stop the run; the engine is then finished and the
// loop below ends.
void ScriptRun::pump() {
    for (const RunEvent& event : engine_.takeEvents()) {
        switch (event.kind) {
        case RunEvent::Kind::Command:
            emit stepStarted();
            [[fallthrough]];
        case RunEvent::Kind::Write:
            if (comm_.portOpen()) {
                comm_.output(event.bytes);
            }
            break;
        case RunEvent::Kind::Result:
            emit stepFinished(event.result);
            emit progress(static_cast<quint64>(event.result.index),
                          static_cast<quint64>(event.result.total));
            break;
        case RunEvent::Kind::Dropped:
            emit bytesDropped(QByteArray::fromStdString(event.bytes));
            break;
        }
    }
    if (!running_) {
        return;
    }
    if (engine_.finished()) {
        finish();
        return;
    }
    if (!asking_ && engine_.pendingPrompt()) {
        askOperator();
        return;
    }
    if (const std::optional<double> next = engine_.nextDeadline()) {
        const double waitMs = std::max(0.0, (*next - now()) * 1000.0);
        // Rounded up: a timer that fires a hair early would find nothing due and wait again.
        const double capped =
            std::min(waitMs, static_cast<double>(std::numeric_limits<int>::max()));
        timer_.start(static_cast<int>(std::ceil(capped)));
    } else {
        timer_.stop();
    }
}

// The answer may come at once (nobody to ask) or later from the event loop; either way it
// goes through pump() again.
void ScriptRun::askOperator() {
    asking_ = true;
    timer_.stop();
    const std::string question = *engine_.pendingPrompt();
    if (prompt_ == nullptr) {
        asking_ = false;
        engine_.answerPrompt(OperatorAnswer::NoOperator, now());
        pump();
        return;
    }
    if (engine_.pendingAsksValue()) {
        prompt_->askValue(this, promptPort_, question,
                          [this](const std::optional<std::string>& value) {
            if (!asking_ || !running_) {
                return;
            }
            asking_ = false;
            if (value) {
                engine_.answerValue(*value, now());
            } else {
                engine_.answerPrompt(OperatorAnswer::NoOperator, now());
            }
            pump(); // a value not taken is asked again from here
        });
        return;
    }
    prompt_->ask(this, promptPort_, question, [this](OperatorAnswer answer) {
        if (!asking_ || !running_) {
            return;
        }
        asking_ = false;
        engine_.answerPrompt(answer, now());
        pump();
    });
}

void ScriptRun::finish() {
    running_ = false;
    asking_ = false;
    timer_.stop();
    if (prompt_ != nullptr) {
        prompt_->withdraw(this);
    }
    comm_.removeObserver(this);
    comm_.setCommHandler(savedHandler_);
    comm_.setRThreshold(savedThreshold_);
    emit finished(engine_.summary());
}

std::vector<ScriptStep> CollectStepsNotRun(ScriptRun& run) {
    std::vector<ScriptStep> notRun;
    if (run.summary().stopped) {
        run.forEachStepNotRun([&notRun](const ScriptStep& step) {
            notRun.push_back(step);
            return notRun.size() < kMaxSkippedCases;
        });
    }
    return notRun;
}

} // namespace kestrova
