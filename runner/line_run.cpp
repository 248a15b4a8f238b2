/*
 * Runs one script on one or more ports over a single Qt event loop, or hands over to the station
 * run when watching. RunLine sets up the stop signals, the optional results sink and the prompt,
 * opens the ports, and makes one UnitRun per port. It then waits in the event loop until a counter
 * shared by the finished handlers reaches zero. After that it closes the ports, adds up the
 * summaries, writes the JUnit report if one was asked for and picks the exit code. Once a sink is
 * open, each return goes through closeSink.
 */
#include "runner/line_run.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "runner/unit_run.h"
#include "runner/headless_run.h"
#include "runner/junit_report.h"
#include "runner/results_target.h"
#include "runner/script_digest.h"
#include "runner/station_run.h"
#include "runner/stop_signals.h"
#include "runner/terminal_prompt.h"

namespace kestrova {

namespace {

constexpr const char* kProgram = "kestrova-tester: ";

void printLine(const std::string& line) {
    // Flushed line by line, so a reader on a pipe sees each step as it finishes rather than when a
    // buffer fills.
    std::cout << line << '\n' << std::flush;
}

// The report's suite for one device: named by its port and what it told of itself.
JUnitSuite suiteFor(const UnitRun& run) {
    const std::string identity = IdentityText(run.identity());
    return SuiteOf(run, identity.empty() ? run.startInfo().port
                                         : run.startInfo().port + " " + identity);
}

// Every port is opened before the first byte goes out, so a run of several devices either
// starts on all of them or names each port it cannot use and sends nothing.
bool openAll(const HeadlessOptions& options, const LineConfig& config,
             std::vector<PortTarget>& targets) {
    bool ok = true;
    std::set<std::string> seen;
    for (const std::string& port : options.ports) {
        // A repeated port is reported and not opened again. The loop goes on after a bad port, so
        // one attempt names all of them.
        if (!seen.insert(port).second) {
            std::cerr << kProgram << port << " is given twice\n";
            ok = false;
            continue;
        }
        PortTarget target = MakePortTarget(port, config);
        if (!target.comm->setPortOpen(true) || !target.comm->portOpen()) {
            std::cerr << kProgram << "cannot open " << port << ": " << target.comm->lastError()
                      << '\n';
            ok = false;
        }
        // Ports that failed to open are kept too, so the cleanup below covers them. When this
        // function succeeds no port was skipped, so targets[k] belongs to options.ports[k];
        // RunLine relies on that match.
        targets.push_back(std::move(target));
    }
    if (!ok) {
        for (PortTarget& target : targets) {
            target.comm->setPortOpen(false);
        }
    }
    return ok;
}

} // namespace

bool WantsLineRun(const HeadlessOptions& options) {
    return options.ports.size() > 1 || options.watch || !options.resultsTarget.empty();
}

std::string DeviceLine(const std::string& port, bool several, const std::string& text) {
    return several ? port + ": " + text : text;
}

std::string CapturedLine(const Captured& value) {
    // A single value goes through the same formatter as a whole identity, as a list of one.
    return "captured " + IdentityText({value});
}

int RunLine(QCoreApplication& app, const HeadlessOptions& options, const LineConfig& config,
            Script script) {
    // Before any thread starts (the store's writer): a thread started earlier would keep
    // the stop signals unblocked and die of them instead of the run stopping.
    StopSignals stopSignals(&app);
    // Stays null without a results target; the runs are then given a null listener and closeSink
    // only passes the code on.
    std::unique_ptr<ResultsSink> sink;
    if (!options.resultsTarget.empty()) {
        std::string error;
        // A store that fails mid-run says so once; the run and its report go on.
        sink = OpenResultsSink(
            options.resultsTarget, error,
            [](const std::string& message) { std::cerr << kProgram << message << '\n'; }, &app);
        if (!sink) {
            std::cerr << kProgram << error << '\n';
            return kRunUnusable;
        }
    }
    TerminalPrompt prompt(StdinIsTerminal(), std::cerr);
    UnitStart base;
    base.station = QSysInfo::machineHostName().toStdString();
    base.scriptName = script.fileName;
    base.scriptHash = FileSha256(options.scriptPath);

    // Closes the sink, prints its closing report and returns `code` unchanged, so it can wrap any
    // return value.
    const auto closeSink = [&sink](int code) {
        std::string report;
        if (sink) {
            sink->close(report);
            std::cerr << kProgram << report << '\n';
        }
        return code;
    };
    if (options.watch) {
        // The script may be moved from here because this branch returns; the runs below need it
        // intact, one use per port.
        return closeSink(RunStationHeadless(app, options, config, std::move(script), base,
                                            sink.get(), prompt, stopSignals));
    }

    // Declared before `runs` and therefore destroyed after them, so the port objects handed to the
    // runs outlive them. The list must not change once runs exist.
    std::vector<PortTarget> targets;
    if (!openAll(options, config, targets)) {
        return closeSink(kRunUnusable);
    }
    const bool several = targets.size() > 1;
    std::vector<std::unique_ptr<UnitRun>> runs;
    // The finished handlers hold a reference to this local, which works because this function does
    // not return until the event loop has ended.
    std::size_t running = 0;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        UnitStart start = base;
        start.unit = k + 1;
        start.port = options.ports[k];
        auto run = std::make_unique<UnitRun>(*targets[k].comm, script,
                                               RunOptions{options.repeat, options.stopOnFail},
                                               start);
        run->setListener(sink.get());
        run->setOperatorPrompt(&prompt);
        // Step results are kept only when a JUnit report will need them after the run.
        run->setKeepResults(!options.junitPath.empty());
        const std::string port = start.port;
        // `run` is moved into `runs` below, but the object it points to stays where it is, so the
        // handlers can use this address. As the context object it also ends the connections when
        // the run is destroyed.
        UnitRun* self = run.get();
        QObject::connect(self, &UnitRun::stepFinished, self, [port, several](const StepResult& r) {
            printLine(DeviceLine(port, several, StepResultLine(r)));
        });
        QObject::connect(self, &UnitRun::captured, self, [port, several](const Captured& value) {
            printLine(DeviceLine(port, several, CapturedLine(value)));
        });
        QObject::connect(self, &UnitRun::finished, self, [&app, &running, self, port, several] {
            const RunSummary& summary = self->end().summary;
            if (several) {
                printLine(port + ": " + SummaryLine(summary));
            }
            if (summary.stopped) {
                std::cerr << kProgram << (several ? port + ": " : "") << "run stopped ("
                          << summary.stopReason << ") after " << summary.passed + summary.failed
                          << " of " << summary.planned << " steps\n";
            }
            // The last run to finish ends the loop. The quit is queued, so this handler and the
            // code that emitted the signal return before the loop is left.
            if (--running == 0) {
                QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            }
        });
        runs.push_back(std::move(run));
    }
    // Asks every run to stop but does not quit the loop itself; that is left to the finished
    // handlers, so the summaries and the report still follow.
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [&runs] {
        for (const auto& run : runs) {
            run->stop("the run was stopped");
        }
    });
    // The full count is set before the first start. With three devices counted one by one as they
    // started, a first run that finished inside start() would bring the counter to zero with two
    // still to go.
    running = runs.size();
    for (const auto& run : runs) {
        run->start();
    }
    // Zero here means that every run finished inside start(), so there is nothing left to wait
    // for.
    if (running > 0) {
        app.exec();
    }
    for (PortTarget& target : targets) {
        target.comm->setPortOpen(false);
    }

    RunSummary total;
    bool anyBad = false;
    std::vector<JUnitSuite> suites;
    for (const auto& run : runs) {
        const UnitEnd& end = run->end();
        total.passed += end.summary.passed;
        total.failed += end.summary.failed;
        // A stopped run counts as bad even if its verdict is Pass, so an interrupted run does not
        // exit as all passed.
        anyBad = anyBad || end.verdict != UnitVerdict::Pass || end.summary.stopped;
        if (!options.junitPath.empty()) {
            suites.push_back(suiteFor(*run));
        }
    }
    printLine(SummaryLine(total));
    int code = anyBad ? kRunStepFailed : kRunAllPassed;
    if (!options.junitPath.empty()) {
        std::string error;
        if (!WriteJUnitSuites(options.junitPath, suites, error)) {
            std::cerr << kProgram << "cannot write the report: " << error << '\n';
            // A report that cannot be written overrides the step result: even with every step
            // passed the exit code is kRunUnusable.
            code = kRunUnusable;
        }
    }
    return closeSink(code);
}

} // namespace kestrova
