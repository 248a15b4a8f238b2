#include "headless/headless_run.h"

#include <QCoreApplication>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "framing/display.h"
#include "record/session_log_files.h"
#include "headless/headless_options.h"
#include "headless/held_output.h"
#include "headless/several_ports_run.h"
#include "headless/port_listing.h"
#include "headless/results_flush.h"
#include "runner/port_target.h"
#include "headless/run_checks.h"
#include "report/run_report_marks.h"
#include "headless/stop_signals.h"
#include "state/profile_file.h"
#include "state/settings_io.h"

namespace kestrova {

namespace {

constexpr const char* kProgram = "kestrova-tester: ";

std::string pathText(const std::string& path) {
    return PrintableForm(path);
}

// Every file the run needs, checked before the port is opened.
std::optional<std::string> fileProblem(const HeadlessOptions& options) {
    SystemFileCalls calls;
    if (!options.junitPath.empty()) {
        if (const auto problem = ReportPathProblem(options.junitPath, calls)) {
            return "cannot write the report " + pathText(options.junitPath) + ": " + *problem;
        }
    }
    // The files each device writes: with several ports FILE itself is none of them.
    for (const std::string& log : DeviceLogPaths(options)) {
        for (const std::string& path : {log, WireTracePathFor(log)}) {
            if (const auto problem = AppendPathProblem(path)) {
                return "cannot write the session log " + pathText(path) + ": " + *problem;
            }
        }
    }
    return std::nullopt;
}

} // namespace

void PrintRunLine(const std::string& line) {
    TerminalOutput().write(std::cout, line);
}

void PrintRunProblem(const std::string& text) {
    TerminalOutput().write(std::cerr, kProgram + text);
}

int RunHeadless(int argc, char** argv, const std::string& program) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-tester"));
    // Before any other thread starts, so no thread of the program takes a stop request the
    // system's way (ending the program with the port held and no report).
    StopSignals stopSignals(&app);

    const HeadlessOptionsResult parsed =
        ParseHeadlessOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << kProgram << PrintableForm(parsed.error) << '\n' << HeadlessUsage();
        return kRunUnusable;
    }
    const HeadlessOptions& options = parsed.options;
    const std::string iniFileName =
        options.settingsPath.empty()
            ? GetIniFileName(QCoreApplication::applicationFilePath().toStdString())
            : options.settingsPath;
    // Before anything is written, the refused run's report included: that report would
    // overwrite the very file it names.
    if (const auto overlap = RunOutputsProblem(options, iniFileName)) {
        PrintRunProblem(PrintableForm(*overlap));
        return kRunUnusable;
    }
    if (!options.flushTarget.empty()) {
        return FlushResults(options, stopSignals);
    }
    // A refused run leaves its reason in the report, never the last run's report.
    const auto refuse = [&options](const std::string& problem) {
        PrintRunProblem(problem);
        if (!options.listPorts) {
            WriteRefusedReport(options.junitPath, options.scriptPath, problem, options.watch);
        }
        return kRunUnusable;
    };
    if (!options.settingsPath.empty()) {
        if (const auto problem = SettingsFileProblem(options.settingsPath)) {
            return refuse("cannot read the settings file " + pathText(options.settingsPath) +
                          ": " + *problem);
        }
    }
    std::string settingsError;
    const std::optional<PortConfig> lineConfig = ReadPortConfig(iniFileName, settingsError);
    if (!lineConfig) {
        return refuse("cannot read the settings file " + PrintableForm(settingsError));
    }
    const PortConfig& config = *lineConfig;
    RecordHeader recordHeader;
    recordHeader.program = program;
    recordHeader.settingsFile = iniFileName;

    if (options.listPorts) {
        for (const std::string& line : SystemPortListing(config.portMap)) {
            PrintRunLine(line);
        }
        return kRunAllPassed;
    }

    ScriptParse script = ReadScriptFile(options.scriptPath, ScriptStart{config.headerMode, false});
    if (!script.script) {
        std::string errors;
        for (const ScriptError& error : script.errors) {
            std::cerr << PrintableForm(error.text()) << '\n';
            errors += PrintableForm(error.text()) + "; ";
        }
        PrintRunProblem("the script has errors; nothing was sent");
        WriteRefusedReport(options.junitPath, options.scriptPath,
                           errors + "the script has errors", options.watch);
        return kRunUnusable;
    }
    const std::uint64_t perPass = script.script->stepCount;
    if (perPass != 0 && options.repeat > kMaxScriptSteps / perPass) {
        return refuse("the run would send more than " + std::to_string(kMaxScriptSteps) +
                      " steps (" + std::to_string(perPass) + " a pass, --repeat " +
                      std::to_string(options.repeat) + ")");
    }
    if (const auto problem = fileProblem(options)) {
        // A report path that takes no file holds no report to replace; a log that cannot be
        // written leaves the reason in the report.
        return refuse(*problem);
    }
    if (!options.junitPath.empty()) {
        std::string error;
        if (!WriteUnfinishedReport(options.junitPath, options.scriptPath, options.watch, error)) {
            return refuse("cannot write the report: " + PrintableForm(error));
        }
    }
    // One port is a list of one: every run, with or without a store, takes the same path.
    return RunSeveralPorts(app, options, config, recordHeader, std::move(*script.script),
                           stopSignals);
}

} // namespace kestrova
