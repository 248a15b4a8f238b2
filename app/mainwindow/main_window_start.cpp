#include "app/mainwindow/main_window_start.h"

#include "app/mainwindow/frm_main.h"
#include "state/profile_file.h"
#include "link/link_context.h"
#include "ports/port_discovery.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>

namespace kestrova {

namespace {

constexpr const char* kDefaultCommandSet = "Kestrova Cmd Set.txt";
constexpr const char* kCaption = "Kestrova Tester";
// A window that never reports itself visible (no display) must not hold up start-up.
constexpr int kShowWaitPasses = 1000;

bool validSlot(int index) {
    return index >= 0 && static_cast<std::size_t>(index) < kPortListSize;
}

// The saved port among the entries: the first of the scanned ones that holds its name
// followed by "->". Nothing found: the index stays on the first free slot.
void selectSavedPort(frmMain& window, PortList& ports, const std::string& portName,
                     StartOutcome& outcome) {
    const std::string wanted = portName + "->";
    const int entries = std::min<int>(ports.iPortIndex, static_cast<int>(kPortListSize));
    for (int i = 0; i < entries; ++i) {
        const std::string& entry = ports.sPortList[static_cast<std::size_t>(i)];
        if (entry.find(wanted) != std::string::npos) {
            ports.iPortIndex = static_cast<std::int16_t>(i);
            window.setStatusPanel1(entry);
            outcome.savedPortFound = true;
            return;
        }
    }
}

} // namespace

std::string DroppedPortsLine(int dropped) {
    return "*** " + std::to_string(dropped) + (dropped == 1 ? " port was" : " ports were") +
           " found but not listed: the port list holds " + std::to_string(kPortListSize) +
           " entries ***" + kCrLf;
}

StartOutcome StartMainWindow(frmMain& window, const std::string& iniFileName,
                             StartupEnvironment& environment) {
    StartOutcome outcome;
    WindowState& state = window.state();
    PortList& ports = environment.ports;
    SerialComponent& comm = window.comm();
    const ProfileText profile = ProfileFile(std::filesystem::u8path(iniFileName)).read();
    window.setIniFileName(iniFileName);

    // 1. The help lines show text only.
    window.controls().lblCmdDesc->setFrameShape(QFrame::NoFrame);
    window.controls().lblCmdFmt->setFrameShape(QFrame::NoFrame);

    // 2-4. Placement, then the window on screen; openings are refused until step 13.
    state.bLoading = true;
    window.applyPlacement(window.LoadWindowPlacement(profile));
    window.show();
    for (int pass = 0; pass < kShowWaitPasses && !window.isVisible(); ++pass) {
        QCoreApplication::processEvents();
    }

    // 5. The ports present now.
    const std::vector<std::string> names =
        environment.portNames ? environment.portNames() : std::vector<std::string>{};
    const ScanOutcome scan = ScanForComPorts(ports, environment.registry, names);
    outcome.portsListed = scan.entries;
    outcome.portsDropped = scan.dropped;

    // 6-8. Settings, shown on the toolbar and the check box.
    const LoadedSettings loaded = window.LoadSettings(profile);
    window.SetHeaderCaption();
    window.SetViewCaption();
    window.controls().chkClearEach->setChecked(state.ClearMode != 0);

    // 9-10. The component on the saved port, closed, raising a receive event per byte.
    if (comm.portOpen()) {
        comm.setPortOpen(false);
    }
    comm.setRThreshold(kStartReceiveThreshold);
    comm.setCommPort(loaded.comPort);
    // A dialog closed without a choice sets the component to this number: the saved port,
    // not port 0, so cancelling the dialog keeps the port the settings file named.
    ports.iPortNumber = loaded.comPort;

    // 11. The saved port in the list, shown in the first status panel.
    selectSavedPort(window, ports, comm.portName(), outcome);

    // 12-13.
    comm.setSettings(loaded.settings);
    state.bLoading = false;
    if (environment.settingsApplied) {
        environment.settingsApplied();
    }

    // 14.
    window.controls().cmbCommand->setEnabled(true);
    window.controls().cmbCommand->setFocus();

    // 15. The control characters are compile-time constants of the frame builder.

    // 16.
    state.bUnsavedEdits = false;
    window.setWindowTitle(QString::fromLatin1(kCaption));
    state.sResponse.clear();

    // 17. The last command set, or the default one beside the program; a missing file
    // leaves the list empty without a word.
    if (state.LastFileOpened.empty()) {
        state.LastFileOpened =
            QDir::toNativeSeparators(QDir(QString::fromStdString(window.programFolder()))
                                         .filePath(QString::fromLatin1(kDefaultCommandSet)))
                .toStdString();
    }
    if (QFileInfo::exists(QString::fromStdString(state.LastFileOpened))) {
        window.LoadFile(state.LastFileOpened, false);
    }

    // 18.
    window.terminal().clear();

    // 19. No saved port among the entries: the operator chooses one.
    const auto slotEmpty = [&ports] {
        return !validSlot(ports.iPortIndex) ||
               ports.sPortList[static_cast<std::size_t>(ports.iPortIndex)].empty();
    };
    if (slotEmpty() && environment.comms) {
        outcome.dialogShown = true;
        environment.comms();
    }

    // 20. In every case the entry at iPortIndex is opened (an empty or out-of-range one the
    // ordinary way, on the component's current port).
    const bool udv = validSlot(ports.iPortIndex) &&
                     ports.sPortList[static_cast<std::size_t>(ports.iPortIndex)].find(
                         kUdvPortMarker) != std::string::npos;
    if (udv && environment.openUdv) {
        outcome.opener = StartOpener::Udv;
        environment.openUdv();
    } else if (!udv && environment.openSerial) {
        outcome.opener = StartOpener::Serial;
        environment.openSerial();
    }

    // The openers write the pane afresh, so the word about a full list and about settings
    // values that were ignored comes last.
    if (scan.dropped > 0) {
        window.terminal().append(DroppedPortsLine(scan.dropped));
    }
    for (const IgnoredSetting& ignored : loaded.ignored) {
        window.terminal().append(IgnoredSettingLine(ignored));
    }
    return outcome;
}

} // namespace kestrova
