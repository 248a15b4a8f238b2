#include "runner/headless_run.h"

#include <QCoreApplication>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/profile_file.h"
#include "state/settings_io.h"
#include "link/port_numbering.h"
#include "link/qt_serial_component.h"
#include "runner/headless_options.h"
#include "runner/junit_report.h"
#include "runner/script_run.h"
#include "runner/stop_signals.h"
#include "sim/sim_serial_component.h"

namespace kestrova {

namespace {

constexpr const char* kProgram = "kestrova-tester: ";
// A device path given on the command line is opened under this otherwise unused number.
constexpr int kDevicePathNumber = kMaxPortNumber;

// What the settings file says about the line, read without the window.
struct LineConfig {
    PortMap portMap;
    std::string lineSettings = "9600,e,7,1";
    std::uint8_t headerMode = 0;
};

// Nothing when the file exists but cannot be used; error says why.
std::optional<LineConfig> readLineConfig(const std::string& iniFileName, std::string& error) {
    const std::optional<ProfileText> read =
        ProfileFile(std::filesystem::u8path(iniFileName)).read(error);
    if (!read) {
        return std::nullopt;
    }
    const ProfileText& profile = *read;
    LineConfig config;
    config.portMap = PortMapFromEntries(profile.getSection("PortMap"));
    config.lineSettings =
        profile.getLimited("COMSettings", "Settings", config.lineSettings, kValueReadLimit);
    const std::string mode = profile.getLimited("MenuSettings", "HeaderMode", "0", kValueReadLimit);
    if (const std::optional<std::uint8_t> value = toUint8(mode)) {
        config.headerMode = *value;
    }
    return config;
}

bool isSimulator(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return lower == kSimulatorTarget;
}

// The component for --port, configured but not opened; `shownName` names it in messages.
std::unique_ptr<SerialComponent> makeComponent(const std::string& port, const LineConfig& config,
                                               std::string& shownName) {
    shownName = port;
    if (isSimulator(port)) {
        auto sim = std::make_unique<SimSerialComponent>();
        sim->setPortNumbers({1});
        sim->setCommPort(1);
        return sim;
    }
    if (const std::optional<int> number = PortNumberFromName(port)) {
        const std::string device = DeviceForPort(*number, config.portMap);
        if (device == kSimulatorTarget) {
            auto sim = std::make_unique<SimSerialComponent>();
            sim->setPortNumbers({static_cast<std::int16_t>(*number)});
            sim->setCommPort(static_cast<std::int16_t>(*number));
            return sim;
        }
        auto real = std::make_unique<QtSerialComponent>();
        real->setPortMap(config.portMap);
        real->setCommPort(static_cast<std::int16_t>(*number));
        shownName = PortNameFor(*number) + (device.empty() ? "" : " (" + device + ")");
        return real;
    }
    auto real = std::make_unique<QtSerialComponent>();
    real->setPortMap({{kDevicePathNumber, port}});
    real->setCommPort(static_cast<std::int16_t>(kDevicePathNumber));
    return real;
}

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
    std::string settingsError;
    const std::optional<LineConfig> settings = readLineConfig(iniFileName, settingsError);
    if (!settings) {
        std::cerr << kProgram << "cannot read the settings file " << settingsError << '\n';
        return kRunUnusable;
    }
    const LineConfig& config = *settings;

    ScriptParse script = ReadScriptFile(options.scriptPath, ScriptStart{config.headerMode, false});
    if (!script.script) {
        for (const ScriptError& error : script.errors) {
            std::cerr << error.text() << '\n';
        }
        std::cerr << kProgram << "the script has errors; nothing was sent\n";
        return kRunUnusable;
    }

    std::string portShown;
    const std::unique_ptr<SerialComponent> comm = makeComponent(options.port, config, portShown);
    comm->setSettings(config.lineSettings);
    if (!comm->setPortOpen(true) || !comm->portOpen()) {
        std::cerr << kProgram << "cannot open " << portShown << ": " << comm->lastError() << '\n';
        return kRunUnusable;
    }

    const std::string suiteName = script.script->fileName;
    ScriptRun run(*comm, std::move(*script.script), RunOptions{options.repeat, options.stopOnFail});
    StopSignals stopSignals(&app);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &run, &ScriptRun::stop);

    // Kept only when a report is wanted, so a long run without one stays flat in memory.
    std::vector<StepResult> results;
    const bool keepResults = !options.junitPath.empty();
    QObject::connect(&run, &ScriptRun::stepFinished, &run, [&](const StepResult& result) {
        std::cout << StepResultLine(result) << '\n' << std::flush;
        if (keepResults) {
            results.push_back(result);
        }
    });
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
        std::cerr << kProgram << "run stopped (" << summary.stopReason << ") after "
                  << summary.passed + summary.failed << " of " << summary.planned << " steps\n";
    }
    if (keepResults) {
        std::string error;
        if (!WriteJUnitReport(options.junitPath, suiteName, results, summary, error)) {
            std::cerr << kProgram << "cannot write the report: " << error << '\n';
            return kRunUnusable;
        }
    }
    return summary.failed > 0 || summary.stopped ? kRunStepFailed : kRunAllPassed;
}

} // namespace kestrova
