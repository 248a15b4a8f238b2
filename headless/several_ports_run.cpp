#include "headless/several_ports_run.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "framing/display.h"
#include "runner/device_run.h"
#include "headless/headless_run.h"
#include "report/junit_report.h"
#include "station/results_target.h"
#include "headless/run_checks.h"
#include "report/run_report_marks.h"
#include "runner/script_digest.h"
#include "runner/station_name.h"
#include "headless/station_run.h"
#include "headless/stop_signals.h"
#include "headless/terminal_prompt.h"

namespace kestrova {

namespace {


// A port the user gave twice would be opened twice; a log two devices share would mix them.
std::optional<std::string> portsProblem(const HeadlessOptions& options, const PortMap& map) {
    std::set<std::string> seen;
    for (const std::string& port : options.ports) {
        if (!seen.insert(port).second) {
            return PrintableForm(port) + " is given twice";
        }
    }
    if (auto twice = SameDeviceTwice(options.ports, map)) {
        return twice;
    }
    return std::nullopt;
}

} // namespace

std::string DeviceLine(const std::string& port, bool several, const std::string& text) {
    return several ? PrintableForm(port) + ": " + text : text;
}

std::string DeviceLogPath(const std::string& logPath, const std::string& port, bool several) {
    if (!several) {
        return logPath;
    }
    std::string name;
    for (const char c : port) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    const std::size_t first = name.find_first_not_of('_');
    name = first == std::string::npos ? "port" : name.substr(first);
    // Before the extension of the file's own name, not a dot in a folder's name.
    const std::size_t slash = logPath.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = logPath.find_last_of('.');
    const std::size_t at = dot != std::string::npos && dot > nameStart ? dot : logPath.size();
    return logPath.substr(0, at) + "." + name + logPath.substr(at);
}

std::vector<std::string> DeviceLogPaths(const HeadlessOptions& options) {
    std::vector<std::string> paths;
    if (options.logPath.empty()) {
        return paths;
    }
    const bool several = options.ports.size() > 1;
    for (const std::string& port : several ? options.ports : std::vector<std::string>{options.port}) {
        paths.push_back(DeviceLogPath(options.logPath, port, several));
    }
    return paths;
}

int RunSeveralPorts(QCoreApplication& app, const HeadlessOptions& options, const PortConfig& config,
            const RecordHeader& header, Script script, StopSignals& stopSignals) {
    // A refused run leaves its reason in the report, in place of the run-under-way one.
    const auto refused = [&options](const std::string& reason) {
        WriteRefusedReport(options.junitPath, options.scriptPath, reason, options.watch);
        return kRunUnusable;
    };
    if (const auto problem = portsProblem(options, config.portMap)) {
        PrintRunProblem(*problem);
        return refused(*problem);
    }
    UnitStart base;
    base.station = StationName(options.stationName, StationNameInSettings(header.settingsFile),
                               QSysInfo::machineHostName().toStdString());
    base.operatorName = OperatorName(options.operatorName);
    base.scriptName = script.fileName;
    base.scriptHash = FileSha256(options.scriptPath);
    std::unique_ptr<ResultsSink> sink;
    if (!options.resultsTarget.empty()) {
        std::string error;
        // A store that fails mid-run says so once; the run and its report go on.
        sink = OpenResultsSink(
            options.resultsTarget, error, [](const std::string& message) { PrintRunProblem(message); },
            &app, base.station, std::chrono::seconds(options.resultsWaitSeconds));
        if (!sink) {
            PrintRunProblem(error);
            return refused(error);
        }
    }
    // Rows left waiting in the spool are kept and forwarded later: the code still tells the
    // units' verdicts. Rows lost (neither stored nor spooled) make the results unusable.
    const auto closeSink = [&sink, &stopSignals](int code, std::string* line = nullptr) {
        if (!sink) {
            return code;
        }
        ResultsSink* waiting = sink.get();
        const QMetaObject::Connection stop = QObject::connect(
            &stopSignals, &StopSignals::stopRequested, &stopSignals,
            [waiting](const std::string&) { waiting->endWait(); });
        std::string report;
        const bool kept = sink->close(report);
        QObject::disconnect(stop);
        PrintRunProblem(report);
        if (line != nullptr) {
            *line = report;
        }
        return kept ? code : kRunUnusable;
    };
    TerminalPrompt prompt(StdinIsTerminal(), std::cerr, &TerminalOutput());

    if (options.watch) {
        return closeSink(RunStationHeadless(app, options, config, header, std::move(script),
                                            base, sink.get(), prompt, stopSignals));
    }

    const bool several = options.ports.size() > 1;
    std::vector<std::unique_ptr<DeviceRun>> devices;
    std::size_t running = 0;
    for (std::size_t k = 0; k < options.ports.size(); ++k) {
        const std::string& port = options.ports[k];
        DeviceRunSettings settings;
        settings.port = port;
        settings.portMap = config.portMap;
        settings.lineSettings = config.lineSettings;
        settings.options = RunOptions{options.repeat, options.stopOnFail};
        settings.keepReport = !options.junitPath.empty();
        settings.logPath =
            options.logPath.empty() ? std::string() : DeviceLogPath(options.logPath, port, several);
        settings.recordHeader = header;
        auto device = std::make_unique<DeviceRun>(script, std::move(settings));
        UnitStart start = base;
        start.unit = k + 1;
        device->setUnit(start, sink.get());
        device->setOperatorPrompt(&prompt);
        DeviceRun* self = device.get();
        QObject::connect(self, &DeviceRun::printed, self, [port, several](const std::string& line) {
            PrintRunLine(DeviceLine(port, several, line));
        });
        QObject::connect(self, &DeviceRun::noticed, self, [port, several](const std::string& line) {
            PrintRunProblem(DeviceLine(port, several, line));
        });
        // Each device's count as soon as it is done, at its own pace.
        QObject::connect(self, &DeviceRun::finished, self, [&app, &running, self, several] {
            const RunSummary& summary = self->summary();
            const std::string& port = self->portLabel();
            if (several) {
                PrintRunLine(DeviceLine(port, true, SummaryLine(summary)));
                self->logLine(SummaryLine(summary));
            }
            if (summary.stopped) {
                const std::string stopped = RunStoppedLine(summary);
                PrintRunProblem(DeviceLine(port, several, stopped));
                self->logLine(stopped);
            }
            if (--running == 0) {
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            }
        });
        devices.push_back(std::move(device));
    }
    // Every port is opened before the first byte goes out: a run of several devices starts
    // on all of them or names each port it cannot use and sends nothing.
    std::string openErrors;
    for (const auto& device : devices) {
        std::string error;
        if (!device->open(error)) {
            PrintRunProblem(error);
            openErrors += (openErrors.empty() ? "" : "; ") + error;
        }
    }
    if (!openErrors.empty()) {
        for (const auto& device : devices) {
            device->close();
        }
        return closeSink(refused(openErrors));
    }
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app,
                     [&devices](const std::string& reason) {
        for (const auto& device : devices) {
            device->stop(reason);
        }
    });
    running = devices.size();
    for (const auto& device : devices) {
        std::string error;
        if (!device->start(error)) {
            const std::string problem = DeviceLine(device->portLabel(), several, error);
            PrintRunProblem(problem);
            for (const auto& other : devices) {
                other->stop();
                other->close();
            }
            return closeSink(refused(problem));
        }
    }
    app.exec();

    RunSummary total;
    bool anyBad = false;
    std::vector<JUnitSuite> suites;
    for (const auto& device : devices) {
        const RunSummary& summary = device->summary();
        // A stop between steps counts as the error it is in the report and the store.
        const StepCounts counts = RunStepCounts(summary);
        total.counts.passed += counts.passed;
        total.counts.failed += counts.failed;
        total.counts.errors += counts.errors;
        anyBad = anyBad || summary.counts.failed + summary.counts.errors > 0 || summary.stopped;
    }
    const std::string closing = SummaryLine(total);
    PrintRunLine(closing);
    if (several) {
        // Every port is a unit: the verdict a line counts, beside the steps a CI counts.
        UnitCounts units;
        for (const auto& device : devices) {
            units.add(device->unit().end().verdict);
        }
        PrintRunLine(UnitCountsText(units));
    }
    for (const auto& device : devices) {
        if (!several) {
            device->logLine(closing);
        }
        device->close(); // the ports are free before the report is written
        if (const std::optional<LogFailure> failure = device->recordFailure()) {
            PrintRunProblem(DeviceLine(device->portLabel(), several,
                                "the session log stopped: " + PrintableForm(failure->path) +
                                    " could not be written (" + failure->reason + ")"));
        }
        if (!options.junitPath.empty()) {
            JUnitSuite suite = device->reportSuite();
            if (several) {
                // Named by its port and what the unit told of itself, so the suites differ.
                const std::string identity = IdentityText(device->unit().identity());
                suite.name = PrintableForm(device->portLabel()) +
                             (identity.empty() ? "" : " " + identity);
            }
            suites.push_back(std::move(suite));
        }
    }
    // The store before the report, so the report says what became of the rows.
    std::string storeLine;
    int code = closeSink(anyBad ? kRunStepFailed : kRunAllPassed, &storeLine);
    if (!options.junitPath.empty()) {
        if (!storeLine.empty()) {
            for (JUnitSuite& suite : suites) {
                suite.properties.emplace_back("results-store", PrintableForm(storeLine));
            }
        }
        std::string error;
        if (!WriteJUnitReport(options.junitPath, suites, error)) {
            PrintRunProblem("cannot write the report: " + PrintableForm(error));
            code = kRunUnusable;
        }
    }
    return code;
}

} // namespace kestrova
