// The send buttons: each hands the command to the send cycle of the link.
#include "app/mainwindow/frm_main.h"

#include "link/send_cycle.h"

namespace kestrova {

void frmMain::btnSend_Click() {
    if (sendBlockedByTestRun()) {
        return;
    }
    SendUserCommand(link_, 0, commandText());
}

void frmMain::btnSendNext_Click() {
    if (sendBlockedByTestRun()) {
        return;
    }
    SendUserCommand(link_, 1, commandText());
}

void frmMain::btnReadCommand_Click() {
    if (sendBlockedByTestRun()) {
        return;
    }
    SendReadCardCommand(link_);
}

} // namespace kestrova
