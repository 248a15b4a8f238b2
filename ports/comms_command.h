#pragma once

#include <QPointer>

#include <functional>

#include "ports/frm_interface.h"

class QWidget;

// The main window's Comms command: the interface dialog without blocking the window, then the
// chosen port opened with the opener its entry needs.
namespace kestrova {

class CommsCommand {
public:
    // `mainWindow` becomes the dialog's parent; the environment must outlive the command.
    CommsCommand(InterfaceEnvironment environment, QWidget* mainWindow);

    // Click of mnuComms. While the dialog of an earlier run is still up, a second run only
    // brings it to the front.
    void mnuComms_Click();
    // Double-click on a status-bar panel (numbered from 1); only the first runs the command.
    void sbStatusBar_PanelDblClick(int panel);

    // The dialog while it is up, for the window and for tests.
    frmInterface* dialog() const { return dialog_.data(); }
    bool running() const { return running_; }

    // Which opener the command used last: 0 none, 1 the ordinary one, 2 the UDV one.
    enum class Opener { None, Serial, Udv };
    Opener lastOpener() const { return lastOpener_; }
    bool lastResult() const { return lastResult_; }

private:
    InterfaceEnvironment env_;
    QWidget* mainWindow_;
    QPointer<frmInterface> dialog_;
    bool running_ = false;
    Opener lastOpener_ = Opener::None;
    bool lastResult_ = false;
};

// Opens the entry at iPortIndex with the opener it needs (the ordinary one also for an empty
// slot or an index outside the list). True when the opener reports success.
bool OpenSelectedPort(PortOpenContext& context, CommsCommand::Opener* used = nullptr);

} // namespace kestrova
