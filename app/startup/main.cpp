#include "app/about/frm_splash.h"
#include "app/startup/program_options.h"
#include "app/mainwindow/qt_prompts.h"
#include "state/settings_io.h"
#include "app/startup/startup_program.h"
#include "app/about/version_info.h"
#include "link/qt_event_pump.h"
#include "headless/headless_options.h"
#include "headless/headless_run.h"
#include "headless/report_options.h"
#include "headless/report_run.h"
#include "headless/serve_run.h"
#include "platform/same_file.h"
#include "record/session_log_files.h"
#include "store/store_reading.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kUsageError = 2;

// What readings of the results store still under way at the end are given: an answer on its
// way arrives well within it; a hung server's never does.
constexpr std::chrono::seconds kHeldReadingGrace{2};

std::string settingsFileFor(const kestrova::ProgramOptions& options) {
    if (!options.settingsPath.empty()) {
        return options.settingsPath;
    }
    if (options.demo) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        return QDir(folder)
            .filePath(QString::fromLatin1(kestrova::kDemoSettingsFileName))
            .toStdString();
    }
    return kestrova::GetIniFileName(QCoreApplication::applicationFilePath().toStdString());
}

} // namespace

// Main: the splash window, then the main window and its load sequence; the program ends when
// the main window has closed (its unload saves the settings and closes the port).
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (kestrova::WantsHelp(args)) {
        std::cout << kestrova::ProgramUsage() << kestrova::HeadlessUsage()
                  << kestrova::ReportUsage() << kestrova::ServeUsage();
        return 0;
    }
    if (kestrova::WantsVersion(args)) {
        std::cout << "kestrova-tester " << kestrova::FormatVersion(kestrova::ProgramVersionInfo())
                  << '\n';
        return 0;
    }
    // The line's web server needs no display.
    if (kestrova::WantsServe(args)) {
        return kestrova::RunServe(argc, argv);
    }
    // A shift report draws its charts offscreen: no display either.
    if (kestrova::WantsReport(args)) {
        const kestrova::VersionInfo version = kestrova::ProgramVersionInfo();
        return kestrova::RunReport(argc, argv,
                                   version.title + " " + kestrova::FormatVersion(version));
    }
    // A test run needs no display: decided before any window toolkit starts.
    if (kestrova::WantsHeadlessRun(args)) {
        const kestrova::VersionInfo version = kestrova::ProgramVersionInfo();
        return kestrova::RunHeadless(argc, argv,
                                     version.title + " " + kestrova::FormatVersion(version));
    }
    // Checked before the toolkit starts, which without a display ends the program at once.
    const kestrova::ProgramOptionsResult early =
        kestrova::ParseProgramOptions(kestrova::WithoutToolkitOptions(args));
    if (!early.error.empty()) {
        std::cerr << "kestrova-tester: " << early.error << "\n\n" << kestrova::ProgramUsage()
                  << kestrova::HeadlessUsage();
        return kUsageError;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-tester"));
    // The toolkit has taken its own options out of argv by now.
    const kestrova::ProgramOptionsResult parsed =
        kestrova::ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "kestrova-tester: " << parsed.error << "\n\n" << kestrova::ProgramUsage();
        return kUsageError;
    }
    const kestrova::ProgramOptions& options = parsed.options;
    const std::string iniFileName = settingsFileFor(options);
    const std::string wireTrace =
        options.logPath.empty() ? std::string() : kestrova::WireTracePathFor(options.logPath);
    if (const auto overlap = kestrova::OutputOverInput(
            {{"the settings file", iniFileName}},
            {{"--log", options.logPath}, {"the wire trace", wireTrace},
             {"--pane-dump", options.paneDumpPath}})) {
        std::cerr << "kestrova-tester: " << *overlap << '\n';
        return kUsageError;
    }
    if (options.demo && !kestrova::EnsureDemoSettings(iniFileName)) {
        std::cerr << "kestrova-tester: cannot make the demonstration settings file " << iniFileName
                  << '\n';
        return 1;
    }
    if (options.demo) {
        std::cerr << "kestrova-tester: demonstration settings in " << iniFileName << '\n';
    }

    int code = 0;
    {
        kestrova::QtEventPump pump;
        kestrova::QtPrompts prompts;
        kestrova::ShowSplash(pump);

        kestrova::StartupProgram program(iniFileName, prompts, pump);
        prompts.setParent(&program.window());
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &program.window(),
                         [&program] { program.window().Form_Unload(); });
        program.takeUpSessionLogAtStart(options.logPath);
        program.start();
        if (!options.paneDumpPath.empty()) {
            program.startPaneDump(options.paneDumpPath);
        }
        // Not visible: closed while it was still starting.
        if (program.window().isVisible()) {
            code = app.exec();
        }
    }
    // The windows are gone; a Results window's reading that a hung server still holds can be
    // neither ended nor waited for, and must not keep the program.
    kestrova::EndNowIfStoreReadingsHeld(code, kHeldReadingGrace);
    return code;
}
