#include "runner/device_run.h"

#include <cmath>
#include <cstdio>

#include "framing/display.h"
#include "link/qt_serial_component.h"
#include "link/reconnect_watcher.h"
#include "runner/port_text.h"
#include "runner/run_record.h"
#include "runner/script_run.h"
#include "sim/sim_serial_component.h"

namespace kestrova {

namespace {

// A device path given on the command line is opened under this otherwise unused number; no
// text the user reads ever shows it.
constexpr int kDevicePathNumber = kMaxPortNumber;

bool isSimulatorName(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower == kSimulatorTarget;
}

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

} // namespace

DeviceRun::DeviceRun(Script script, DeviceRunSettings settings, QObject* parent)
    : QObject(parent), script_(std::move(script)), settings_(std::move(settings)),
      className_(JUnitClassName(script_.fileName)) {
    const std::string& port = settings_.port;
    if (isSimulatorName(port)) {
        auto sim = std::make_unique<SimSerialComponent>();
        sim->setPortNumbers({1});
        sim->setCommPort(1);
        device_ = std::string(kSimulatorTarget);
        comm_ = std::move(sim);
    } else if (const std::optional<int> number = PortNumberFromName(port)) {
        device_ = DeviceForPort(*number, settings_.portMap);
        if (device_ == kSimulatorTarget) {
            auto sim = std::make_unique<SimSerialComponent>();
            sim->setPortNumbers({static_cast<std::int16_t>(*number)});
            sim->setCommPort(static_cast<std::int16_t>(*number));
            comm_ = std::move(sim);
        } else {
            auto real = std::make_unique<QtSerialComponent>();
            real->setPortMap(settings_.portMap);
            real->setCommPort(static_cast<std::int16_t>(*number));
            comm_ = std::move(real);
        }
    } else {
        device_ = port;
        settings_.portMap = {{kDevicePathNumber, port}};
        auto real = std::make_unique<QtSerialComponent>();
        real->setPortMap(settings_.portMap);
        real->setCommPort(static_cast<std::int16_t>(kDevicePathNumber));
        comm_ = std::move(real);
    }
    componentName_ = comm_->portName();
    comm_->setSettings(settings_.lineSettings);
    record_ = std::make_unique<RunRecord>(
        RunRecord::PortNames{settings_.port, componentName_, device_}, settings_.keepReport);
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
        record_->startFiles(settings_.logPath);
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

bool DeviceRun::start(std::string& error) {
    if (run_) {
        error = "the run has already been started";
        return false;
    }
    const std::string scriptName = script_.fileName;
    const std::uint64_t steps = script_.stepCount;
    run_ = std::make_unique<ScriptRun>(*comm_, std::move(script_), settings_.options);
    run_->setPortLabel(settings_.port, device_);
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
    if (!run_->start()) {
        error = run_->error();
        return false;
    }
    // Told after the run, so a loss already tells whether the run awaits the port.
    comm_->addObserver(this);
    return true;
}

void DeviceRun::stop() {
    if (run_) {
        run_->stop();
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

void DeviceRun::takePendingTrace() {
    if (traceFor_ && *traceFor_ < cases_.size()) {
        cases_[*traceFor_].systemOut = record_->stepTrace();
    }
    traceFor_.reset();
}

void DeviceRun::onStepStarted() {
    takePendingTrace();
    record_->stepStarted();
}

void DeviceRun::onStep(const StepResult& result) {
    const std::string line = RunStepLine(result);
    logLine(line);
    emit printed(line);
    if (!settings_.keepReport) {
        return;
    }
    cases_.push_back(JUnitCaseFor(result, names_.next(result.name, result.line, result.command),
                                  className_));
    if (result.verdict == Verdict::Fail) {
        // The trace goes on until the next step begins: the line drains after a failure.
        traceFor_ = cases_.size() - 1;
    }
}

void DeviceRun::onFinished() {
    takePendingTrace();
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

JUnitSuite DeviceRun::reportSuite() {
    JUnitSuite suite;
    suite.name = className_;
    suite.timestamp = timestamp_.empty() ? JUnitTimestampNow() : timestamp_;
    suite.hostname = JUnitHostName();
    const RunSummary& done = summary();
    suite.seconds = done.elapsedMs / 1000.0;
    suite.properties.emplace_back("port", PrintableForm(settings_.port));
    if (done.stopped) {
        suite.properties.emplace_back("stopped", PrintableForm(done.stopReason));
    }
    suite.cases = cases_;
    bool errorShown = !done.interrupted;
    for (const JUnitCase& c : cases_) {
        errorShown = errorShown || c.outcome == JUnitCase::Outcome::Errored;
    }
    std::uint64_t listed = 0;
    if (run_ && done.stopped) {
        run_->forEachStepNotRun([&](const ScriptStep& step) {
            JUnitCase notRun;
            notRun.name = names_.next(step.name, step.line, step.text);
            notRun.className = className_;
            notRun.message = "not run: " + PrintableForm(done.stopReason);
            notRun.outcome = JUnitCase::Outcome::Skipped;
            if (!errorShown) {
                errorShown = true;
                notRun.outcome = JUnitCase::Outcome::Errored;
                notRun.text = notRun.message;
            }
            suite.cases.push_back(std::move(notRun));
            return ++listed < kMaxSkippedCases;
        });
    }
    const std::uint64_t ran = done.passed + done.failed;
    if (listed >= kMaxSkippedCases && done.planned > ran + listed) {
        suite.properties.emplace_back("not-run-and-not-listed",
                                      std::to_string(done.planned - ran - listed));
    }
    return suite;
}

} // namespace kestrova
