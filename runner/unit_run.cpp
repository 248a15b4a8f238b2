/*
 * Runs a script once against the unit on a serial port and gathers what its report needs. The
 * signals of run_ drive it: each step goes to tracker_, which returns the captured values, and to
 * cases_ when results are kept. Every ending goes through onFinished(), after which SuiteOf can
 * build the report suite from the end, the cases and the steps not run.
 */
#include "runner/unit_run.h"

#include "framing/display.h"
#include "link/port_text.h"
#include "runner/station_name.h"

namespace kestrova {

JUnitSuite SuiteOf(const UnitRun& run, const std::string& name) {
    const UnitStart& start = run.startInfo();
    const UnitEnd& end = run.end();
    JUnitSuite suite;
    suite.name = name;
    // The suite is stamped with the unit's start, not with the moment it is built: a unit begun 90
    // s ago passes 90.0.
    const double secondsAgo =
        std::chrono::duration<double>(std::chrono::system_clock::now() - start.started).count();
    suite.timestamp = JUnitTimestampNow(secondsAgo);
    suite.hostname = JUnitHostName();
    suite.seconds = end.summary.elapsedMs / 1000.0;
    suite.properties = {{"port", PrintableForm(start.port)},
                        {"unit", std::to_string(start.unit)},
                        {"verdict", UnitVerdictWord(end.verdict)}};
    AddWhoAndWhere(suite, start);
    for (const Captured& value : end.identity) {
        suite.properties.emplace_back(value.name, PrintableValue(value.value));
    }
    if (!end.error.empty()) {
        suite.properties.emplace_back("error", PrintableForm(end.error));
    }
    run.cases().appendTo(suite, end.summary, run.stepsNotRun());
    return suite;
}

// `start` is moved into tracker_, so cases_ reads the script name back from there; tracker_ must
// therefore stay declared before cases_.
UnitRun::UnitRun(SerialComponent& comm, Script script, RunOptions options, UnitStart start,
                 QObject* parent)
    : QObject(parent), comm_(comm), run_(comm, std::move(script), options),
      tracker_(std::move(start), nullptr), cases_(JUnitClassName(tracker_.start().scriptName)) {
    connect(&run_, &ScriptRun::stepStarted, this, &UnitRun::onStepStarted);
    connect(&run_, &ScriptRun::stepFinished, this, &UnitRun::onStep);
    connect(&run_, &ScriptRun::bytesDropped, this, [this](const QByteArray& bytes) {
        if (record_) {
            record_->dropped(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        }
    });
    connect(&run_, &ScriptRun::finished, this, &UnitRun::onFinished);
}

UnitRun::~UnitRun() {
    stopObserving();
}

void UnitRun::stopObserving() {
    // Both onFinished() and the destructor come here, and the flag makes the second call do
    // nothing. The record itself is kept.
    if (observing_) {
        comm_.removeObserver(this);
        if (record_) {
            comm_.removeObserver(record_.get());
        }
        observing_ = false;
    }
}

void UnitRun::setListener(RunListener* listener) {
    // The tracker is built anew from its start information alone, so a call during a run would
    // lose what it has gathered.
    tracker_ = UnitTracker(tracker_.start(), listener);
}

void UnitRun::setOperatorPrompt(OperatorPrompt* prompt) {
    run_.setOperatorPrompt(prompt, tracker_.start().port);
}

bool UnitRun::start() {
    // Told of a lost port before the run is, so the verdict knows why the run ended.
    comm_.addObserver(this);
    if (keepResults_) {
        // A failed step in the report carries the bytes that made it fail, as a one-port
        // run's does; kept in memory only, the station writes no record files.
        record_ = std::make_unique<DeviceRecord>(
            DeviceRecord::PortNames{label_, comm_.portName(), device_}, true);
        comm_.addObserver(record_.get());
    }
    observing_ = true;
    tracker_.started(run_.stepsPlanned(), std::chrono::system_clock::now());
    if (!run_.start()) {
        // A run that cannot start still ends like the others: the tracker gets the reason, and
        // finished() is emitted before this returns false.
        stopObserving();
        tracker_.interrupt(run_.error());
        onFinished(run_.summary());
        return false;
    }
    return true;
}

void UnitRun::stop(const std::string& why) {
    if (!run_.isRunning()) {
        return;
    }
    // The reason must reach the tracker before the run ends, because onFinished() closes the
    // tracker.
    tracker_.interrupt(why);
    run_.stop(why);
}

void UnitRun::setPortLabel(const std::string& label, const std::string& device) {
    label_ = label;
    device_ = device;
    run_.setPortLabel(label, device);
}

void UnitRun::portLost(const std::string& line) {
    if (run_.isRunning()) {
        tracker_.interrupt(label_.empty() ? line
                                          : PortTextAsGiven(line, comm_.portName(), device_, label_));
    }
}

void UnitRun::onStepStarted() {
    cases_.stepStarted(record_.get());
}

void UnitRun::onStep(const StepResult& result) {
    if (keepResults_) {
        cases_.add(result);
    }
    const std::vector<Captured> captured = tracker_.step(result);
    emit stepFinished(result);
    for (const Captured& value : captured) {
        emit this->captured(value);
    }
}

void UnitRun::onFinished(const RunSummary& summary) {
    // The order matters: the last trace is taken from the record first, and notRun_ is filled
    // before the tracker needs it. finished() comes last, so its receivers find the end and the
    // steps not run in place.
    cases_.finished(record_.get());
    stopObserving();
    notRun_ = CollectStepsNotRun(run_);
    tracker_.ended(summary, std::chrono::system_clock::now(), notRun_);
    emit finished();
}

} // namespace kestrova
