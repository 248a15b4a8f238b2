#pragma once

#include "app/mainwindow/frm_main.h"
#include "app/mainwindow/main_window_start.h"
#include "app/mainwindow/outcome_panel.h"
#include "app/mainwindow/prompts.h"
#include "app/mainwindow/qt_prompts.h"
#include "app/mainwindow/station_window.h"
#include "link/port_numbering.h"
#include "link/qt_serial_component.h"
#include "link/reconnect_watcher.h"
#include "link/routed_serial_component.h"
#include "ports/comms_command.h"
#include "ports/device_namespace.h"
#include "ports/key_state.h"
#include "ports/registry.h"
#include "sim/sim_serial_component.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>

// The program put together: the serial component (ports the settings file maps to the
// simulator lead to the simulated PIN-pad), the registry, the main window with its Comms and
// About commands, and the load sequence over them. `main` builds one; tests build one on a
// settings file of their own with scripted prompts and a scripted clock.
namespace kestrova {

// The "PortMap" section of a settings file (read only; the program never writes it).
PortMap ReadPortMap(const std::string& iniFileName);

// Why the settings file cannot be used (it is a folder or a device, it is too large, it cannot
// be read), naming the file; empty when it can, or when it does not exist yet.
std::string SettingsReadProblem(const std::string& iniFileName);

// The operator's message for such a file: the program starts with its defaults and leaves the
// file as it is.
std::string UnusableSettingsMessage(const std::string& problem);

// Makes the demonstration settings file (and its folder) when it does not exist yet; an
// existing file is left as it is. False when it could not be made.
bool EnsureDemoSettings(const std::string& path);

class StartupProgram {
public:
    // `simClock` drives the simulated PIN-pad (empty: the system's steady clock).
    StartupProgram(std::string iniFileName, Prompts& prompts, EventPump& pump,
                   SimSerialComponent::Clock simClock = {});
    ~StartupProgram();
    StartupProgram(const StartupProgram&) = delete;
    StartupProgram& operator=(const StartupProgram&) = delete;

    frmMain& window() { return *window_; }
    SerialComponent& comm() { return *routed_; }
    SimSerialComponent& simulator() { return sim_; }
    CommsCommand& comms() { return *comms_; }
    PortList& ports() { return ports_; }
    const PortMap& portMap() const { return portMap_; }
    const std::string& iniFileName() const { return iniFileName_; }
    // Why the settings file was not used (empty when it was): the window then runs on the
    // defaults and writes nothing to that path.
    const std::string& settingsProblem() const { return settingsProblem_; }
    // The settings file the window reads and writes: empty when it was not usable.
    std::string settingsFileInUse() const {
        return settingsProblem_.empty() ? iniFileName_ : std::string();
    }
    // Reopens a lost port when its device comes back.
    ReconnectWatcher& reconnect() { return *reconnect_; }
    // Misc > Station...: made on first use, shown again after.
    StationWindow& station();

    // The load sequence; runs once.
    StartOutcome start();
    // The session log is taken up during start(), as soon as the saved port and its line
    // settings are known (its header names them): `commandLineFile` when given (--log), else
    // the settings file's choice.
    void takeUpSessionLogAtStart(std::string commandLineFile);

    // From now on the pane's text is copied to `path` whenever it changed (checked a few times
    // a second) and once more when the program ends.
    void startPaneDump(const std::string& path);

private:
    void dumpPane();

    std::string iniFileName_;
    std::string settingsProblem_;
    PortMap portMap_;
    Prompts& prompts_;
    EventPump& pump_;
    QtSerialComponent real_;
    SimSerialComponent sim_;
    std::unique_ptr<RoutedSerialComponent> routed_;
    std::unique_ptr<Registry> registry_;
    PortList ports_;
    std::unique_ptr<frmMain> window_;
    std::unique_ptr<KeyState> keys_;
    std::unique_ptr<DeviceNamespace> devices_;
    std::unique_ptr<PortOpenContext> open_;
    std::unique_ptr<InterfaceEnvironment> interface_;
    std::unique_ptr<CommsCommand> comms_;
    std::unique_ptr<ReconnectWatcher> reconnect_;
    std::unique_ptr<OutcomePanel> outcome_;
    // The station window's own dialogs, over it (when the program shows real ones).
    QtPrompts stationPrompts_;
    std::unique_ptr<StationWindow> station_;
    bool started_ = false;
    std::optional<std::string> sessionLogAtStart_;

    QTimer paneDumpTimer_;
    std::string paneDumpPath_;
    std::string paneDumped_;
    bool paneDumpedOnce_ = false;
};

} // namespace kestrova
