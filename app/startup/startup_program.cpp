/*
 * Builds the desktop program around one settings file and takes it apart again in a fixed order.
 * The constructor reads the port map, sets up the real and the simulated serial component behind a
 * routed one, creates the main window on top of that and connects the window's requests to the
 * command objects. start() then runs the load sequence once, through callbacks into those objects;
 * a session log choice has to be handed over before it. The station window is built only when
 * first asked for. A timer can copy the terminal pane to a file while the program runs.
 */
#include "app/startup/startup_program.h"

#include "app/about/frm_about.h"
#include "app/mainwindow/session_log_command.h"
#include "state/profile_file.h"
#include "app/startup/program_options.h"
#include "state/reconnect_settings.h"
#include "app/about/sys_info_system.h"
#include "cmdsets/command_set_file.h"
#include "platform/proven_file.h"
#include "ports/open_com_port.h"
#include "ports/open_udv_port.h"
#include "ports/port_discovery.h"
#include "ports/port_facts.h"
#include "ports/system_registry.h"
#include "runner/port_target.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <set>

namespace kestrova {

namespace {

// The pane is looked at this often while a dump is wanted.
constexpr int kPaneDumpIntervalMs = 200;

// With 40 mapped to the simulator and 41 to a device path, the result holds just 40. A number that
// is not in the map is not simulated.
std::set<int> simulatedNumbers(const PortMap& map) {
    std::set<int> numbers;
    for (const auto& [number, target] : map) {
        if (target == kSimulatorTarget) {
            numbers.insert(number);
        }
    }
    return numbers;
}

std::vector<std::int16_t> asPortNumbers(const std::set<int>& numbers) {
    std::vector<std::int16_t> ports;
    for (const int n : numbers) {
        ports.push_back(static_cast<std::int16_t>(n)); // the map holds 1-32767 only
    }
    return ports;
}

} // namespace

// The path is taken as UTF-8, which is what QString::toStdString() produces, so names with
// non-ASCII letters survive on platforms whose narrow strings use another encoding.
PortMap ReadPortMap(const std::string& iniFileName) {
    const ProfileText profile = ProfileFile(std::filesystem::u8path(iniFileName)).read();
    return PortMapFromEntries(profile.getSection("PortMap"));
}

// Reads the file only for its problem text and drops the contents. An empty answer means the file
// can be used; start() decides by that whether to warn.
std::string SettingsReadProblem(const std::string& iniFileName) {
    std::string problem;
    (void)ProfileFile(std::filesystem::u8path(iniFileName)).read(problem);
    return problem;
}

std::string UnusableSettingsMessage(const std::string& problem) {
    return "The settings file cannot be used:\n" + problem +
           "\n\nThe program starts with its default settings and leaves that file as it is.";
}

// An existing file is accepted without looking inside, so changes made in earlier demonstration
// runs are kept. False means the folder or the settings file could not be made.
bool EnsureDemoSettings(const std::string& path) {
    const QString file = QString::fromStdString(path);
    if (QFileInfo::exists(file)) {
        return true;
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        return false;
    }
    // A command set to start from, unless the folder already holds one of that name (it may
    // be the engineer's own edit of it: never overwritten).
    const std::string commandSet =
        QDir(folder).filePath(QString::fromLatin1(kDemoCommandSetFileName)).toStdString();
    bool haveCommandSet = QFileInfo::exists(QString::fromStdString(commandSet));
    if (!haveCommandSet) {
        // The writer returns a value only on failure. A failed command set does not stop the
        // demonstration: the settings are then written without the entry that opens it.
        haveCommandSet = !WriteCommandSetFile(commandSet, DemoCommandSet()).has_value();
    }
    return ProfileFile(std::filesystem::u8path(path))
        .write(ProfileText(DemoSettingsText(haveCommandSet ? commandSet : std::string())));
}

// The two reads use the member iniFileName_, because the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so iniFileName_ must stay declared
// ahead of settingsProblem_ and portMap_.
StartupProgram::StartupProgram(std::string iniFileName, Prompts& prompts, EventPump& pump,
                               SimSerialComponent::Clock simClock)
    : iniFileName_(std::move(iniFileName)), settingsProblem_(SettingsReadProblem(iniFileName_)),
      portMap_(ReadPortMap(iniFileName_)), prompts_(prompts), pump_(pump),
      sim_(PinPadSettings{}, std::move(simClock)) {
    const std::set<int> simulated = simulatedNumbers(portMap_);
    // The real component gets the whole map, the simulated one only its own numbers, and the
    // router the same set of numbers, so all three work from one reading of the settings.
    real_.setPortMap(portMap_);
    sim_.setPortNumbers(asPortNumbers(simulated));
    routed_ = std::make_unique<RoutedSerialComponent>(real_, sim_, simulated);
    registry_ = makeSystemRegistry(iniFileName_);

    window_ = std::make_unique<frmMain>(*routed_, prompts_, pump_);
    keys_ = makeSystemKeyState(window_->trackedKeys());
    devices_ = makeSystemDeviceNamespace();
    open_ = std::make_unique<PortOpenContext>(
        PortOpenContext{window_->link(), ports_, *window_, *keys_, *devices_});
    // The callbacks below each capture their own copy of the map, so they do not depend on this
    // object to look up a device.
    const PortMap map = portMap_;
    interface_ = std::make_unique<InterfaceEnvironment>(
        InterfaceEnvironment{*open_, *registry_, nullptr,
                             [map](std::int16_t number) { return DeviceForPort(number, map); },
                             &window_->trackedKeys()});
    interface_->portFacts = [map](std::int16_t number) {
        return PortFactsText(SystemPortFacts(number, map));
    };
    comms_ = std::make_unique<CommsCommand>(*interface_, window_.get());

    window_->setDevicePathSource([map](std::int16_t number) { return DeviceForPort(number, map); });
    outcome_ = std::make_unique<OutcomePanel>(window_->link(), AddOutcomePanel(*window_));
    // The callbacks are filled in before the environment is moved into the watcher; the local
    // object must not be used after that.
    ReconnectEnvironment reconnect{*routed_, window_->terminal(), portMap_};
    reconnect.allowed = [this] { return !window_->unloaded(); };
    // When a lost port comes back under another number, the stored port number and the first
    // status panel change together. The new panel text is derived from the one shown at that
    // moment.
    reconnect.moved = [this](int, int to) {
        ports_.iPortNumber = static_cast<std::int16_t>(to);
        window_->setStatusPanel1(
            EntryForMovedPort(window_->controls().panels[0]->text().toStdString(), to));
    };
    reconnect_ = std::make_unique<ReconnectWatcher>(std::move(reconnect));
    reconnect_->setEnabled(
        ReconnectWatchEnabled(ProfileFile(std::filesystem::u8path(iniFileName_)).read()));

    // The window is also the context object of the connections below, so Qt drops them when the
    // window is destroyed.
    frmMain* window = window_.get();
    // The operator choosing a port ends any watch for a lost one.
    QObject::connect(window, &frmMain::commsRequested, window, [this] {
        reconnect_->stop();
        comms_->mnuComms_Click();
    });
    QObject::connect(window, &frmMain::portPanelDoubleClicked, window, [this] {
        reconnect_->stop();
        comms_->sbStatusBar_PanelDblClick(1);
    });
    // Exit, or the main window's close box, closes the station window as its own close
    // box does: a unit under test is asked about and, if the operator agrees, stopped.
    window_->setCloseGuard([this] {
        // The station window is not created just to be asked: if it was never opened, nothing can
        // object to closing.
        if (!station_) {
            return true;
        }
        if (!station_->mayClose()) {
            return false;
        }
        // Hidden rather than destroyed; the object stays until the destructor resets it.
        station_->hide();
        return true;
    });
    // The same station window is reused for every request, so its ports are refreshed each time
    // before it is shown.
    QObject::connect(window, &frmMain::stationRequested, window, [this] {
        StationWindow& station = this->station();
        station.refreshPorts();
        station.show();
        station.raise();
    });
    QObject::connect(window, &frmMain::resultsRequested, window,
                     [this] { station().showResults(); });
    QObject::connect(window, &frmMain::aboutRequested, window, [this] {
        AboutCommand(window_.get(), pump_, *registry_, SystemSysInfoHooks(prompts_));
    });

    // Only the interval is set here; the timer does not run until startPaneDump() starts it.
    paneDumpTimer_.setInterval(kPaneDumpIntervalMs);
    QObject::connect(&paneDumpTimer_, &QTimer::timeout, [this] { dumpPane(); });
}

// The last dump catches text added since the previous timer tick and has to come while the window
// still exists, because dumpPane() reads the pane from it.
StartupProgram::~StartupProgram() {
    paneDumpTimer_.stop();
    if (!paneDumpPath_.empty()) {
        dumpPane();
    }
    // The dialog and the window go before the components their handlers talk to.
    station_.reset();
    // The panel's destructor takes itself out of the listener list of the window's link, so it
    // must run before the window is reset.
    outcome_.reset();
    reconnect_.reset();
    comms_.reset();
    window_.reset();
}

// Creates the window on the first call and returns the same one afterwards. The line settings and
// header mode passed in are therefore those in force at that first call.
StationWindow& StartupProgram::station() {
    if (!station_) {
        PortConfig portConfig;
        portConfig.portMap = portMap_;
        portConfig.lineSettings = routed_->settings();
        portConfig.headerMode = window_->state().HeaderMode;
        // The real dialogs open over the station window, not the main window behind it.
        const bool realDialogs = dynamic_cast<QtPrompts*>(&prompts_) != nullptr;
        // Prompts of another kind than QtPrompts are passed on unchanged, so whoever supplied them
        // also receives the station window's questions.
        station_ = std::make_unique<StationWindow>(StationEnvironment{
            realDialogs ? static_cast<Prompts&>(stationPrompts_) : prompts_,
            [this] {
                // Scanned afresh each time (fixtures come and go), into a list of the
                // station's own: the main window's list and its choice stay as they are.
                PortList scanned;
                ScanForComPorts(scanned, *registry_, routed_->portNames());
                std::vector<std::string> entries;
                for (const std::string& entry : scanned.sPortList) {
                    // Empty entries in the scanned list name no port and are left out.
                    if (!entry.empty()) {
                        entries.push_back(entry);
                    }
                }
                return entries;
            },
            [this]() -> std::optional<int> {
                // Asked at the time of the call, so the answer follows the main window as it opens
                // and closes its port; no value means that no port is open.
                if (!routed_->portOpen()) {
                    return std::nullopt;
                }
                return routed_->commPort();
            },
            portConfig, settingsFileInUse(), window_->programFolder()});
        // Possible only now, since the prompts' parent is the window that was just built with
        // them.
        stationPrompts_.setParent(station_.get());
    }
    return *station_;
}

// A second call does nothing and returns a default outcome. The warning about unusable settings is
// shown before the main window's load sequence begins.
StartOutcome StartupProgram::start() {
    if (started_) {
        return {};
    }
    started_ = true;
    StartupEnvironment environment{
        ports_,
        *registry_,
        [this] { return routed_->portNames(); },
        [this] { comms_->mnuComms_Click(); },
        [this] { return OpenTheComPort(window_->link()); },
        [this] { return Open_UDV_Port(*open_); },
        [this] {
            // Empty unless takeUpSessionLogAtStart() was called. An empty file name still counts
            // as set, so the call below is made then too.
            if (sessionLogAtStart_) {
                StartRememberedSessionLog(window_->sessionLog(), settingsFileInUse(), *sessionLogAtStart_);
            }
        },
    };
    if (!settingsProblem_.empty()) {
        prompts_.message(UnusableSettingsMessage(settingsProblem_), "", PromptButtons::Ok,
                         PromptIcon::Exclamation);
    }
    // Without a usable file the window keeps no settings file at all: it reads the defaults
    // and never writes over what is at that path.
    return StartMainWindow(*window_, settingsFileInUse(), environment);
}

// Call this before start(), whose load sequence is given the callback that reads the value.
void StartupProgram::takeUpSessionLogAtStart(std::string commandLineFile) {
    sessionLogAtStart_ = std::move(commandLineFile);
}

// Writes the pane once straight away and then leaves it to the timer. Clearing the flag forces
// that first write even if the text equals what was last written to another file.
void StartupProgram::startPaneDump(const std::string& path) {
    paneDumpPath_ = path;
    paneDumpedOnce_ = false;
    dumpPane();
    paneDumpTimer_.start();
}

void StartupProgram::dumpPane() {
    if (paneDumpPath_.empty() || window_ == nullptr) {
        return;
    }
    std::string text = window_->terminal().text();
    // The flag matters for an empty pane: its text equals the initial empty copy, and without the
    // flag the file would not be created until some text appeared.
    if (paneDumpedOnce_ && text == paneDumped_) {
        return;
    }
    std::string error;
    // The copy and the flag change only after a successful write. After a failure the text still
    // counts as new, so the next tick, 200 ms later, tries again; the error text is not reported.
    if (WriteFileProven(paneDumpPath_, text, error)) {
        paneDumped_ = std::move(text);
        paneDumpedOnce_ = true;
    }
}

} // namespace kestrova
