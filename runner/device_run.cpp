#include "runner/device_run.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "framing/display.h"
#include "link/reconnect_watcher.h"
#include "runner/port_target.h"
#include "link/port_text.h"
#include "record/device_record.h"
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
    return lower.rfind("sim", 0) == 0 && lower.find_first_of("/\\") == std::string::npos;
}

std::string secondsText(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

UnitStart firstUnit(const std::string& port, const std::string& scriptName) {
    UnitStart start;
    start.unit = 1;
    start.port = port;
    start.scriptName = scriptName;
    return start;
}

} // namespace

DeviceRun::DeviceRun(Script script, DeviceRunSettings settings, QObject* parent)
    : QObject(parent), script_(std::move(script)), settings_(std::move(settings)),
      unit_(firstUnit(settings_.port, script_.fileName), nullptr),
      cases_(JUnitClassName(script_.fileName)) {
    PortTarget target = MakePortTarget(
        settings_.port, PortConfig{settings_.portMap, settings_.lineSettings, 0});
    comm_ = std::move(target.comm);
    device_ = std::move(target.device);
    settings_.portMap = std::move(target.map);
    componentName_ = comm_->portName();
    record_ = std::make_unique<DeviceRecord>(
        DeviceRecord::PortNames{settings_.port, componentName_, device_}, settings_.keepReport);
    comm_->addObserver(record_.get());
    if (device_ != kSimulatorTarget) {
        // Watches from the open on, so it knows the device that must come back.
        ReconnectEnvironment environment{*comm_, noPane_, settings_.portMap};
        environment.allowed = [this] { return run_ != nullptr && run_->waitingForPort(); };
        watcher_ = std::make_unique<ReconnectWatcher>(std::move(environment));
    }
}

DeviceRun::~DeviceRun() {
    run_.reset();
    close();
}

bool DeviceRun::open(std::string& error) {
    if (!settings_.logPath.empty() && record_->logPath().empty()) {
        RecordHeader header = settings_.recordHeader;
        header.port = settings_.port;
        header.portPath = device_ != settings_.port ? device_ : std::string();
        header.lineSettings = settings_.lineSettings;
        record_->startFiles(settings_.logPath, header);
    }
    if (comm_->setPortOpen(true) && comm_->portOpen()) {
        return true;
    }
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

void DeviceRun::setUnit(UnitStart start, RunListener* listener) {
    start.port = settings_.port;
    unit_ = UnitTracker(std::move(start), listener);
}

bool DeviceRun::start(std::string& error) {
    if (run_) {
        error = "the run has already been started";
        return false;
    }
    const std::string scriptName = script_.fileName;
    const std::uint64_t steps = script_.stepCount;
    run_ = std::make_unique<ScriptRun>(*comm_, std::move(script_), settings_.options);
    run_->setPortLabel(settings_.port, device_);
    run_->setOperatorPrompt(prompt_, settings_.port);
    connect(run_.get(), &ScriptRun::stepStarted, this, [this] { onStepStarted(); });
    connect(run_.get(), &ScriptRun::stepFinished, this,
            [this](const StepResult& result) { onStep(result); });
    connect(run_.get(), &ScriptRun::bytesDropped, this, [this](const QByteArray& bytes) {
        record_->dropped(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    });
    connect(run_.get(), &ScriptRun::finished, this, [this] { onFinished(); });
    timestamp_ = JUnitTimestampNow();
    logLine("Test run: " + PrintableForm(scriptName) + " on " + PrintableForm(settings_.port) +
            ", " + std::to_string(steps * settings_.options.repeat) + " steps");
    // The store's row says "running" before the first byte goes out.
    unit_.started(run_->stepsPlanned(), std::chrono::system_clock::now());
    if (!run_->start()) {
        error = run_->error();
        unit_.interrupt(error);
        unit_.ended(run_->summary(), std::chrono::system_clock::now());
        return false;
    }
    // Told after the run, so a loss already tells whether the run awaits the port.
    comm_->addObserver(this);
    return true;
}

void DeviceRun::stop(const std::string& reason) {
    if (run_) {
        run_->stop(reason);
    }
}

void DeviceRun::close() {
    if (watcher_) {
        watcher_->stop();
    }
    comm_->removeObserver(this);
    if (comm_->portOpen()) {
        comm_->setPortOpen(false);
    }
    comm_->removeObserver(record_.get());
    record_->finish();
}

bool DeviceRun::isRunning() const {
    return run_ != nullptr && run_->isRunning();
}

const RunSummary& DeviceRun::summary() const {
    static const RunSummary none;
    return run_ ? run_->summary() : none;
}

std::optional<LogFailure> DeviceRun::recordFailure() const {
    return record_->failure();
}

void DeviceRun::logLine(const std::string& line) {
    record_->logLine(line);
}

void DeviceRun::notice(const std::string& line) {
    logLine(line);
    emit noticed(line);
}

void DeviceRun::onStepStarted() {
    cases_.stepStarted(record_.get());
}

void DeviceRun::onStep(const StepResult& result) {
    const std::string line = RunStepLine(result);
    logLine(line);
    emit printed(line);
    for (const Captured& value : unit_.step(result)) {
        const std::string captured = CapturedLine(value);
        logLine(captured);
        emit printed(captured);
    }
    if (!settings_.keepReport) {
        return;
    }
    cases_.add(result);
}

void DeviceRun::onFinished() {
    cases_.finished(record_.get());
    if (run_ && (settings_.keepReport || unit_.isHeard())) {
        notRun_ = CollectStepsNotRun(*run_);
    }
    unit_.ended(summary(), std::chrono::system_clock::now(), notRun_);
    emit finished();
}

void DeviceRun::portLost(const std::string& line) {
    (void)line;
    if (run_ && run_->waitingForPort()) {
        goneAtMs_ = run_->elapsedMs();
        notice("port " + PrintableForm(settings_.port) +
               " went away as expected; waiting for it to come back");
    }
}

void DeviceRun::portOpenChanged(bool open) {
    if (open && run_ && run_->isRunning()) {
        notice("port " + PrintableForm(settings_.port) + " back after " +
               secondsText(run_->elapsedMs() - goneAtMs_));
    }
}

JUnitSuite DeviceRun::reportSuite() const {
    JUnitSuite suite;
    suite.name = cases_.className();
    suite.timestamp = timestamp_.empty() ? JUnitTimestampNow() : timestamp_;
    suite.hostname = JUnitHostName();
    const RunSummary& done = summary();
    suite.seconds = done.elapsedMs / 1000.0;
    suite.properties.emplace_back("port", PrintableForm(settings_.port));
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
    cases_.appendTo(suite, done, notRun_);
    return suite;
}

} // namespace kestrova
