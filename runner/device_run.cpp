/*
 * Drives one script over one serial port and feeds the outcome to the record, the unit tracker and
 * the report cases. Signals of the ScriptRun arrive in onStepStarted(), onStep() and onFinished(),
 * which update that state before they emit anything of their own. A null ownPort_ marks a lent
 * port and decides who opens and closes the port and when the record begins and ends observing it.
 * An own port goes through open(), start() and close(); a lent one skips open(). reportSuite()
 * then builds on what conclude() left behind.
 */
#include "runner/device_run.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "framing/display.h"
#include "link/reconnect_watcher.h"
#include "runner/port_target.h"
#include "link/port_text.h"
#include "record/device_record.h"
#include "verdict/numbers_text.h"
#include "runner/script_run.h"
#include "runner/station_name.h"

namespace kestrova {

namespace {

// "sim", "Simu": a port name that was surely meant to be the simulator.
bool looksLikeSimulator(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // "SIMU" is lowered to "simu" and matches; "sim/0" does not, since a slash of either kind
    // marks a path.
    return lower.rfind("sim", 0) == 0 && lower.find_first_of("/\\") == std::string::npos;
}

UnitStart firstUnit(const std::string& port, const std::string& scriptName) {
    UnitStart start;
    start.unit = 1;
    start.port = port;
    start.scriptName = scriptName;
    return start;
}

} // namespace

// settings_ is declared before unit_ and cases_, so their initialisers can read the port already
// moved into it. The script is still whole there, because makeRun() takes it last.
DeviceRun::DeviceRun(Script script, DeviceRunSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)),
      unit_(firstUnit(settings_.port, script.fileName), nullptr),
      cases_(JUnitClassName(script.fileName)) {
    PortTarget target = MakePortTarget(
        settings_.port, PortConfig{settings_.portMap, settings_.lineSettings, 0});
    ownPort_ = std::move(target.comm);
    comm_ = ownPort_.get();
    device_ = std::move(target.device);
    // The map that came back with the target replaces the given one before the watcher's
    // environment is built from it.
    settings_.portMap = std::move(target.map);
    componentName_ = comm_->portName();
    record_ = std::make_unique<DeviceRecord>(
        DeviceRecord::PortNames{settings_.port, componentName_, device_}, settings_.keepReport);
    // An own port is observed from construction, so the record hears its opening too; a lent one
    // is joined in start().
    comm_->addObserver(record_.get());
    watchPendingWrites();
    if (device_ != kSimulatorTarget) {
        // Watches from the open on, so it knows the device that must come back.
        ReconnectEnvironment environment{*comm_, noPane_, settings_.portMap};
        // run_ is tested for null because the watcher exists before makeRun(), and the destructor
        // drops the run before it stops the watcher.
        environment.allowed = [this] { return run_ != nullptr && run_->waitingForPort(); };
        watcher_ = std::make_unique<ReconnectWatcher>(std::move(environment));
    }
    makeRun(std::move(script));
}

DeviceRun::DeviceRun(LentPort port, Script script, DeviceRunSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)),
      unit_(firstUnit(settings_.port, script.fileName), nullptr),
      cases_(JUnitClassName(script.fileName)) {
    comm_ = &port.comm;
    device_ = std::move(port.device);
    componentName_ = comm_->portName();
    // A failed step in the report carries the bytes that made it fail, as a one-shot run's
    // does; the record files, when asked for, start with the run.
    record_ = std::make_unique<DeviceRecord>(
        DeviceRecord::PortNames{settings_.port, componentName_, device_}, settings_.keepReport);
    watchPendingWrites();
    makeRun(std::move(script));
}

// The trace's TX lines are what left for the device: a device that stops reading leaves
// bytes in the port, and they must not read as sent.
void DeviceRun::watchPendingWrites() {
    // The lambda holds the port's pointer, not this object. A closed port counts as 0 pending
    // bytes without being asked.
    SerialComponent* comm = comm_;
    record_->setPendingWrites([comm] { return comm->portOpen() ? comm->outBufferCount() : 0; });
}

void DeviceRun::makeRun(Script script) {
    // Name and step count are copied out before the script is moved into the run; start() needs
    // both for its first log line.
    scriptName_ = script.fileName;
    scriptSteps_ = script.stepCount;
    run_ = std::make_unique<ScriptRun>(*comm_, std::move(script), settings_.options);
    run_->setPortLabel(settings_.port, device_);
    connect(run_.get(), &ScriptRun::stepStarted, this, [this] { onStepStarted(); });
    connect(run_.get(), &ScriptRun::stepFinished, this,
            [this](const StepResult& result) { onStep(result); });
    connect(run_.get(), &ScriptRun::bytesDropped, this, [this](const QByteArray& bytes) {
        record_->dropped(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
    connect(run_.get(), &ScriptRun::finished, this, [this] { onFinished(); });
}

DeviceRun::~DeviceRun() {
    // The run goes first, so nothing that close() sets off can reach it; the port callbacks below
    // test run_ for null.
    run_.reset();
    close();
}

void DeviceRun::startRecordFiles() {
    // Does nothing once the record has a log path, so a call from open() and another from start()
    // do not begin two logs.
    if (!settings_.logPath.empty() && record_->logPath().empty()) {
        RecordHeader header = settings_.recordHeader;
        header.port = settings_.port;
        // The path is filled in just where it differs from the name the user gave; otherwise it
        // stays empty.
        header.portPath = device_ != settings_.port ? device_ : std::string();
        header.lineSettings = settings_.lineSettings;
        record_->startFiles(settings_.logPath, header);
    }
}

bool DeviceRun::open(std::string& error) {
    startRecordFiles();
    if (comm_->setPortOpen(true) && comm_->portOpen()) {
        return true;
    }
    // A numbered port name with a known device gets the device in brackets after it, so the
    // message names both; other names stand alone.
    const bool mapped = PortNumberFromName(settings_.port) && !device_.empty();
    error = "cannot open " + PrintableForm(settings_.port) +
            (mapped ? " (" + PrintableForm(device_) + ")" : std::string()) + ": " +
            OpenFailureReason(comm_->lastError(), componentName_, device_);
    if (looksLikeSimulator(settings_.port)) {
        error += " (the built-in simulated PIN-pad is --port simulator)";
    }
    logLine(error);
    return false;
}

// Replaces the tracker made by the constructor, and whatever that one held goes with it, hence the
// call before start(). The port is overwritten with this run's own, while the script name stays as
// the caller set it.
void DeviceRun::setUnit(UnitStart start, RunListener* listener) {
    start.port = settings_.port;
    unit_ = UnitTracker(std::move(start), listener);
}

bool DeviceRun::start(std::string& error) {
    if (started_) {
        error = "the run has already been started";
        return false;
    }
    // Set before anything can fail, so a start that failed cannot be tried again on the same
    // object.
    started_ = true;
    if (!ownPort_) {
        startRecordFiles(); // a lent port was opened by its station, not by open()
    }
    run_->setOperatorPrompt(prompt_, settings_.port);
    timestamp_ = JUnitTimestampNow();
    // The steps logged include the repeats: 12 steps in the script with a repeat of 3 are logged
    // as 36.
    logLine("Test run: " + PrintableForm(scriptName_) + " on " + PrintableForm(settings_.port) +
            ", " + std::to_string(scriptSteps_ * settings_.options.repeat) + " steps");
    // The store's row says "running" before the first byte goes out.
    unit_.started(run_->stepsPlanned(), std::chrono::system_clock::now());
    // A lent port is joined just before the first command, so the record has this unit's traffic
    // from its first byte and none from before.
    if (!ownPort_) {
        comm_->addObserver(record_.get());
    }
    if (!run_->start()) {
        error = run_->error();
        // The tracker takes the error before conclude() ends the unit; conclude() also detaches
        // the record from a lent port.
        unit_.interrupt(error);
        conclude();
        return false;
    }
    // Told after the run, so a loss already tells whether the run awaits the port.
    listen(true);
    return true;
}

bool DeviceRun::refuse(const std::string& reason) {
    if (!run_ || !run_->isRunning() || !run_->held()) {
        return false;
    }
    // The tracker learns of the refusal first: should the run finish inside its own refuse(),
    // conclude() already finds it there.
    unit_.refuse(reason);
    run_->refuse(reason);
    return true;
}

void DeviceRun::stop(const std::string& reason) {
    if (run_) {
        run_->stop(reason);
    }
}

void DeviceRun::listen(bool on) {
    // listening_ prevents double registration and lets both conclude() and close() turn listening
    // off.
    if (on && !listening_) {
        comm_->addObserver(this);
    } else if (!on && listening_) {
        comm_->removeObserver(this);
    }
    listening_ = on;
}

void DeviceRun::close() {
    // The watcher and this object stop listening before the port is closed, so a deliberate
    // closing does not reach them. The record stays attached until after it, and is finished last.
    // A lent port is left open.
    if (watcher_) {
        watcher_->stop();
    }
    listen(false);
    if (ownPort_ && comm_->portOpen()) {
        record_->writesDiscarded(); // while the port can still tell what it holds
        comm_->setPortOpen(false);
    }
    comm_->removeObserver(record_.get());
    record_->finish();
}

bool DeviceRun::isRunning() const {
    return run_ != nullptr && run_->isRunning();
}

const RunSummary& DeviceRun::summary() const {
    return run_->summary();
}

std::uint64_t DeviceRun::stepsPlanned() const {
    return run_->stepsPlanned();
}

std::optional<LogFailure> DeviceRun::recordFailure() const {
    return record_->failure();
}

void DeviceRun::logLine(const std::string& line) {
    record_->logLine(line);
}

void DeviceRun::finishRecord() {
    // While the run goes on its steps still write to the record, so the call is ignored until it
    // has ended.
    if (isRunning()) {
        return;
    }
    comm_->removeObserver(record_.get());
    record_->finish();
}

void DeviceRun::notice(const std::string& line) {
    logLine(line);
    emit noticed(line);
}

void DeviceRun::onStepStarted() {
    record_->settleWrites(); // the step before keeps what went out for it
    cases_.stepStarted(record_.get());
}

void DeviceRun::onStep(const StepResult& result) {
    if (settings_.keepReport) {
        cases_.add(result);
    }
    const std::string line = RunStepLine(result);
    logLine(line);
    // The tracker takes the step before stepFinished goes out, so a slot that reads unit() already
    // sees the values from this step. The step's line comes before the lines of its captures, both
    // in the log and in printed().
    const std::vector<Captured> values = unit_.step(result);
    emit stepFinished(result);
    emit printed(line);
    for (const Captured& value : values) {
        const std::string text = CapturedLine(value);
        logLine(text);
        emit captured(value);
        emit printed(text);
    }
}

void DeviceRun::onFinished() {
    // Comes before the signal, so slots of finished() find the verdict and the list of steps not
    // run in place.
    conclude();
    emit finished();
}

void DeviceRun::conclude() {
    // No further step start follows to settle the last step's writes, so it is done here, before
    // the cases are closed.
    record_->settleWrites();
    cases_.finished(record_.get());
    if (!ownPort_) {
        // The station's port goes on to the next unit; this one hears no more of it.
        listen(false);
        comm_->removeObserver(record_.get());
    }
    // The list is gathered once, for the report or a listener, and kept for both; with neither it
    // stays empty.
    if (settings_.keepReport || unit_.isHeard()) {
        notRun_ = CollectStepsNotRun(*run_);
    }
    unit_.ended(summary(), std::chrono::system_clock::now(), notRun_);
}

void DeviceRun::portLost(const std::string& line) {
    (void)line;
    // Announces just a loss the script is waiting for, and keeps its time so that
    // portOpenChanged() can work out the gap.
    if (run_ && run_->waitingForPort()) {
        goneAtMs_ = run_->elapsedMs();
        notice("port " + PrintableForm(settings_.port) +
               " went away as expected; waiting for it to come back");
    }
}

void DeviceRun::portOpenChanged(bool open) {
    if (open && run_ && run_->isRunning()) {
        // Lost at 4000 ms and open again at 6500 ms of run time makes 2.5 seconds.
        notice("port " + PrintableForm(settings_.port) + " back after " +
               SecondsText((run_->elapsedMs() - goneAtMs_) / 1000.0));
    }
}

JUnitSuite DeviceRun::reportSuite(const std::string& name, bool numbered) const {
    JUnitSuite suite;
    suite.name = name.empty() ? cases_.className() : name;
    // timestamp_ is empty until start(), so a suite built earlier carries the present time.
    suite.timestamp = timestamp_.empty() ? JUnitTimestampNow() : timestamp_;
    suite.hostname = JUnitHostName();
    const RunSummary& done = summary();
    suite.seconds = done.elapsedMs / 1000.0;
    suite.properties.emplace_back("port", PrintableForm(settings_.port));
    if (numbered) {
        suite.properties.emplace_back("unit", std::to_string(unit_.start().unit));
    }
    AddWhoAndWhere(suite, unit_.start());
    for (const Captured& value : unit_.identity()) {
        suite.properties.emplace_back(value.name, PrintableValue(value.value));
    }
    if (unit_.hasEnded()) {
        suite.properties.emplace_back("verdict", UnitVerdictWord(unit_.end().verdict));
    }
    if (done.stopped) {
        suite.properties.emplace_back("stopped", PrintableForm(done.stopReason));
    }
    const std::string& error = unit_.end().error;
    // An error equal to the stop reason is already given as "stopped"; a different one gets a
    // property of its own.
    if (!error.empty() && !(done.stopped && error == done.stopReason)) {
        suite.properties.emplace_back("error", PrintableForm(error));
    }
    cases_.appendTo(suite, done, notRun_);
    return suite;
}

} // namespace kestrova
