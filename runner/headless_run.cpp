/*
 * Runs a test script from the command line and turns its outcome into an exit code. Options,
 * settings and script are read before the port is opened, so a mistake in them ends the program
 * with nothing sent. A script for the line run is handed on to RunLine(); otherwise a ScriptRun
 * works through the Qt event loop, with step results and the summary on standard output and
 * troubles on standard error. The report, when asked for, is written after the port is closed.
 */
#include "runner/headless_run.h"

#include <QCoreApplication>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/headless_options.h"
#include "runner/junit_report.h"
#include "runner/line_run.h"
#include "runner/port_target.h"
#include "runner/script_run.h"
#include "runner/stop_signals.h"
#include "runner/terminal_prompt.h"
#include "state/settings_io.h"

namespace kestrova {

namespace {

constexpr const char* kProgram = "kestrova-tester: ";

} // namespace

int RunHeadless(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-tester"));
    const HeadlessOptionsResult parsed =
        ParseHeadlessOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << kProgram << parsed.error << '\n' << HeadlessUsage();
        return kRunUnusable;
    }
    const HeadlessOptions& options = parsed.options;
    const std::string iniFileName =
        options.settingsPath.empty()
            ? GetIniFileName(QCoreApplication::applicationFilePath().toStdString())
            : options.settingsPath;
    const LineConfig config = ReadLineConfig(iniFileName);

    // The header mode from the settings is the state the script starts in, which is why the
    // settings are read first.
    ScriptParse script = ReadScriptFile(options.scriptPath, ScriptStart{config.headerMode, false});
    if (!script.script) {
        for (const ScriptError& error : script.errors) {
            std::cerr << error.text() << '\n';
        }
        std::cerr << kProgram << "the script has errors; nothing was sent\n";
        return kRunUnusable;
    }

    if (WantsLineRun(options)) {
        return RunLine(app, options, config, std::move(*script.script));
    }

    PortTarget target = MakePortTarget(options.port, config);
    // Both names are references into target, which must therefore outlive the run that uses the
    // port.
    const std::string& portShown = target.shown;
    const std::unique_ptr<SerialComponent>& comm = target.comm;
    if (!comm->setPortOpen(true) || !comm->portOpen()) {
        std::cerr << kProgram << "cannot open " << portShown << ": " << comm->lastError() << '\n';
        return kRunUnusable;
    }

    // Copied now, because the next line moves the script away and the report needs the name at the
    // end.
    const std::string suiteName = script.script->fileName;
    ScriptRun run(*comm, std::move(*script.script), RunOptions{options.repeat, options.stopOnFail});
    TerminalPrompt operatorPrompt(StdinIsTerminal(), std::cerr);
    run.setOperatorPrompt(&operatorPrompt, {});
    StopSignals stopSignals(&app);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &run, &ScriptRun::stop);

    // Kept only when a report is wanted, so a long run without one stays flat in memory.
    std::vector<StepResult> results;
    const bool keepResults = !options.junitPath.empty();
    QObject::connect(&run, &ScriptRun::stepFinished, &run, [&](const StepResult& result) {
        // Flushed at each step, so a reader on a pipe sees progress while the run goes on.
        std::cout << StepResultLine(result) << '\n' << std::flush;
        if (keepResults) {
            results.push_back(result);
        }
    });
    // Queued, because a quit() called before exec() has no effect; if the run finishes inside
    // start(), the queued call still ends the loop.
    QObject::connect(&run, &ScriptRun::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!run.start()) {
        std::cerr << kProgram << run.error() << '\n';
        comm->setPortOpen(false);
        return kRunUnusable;
    }
    app.exec();
    comm->setPortOpen(false);

    const RunSummary& summary = run.summary();
    std::cout << SummaryLine(summary) << '\n' << std::flush;
    if (summary.stopped) {
        // With 7 passed and 1 failed of 20 planned, this reads "after 8 of 20 steps".
        std::cerr << kProgram << "run stopped (" << summary.stopReason << ") after "
                  << summary.passed + summary.failed << " of " << summary.planned << " steps\n";
    }
    if (keepResults) {
        std::string error;
        // A report that cannot be written outweighs the verdict: even a run with all steps passed
        // then returns kRunUnusable.
        if (!WriteJUnitReport(options.junitPath, suiteName, results, summary, error)) {
            std::cerr << kProgram << "cannot write the report: " << error << '\n';
            return kRunUnusable;
        }
    }
    // A stopped run counts as failed even when none of its steps did.
    return summary.failed > 0 || summary.stopped ? kRunStepFailed : kRunAllPassed;
}

} // namespace kestrova
