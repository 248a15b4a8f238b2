/*
 * Runs the comms command against a simulated port, with a scripted operator in place of a person.
 * mnuComms_Click brings up the port dialog, and onEvents, called while it is up, presses its
 * buttons; by the time the click returns, a port has been opened through the serial or the UDV
 * opener. The tests then look at the simulator, the terminal text and the panels. onEvents must be
 * set before the command starts.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include <string>

#include "ports/comms_command.h"
#include "ports_ui_support.h"

namespace kestrova {
namespace {

using portstest::PortsRig;

const char* const kCom1 = "COM1->(physical port)";
const char* const kUdv7 = "COM7->Kestrova UDV (UDV port) on 1";

struct CommsRig : PortsRig {
    explicit CommsRig(PinPadSettings settings = {}) : PortsRig(std::move(settings)) {
        // The ports named in kCom1 and kUdv7 must both exist in the simulator for either choice to
        // open.
        sim.setPortNumbers({1, 7});
    }
    MapRegistry registry;
    InterfaceEnvironment env{open, registry, nullptr, nullptr, nullptr};
    CommsCommand comms{env, nullptr};

    // The operator: once the dialog is up, picks `item` (or nothing) and presses OK or Cancel.
    void operate(int item, bool ok) {
        // The lambda keeps `this`, so it must not be called after the rig is gone. A call that
        // finds no visible dialog does nothing. With an item of -1 the selection stays as it is.
        onEvents = [this, item, ok] {
            frmInterface* dialog = comms.dialog();
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            dialog->Form_Activate();
            if (item >= 0) {
                dialog->controls().lstComPort->setCurrentIndex(item);
                dialog->lstComPort_Click();
            }
            ok ? dialog->OKButton_Click() : dialog->CancelButton_Click();
        };
    }
};

TEST(CommsCommand, OpensTheChosenEntryWithItsOpener) {
    struct Case {
        // Both the row in the dialog and the slot in sPortList, so the last panel text can be
        // compared with that slot.
        int item;
        Dialect dialect;
        CommsCommand::Opener opener;
        std::int16_t port;
    };
    const Case cases[] = {{0, Dialect::Framed, CommsCommand::Opener::Serial, 1},
                          {1, Dialect::Udv, CommsCommand::Opener::Udv, 7}};
    for (const Case& c : cases) {
        PinPadSettings device;
        device.dialect = c.dialect;
        CommsRig rig(device);
        rig.setEntries({kCom1, kUdv7});
        rig.operate(c.item, true);
        rig.comms.mnuComms_Click();
        EXPECT_EQ(rig.comms.lastOpener(), c.opener);
        EXPECT_EQ(rig.sim.commPort(), c.port);
        EXPECT_TRUE(rig.sim.portOpen()) << rig.terminal.text();
        EXPECT_EQ(rig.window.panel1.back(), rig.ports.sPortList[c.item]);
        EXPECT_EQ(rig.comms.dialog(), nullptr);
        EXPECT_FALSE(rig.comms.running());
    }
}

TEST(CommsCommand, ClosesThePortBeforeTheDialogAndClearsThePaneAfter) {
    CommsRig rig;
    rig.setEntries({kCom1});
    ASSERT_TRUE(rig.sim.setPortOpen(true));
    rig.terminal.append("old text");
    bool openWhileDialogUp = false;
    rig.operate(0, true);
    // The operator is copied before onEvents is replaced, since the new function watches the port
    // and then hands on to it.
    auto operate = rig.onEvents;
    rig.onEvents = [&] {
        if (rig.comms.dialog() != nullptr) {
            openWhileDialogUp = openWhileDialogUp || rig.sim.portOpen();
        }
        operate();
    };
    rig.comms.mnuComms_Click();
    EXPECT_FALSE(openWhileDialogUp);
    // The text must start with the opening message, which shows that "old text" is gone.
    EXPECT_EQ(rig.terminal.text().rfind("Please wait, trying to open COM1...", 0), 0u);
}

TEST(CommsCommand, IndexPastTheEndOpensTheOrdinaryWay) {
    CommsRig rig;
    for (std::size_t i = 0; i < rig.ports.sPortList.size(); ++i) {
        // The slots all name UDV ports, so the serial opener cannot have come from an entry. Index
        // 33 is one past the last slot, 32, and the port opened is the one in iPortNumber.
        rig.ports.sPortList[i] = "COM" + std::to_string(i + 40) + "->X (UDV port) on 1";
    }
    rig.ports.iPortIndex = 33;
    rig.ports.iPortNumber = 1;
    rig.operate(-1, false);
    rig.comms.mnuComms_Click();
    EXPECT_EQ(rig.comms.lastOpener(), CommsCommand::Opener::Serial);
    EXPECT_EQ(rig.sim.commPort(), 1);
}

TEST(CommsCommand, OnlyTheFirstPanelOpensTheDialog) {
    CommsRig rig;
    rig.setEntries({kCom1});
    int dialogsSeen = 0;
    rig.onEvents = [&] {
        if (rig.comms.dialog() != nullptr && rig.comms.dialog()->isVisible()) {
            ++dialogsSeen;
            // Cancelling still leads to an opening, as the Serial opener below shows.
            rig.comms.dialog()->CancelButton_Click();
        }
    };
    rig.comms.sbStatusBar_PanelDblClick(2);
    EXPECT_EQ(dialogsSeen, 0);
    EXPECT_EQ(rig.comms.lastOpener(), CommsCommand::Opener::None);
    rig.comms.sbStatusBar_PanelDblClick(1);
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_EQ(rig.comms.lastOpener(), CommsCommand::Opener::Serial);
}

TEST(CommsCommand, SecondRunWhileTheDialogIsUpOpensNothingMore) {
    CommsRig rig;
    rig.setEntries({kCom1});
    int rounds = 0;
    frmInterface* first = nullptr;
    frmInterface* duringSecond = nullptr;
    rig.onEvents = [&] {
        frmInterface* dialog = rig.comms.dialog();
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // The count goes up before the nested click, so an event during that click would take the
        // other branch and not click again.
        if (++rounds == 1) {
            first = dialog;
            rig.comms.mnuComms_Click();
            duringSecond = rig.comms.dialog();
        } else {
            dialog->Form_Activate();
            dialog->controls().lstComPort->setCurrentIndex(0);
            dialog->lstComPort_Click();
            dialog->OKButton_Click();
        }
    };
    rig.comms.mnuComms_Click();
    EXPECT_EQ(first, duringSecond);
    EXPECT_EQ(rig.sim.model().receivedFrames().size(), 2u); // one opening: 72 and 44
}

} // namespace
} // namespace kestrova
