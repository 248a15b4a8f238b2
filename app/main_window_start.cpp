/*
 * Takes the main window from constructed to ready for use. The profile is read once, and both the
 * placement and the settings come from that text. The window is shown before the settings are
 * loaded and passed to the serial component, and the command file comes last. bLoading is true
 * until the port is set up.
 */
#include "app/main_window_start.h"

#include "app/frm_main.h"
#include "app/profile_file.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>

namespace kestrova {

namespace {

constexpr const char* kDefaultCommandSet = "Kestrova Cmd Set.txt";

} // namespace

void StartMainWindow(frmMain& window, const std::string& iniFileName) {
    WindowState& state = window.state();
    const ProfileText profile = ProfileFile(std::filesystem::u8path(iniFileName)).read();
    window.setIniFileName(iniFileName);

    state.bLoading = true;
    window.applyPlacement(window.LoadWindowPlacement(profile));
    window.show();
    while (!window.isVisible()) {
        QCoreApplication::processEvents();
    }

    const LoadedSettings loaded = window.LoadSettings(profile);
    window.SetHeaderCaption();
    window.SetViewCaption();
    window.controls().chkClearEach->setChecked(state.ClearMode != 0);

    SerialComponent& comm = window.comm();
    // An open port is closed before its number and settings change; nothing below opens it again.
    if (comm.portOpen()) {
        comm.setPortOpen(false);
    }
    comm.setCommPort(loaded.comPort);
    comm.setSettings(loaded.settings);
    state.bLoading = false;

    window.controls().cmbCommand->setEnabled(true);
    window.controls().cmbCommand->setFocus();
    state.bUnsavedEdits = false;
    window.setWindowTitle(QStringLiteral("Kestrova Tester"));
    state.sResponse.clear();

    // The default applies only when no file is remembered. A remembered file that no longer exists
    // is not replaced by it, and nothing is loaded.
    if (state.LastFileOpened.empty()) {
        state.LastFileOpened =
            QDir::toNativeSeparators(QDir(QString::fromStdString(window.programFolder()))
                                         .filePath(QString::fromLatin1(kDefaultCommandSet)))
                .toStdString();
    }
    if (QFileInfo::exists(QString::fromStdString(state.LastFileOpened))) {
        window.LoadFile(state.LastFileOpened, false);
    }
    window.terminal().clear();
}

} // namespace kestrova
