#include "ports/comms_command.h"

#include "ports/open_com_port.h"
#include "ports/open_port_entry.h"
#include "ports/open_udv_port.h"

namespace kestrova {

namespace {

// Between two rounds of events while the dialog is up, so the wait does not spin a core.
constexpr int kDialogWaitPollMs = 5;

} // namespace

bool OpenSelectedPort(PortOpenContext& context, CommsCommand::Opener* used) {
    const int index = context.ports.iPortIndex;
    const bool udv = index >= 0 &&
                     static_cast<std::size_t>(index) < context.ports.sPortList.size() &&
                     IsUdvEntry(context.ports.sPortList[static_cast<std::size_t>(index)]);
    if (used != nullptr) {
        *used = udv ? CommsCommand::Opener::Udv : CommsCommand::Opener::Serial;
    }
    return udv ? Open_UDV_Port(context) : OpenTheComPort(context.link);
}

CommsCommand::CommsCommand(InterfaceEnvironment environment, QWidget* mainWindow)
    : env_(std::move(environment)), mainWindow_(mainWindow) {}

void CommsCommand::sbStatusBar_PanelDblClick(int panel) {
    if (panel == 1) {
        mnuComms_Click();
    }
}

void CommsCommand::mnuComms_Click() {
    if (running_) {
        if (dialog_) {
            dialog_->raise();
            dialog_->activateWindow();
        }
        return;
    }
    running_ = true;
    LinkContext& link = env_.open.link;
    SerialComponent& port = link.port;

    if (port.portOpen()) {
        port.setPortOpen(false);
        link.pump.processEvents();
    }

    dialog_ = new frmInterface(env_, mainWindow_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    // The main window stays usable meanwhile; the dialog hides itself when it is done.
    while (dialog_ && dialog_->isVisible()) {
        link.pump.processEvents();
        if (dialog_ && dialog_->isVisible()) {
            link.pump.sleepMs(kDialogWaitPollMs);
        }
    }
    const bool dialogSurvived = !dialog_.isNull();
    delete dialog_.data();
    dialog_.clear();
    if (!dialogSurvived) {
        // The window that owned the dialog is going away: nothing is left to open.
        running_ = false;
        return;
    }

    if (port.portOpen()) {
        port.setPortOpen(false);
    }
    port.setCommPort(env_.open.ports.iPortNumber);
    link.terminal.clear();
    lastResult_ = OpenSelectedPort(env_.open, &lastOpener_);
    running_ = false;
}

} // namespace kestrova
