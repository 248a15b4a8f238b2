/*
 * Checks the port selection dialog against a simulated PIN-pad, from filling the list to OK and
 * Cancel. A test sets the rig's entries and port values first, then asks for the dialog, which is
 * built on that first request and shares those values with the rig. From there the tests mostly
 * call the dialog's handlers directly, Form_Activate before the others, since it fills the list.
 * Results are read back from the controls, from iPortIndex and iPortNumber, and from what the
 * terminal, status bar and simulator recorded.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "link/port_numbering.h"
#include "ports/frm_interface.h"
#include "ports_ui_support.h"

namespace kestrova {
namespace {

using portstest::PortsRig;

// The port number is read out of the entry text itself, so kUdv7 stands for port 7 whatever its
// place in the list. The "(UDV port)" marker decides whether the configure button is hidden.
const char* const kCom1 = "COM1->(physical port)";
const char* const kCom2 = "COM2->(physical port)";
const char* const kUdv7 = "COM7->Kestrova UDV (UDV port) on 1";

// A dialog over the simulated PIN-pad, with the configuration dialog scripted.
struct DialogRig : PortsRig {
    explicit DialogRig(PinPadSettings settings = {}) : PortsRig(std::move(settings)) {
        sim.setPortNumbers({1, 2, 7});
    }

    // Built on first use, so a test can still change the entries or the simulator before the
    // dialog sees them. The configuration callback captures this rig, which must stay in place
    // while the dialog lives.
    frmInterface& dialog() {
        if (!dialog_) {
            InterfaceEnvironment env{open, registry, nullptr, nullptr, &keys};
            // Takes the place of a modal dialog, which would block the test. The open flag is
            // sticky: one call that finds the port open leaves it true to the end.
            env.configurePort = [this](SerialComponent& port, QWidget*) {
                configuredPorts.push_back(port.commPort());
                configuredWhileOpen = configuredWhileOpen || port.portOpen();
                return false;
            };
            env.deviceForPort = [](std::int16_t number) {
                switch (number) {
                case 1:
                    return std::string("/dev/ttyS0");
                case 7:
                    return std::string(kSimulatorTarget);
                default:
                    return std::string();
                }
            };
            dialog_ = std::make_unique<frmInterface>(env);
        }
        return *dialog_;
    }
    const InterfaceControls& ui() { return dialog().controls(); }
    // In Qt, setCurrentIndex does not emit activated, the signal of a user's choice, so the click
    // handler is called by hand once the index is set.
    void select(int item) {
        ui().lstComPort->setCurrentIndex(item);
        dialog().lstComPort_Click();
    }

    MapRegistry registry;
    std::vector<int> configuredPorts;
    bool configuredWhileOpen = false;
    // Declared last and so destroyed first, while the registry and the members its callback writes
    // to still exist.
    std::unique_ptr<frmInterface> dialog_;
};

QStringList items(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->itemText(i);
    }
    return texts;
}

TEST(FrmInterface, LoadsWithTheDesignLayout) {
    DialogRig rig;
    frmInterface& dialog = rig.dialog();
    const InterfaceControls& ui = rig.ui();
    EXPECT_EQ(dialog.windowTitle(), "Interface selection");
    // Positions and sizes are given in twips, 1440 to the inch. On a 96 dpi screen 15 twips make
    // one pixel, so px(120) is 8 and px(5775) is 385.
    EXPECT_EQ(ui.lstComPort->geometry(),
              QRect(dialog.px(120), dialog.px(120), dialog.px(5775), dialog.px(330)));
    EXPECT_EQ(ui.OKButton->geometry(),
              QRect(dialog.px(4200), dialog.px(1920), dialog.px(1695), dialog.px(375)));
    EXPECT_EQ(ui.btnTestPort->parentWidget(), ui.Frame1);
    EXPECT_EQ(ui.btnTestPort->pos(), QPoint(dialog.px(1080), dialog.px(240)));
    EXPECT_EQ(ui.Frame1->title(), "Test results");
    EXPECT_EQ(ui.btnTestPort->text(), "TEST");
    EXPECT_EQ(ui.lblTestResult->text(), "not tested");
    EXPECT_EQ(ui.btnRescan->toolTip(), "Use this if a USB device has been added/removed");
    EXPECT_TRUE(ui.btnConfigCommPort->isHidden());
    // Picture 1 goes with "not tested"; later tests meet 2 with PASSED and 4 with FAILED.
    EXPECT_EQ(dialog.pictureIndex(), 1);
    EXPECT_FALSE(ui.pctTestResult->pixmap().isNull());
    EXPECT_FALSE(dialog.timer1().isActive());
    EXPECT_EQ(dialog.timer1().interval(), 100);
    // Twips become pixels at the screen's logical resolution.
    EXPECT_EQ(dialog.px(1440), dialog.logicalDpiX());
}

TEST(FrmInterface, ActivateFillsTheListAndSelectsTheChosenEntry) {
    DialogRig rig;
    rig.setEntries({kCom1, kCom2, kUdv7});
    // Set before activation, which takes the selection from it. Entry 1 is COM2, and iPortNumber
    // follows from that text, so it ends as 2.
    rig.ports.iPortIndex = 1;
    rig.dialog().Form_Activate();

    EXPECT_EQ(items(rig.ui().lstComPort), (QStringList{kCom1, kCom2, kUdv7}));
    EXPECT_EQ(rig.ui().lstComPort->currentIndex(), 1);
    EXPECT_EQ(rig.ports.iPortNumber, 2);
    EXPECT_FALSE(rig.ui().btnConfigCommPort->isHidden());
    EXPECT_TRUE(rig.dialog().timer1().isActive());
}

TEST(FrmInterface, UdvSelectionHidesConfigureSerialPort) {
    DialogRig rig;
    rig.setEntries({kCom1, kUdv7});
    rig.dialog().Form_Activate();

    rig.select(1);
    EXPECT_TRUE(rig.ui().btnConfigCommPort->isHidden());
    EXPECT_EQ(rig.ports.iPortIndex, 1);
    EXPECT_EQ(rig.ports.iPortNumber, 7);
    rig.select(0);
    EXPECT_FALSE(rig.ui().btnConfigCommPort->isHidden());
    // Moves the index without the click handler, so GotFocus has to bring the button up to date by
    // itself.
    rig.ui().lstComPort->setCurrentIndex(1);
    rig.dialog().lstComPort_GotFocus();
    EXPECT_TRUE(rig.ui().btnConfigCommPort->isHidden());
}

TEST(FrmInterface, EmptyListSelectsNothing) {
    DialogRig rig;
    rig.ports.iPortIndex = 0;
    rig.ports.iPortNumber = 4;
    rig.dialog().Form_Activate();
    EXPECT_EQ(rig.ui().lstComPort->count(), 0);
    EXPECT_EQ(rig.ui().lstComPort->currentIndex(), -1);

    // None of the buttons may reach into the list.
    rig.dialog().btnTestPort_Click();
    rig.dialog().btnConfigCommPort_Click();
    rig.dialog().OKButton_Click();
    EXPECT_EQ(rig.ports.iPortIndex, 0);
    EXPECT_EQ(rig.ports.iPortNumber, 4);
    EXPECT_TRUE(rig.window.panel1.empty());
    EXPECT_TRUE(rig.sim.model().receivedFrames().empty());
    EXPECT_EQ(rig.configuredPorts, (std::vector<int>{1})); // the component's own port
}

TEST(FrmInterface, FullListWithIndexPastTheEndSelectsNothing) {
    DialogRig rig;
    // Fills all 33 slots, so no empty entry ends the list early. Valid indexes run from 0 to 32,
    // which makes 33 the first one past the end.
    for (std::size_t i = 0; i < rig.ports.sPortList.size(); ++i) {
        rig.ports.sPortList[i] = "COM" + std::to_string(i + 1) + "->(physical port)";
    }
    rig.ports.iPortIndex = 33;
    rig.dialog().Form_Activate();
    EXPECT_EQ(rig.ui().lstComPort->count(), 33);
    EXPECT_EQ(rig.ui().lstComPort->currentIndex(), -1);
}

TEST(FrmInterface, PassedTestShowsAfterOneTick) {
    DialogRig rig;
    rig.setEntries({kCom1});
    rig.ports.iPortIndex = 0;
    rig.dialog().Form_Activate();

    QString captionDuringTest;
    QString buttonDuringTest;
    // The opener lets events run while it waits, and this hook runs at those moments, which makes
    // the middle of a test visible.
    rig.onEvents = [&] {
        captionDuringTest = rig.ui().lblTestResult->text();
        buttonDuringTest = rig.ui().btnTestPort->text();
        // Ticks during the test show nothing.
        rig.dialog().Timer1_Timer();
    };
    rig.dialog().btnTestPort_Click();
    rig.onEvents = nullptr;

    EXPECT_EQ(captionDuringTest, "TESTING");
    EXPECT_EQ(buttonDuringTest, "Please wait");
    EXPECT_EQ(rig.ui().btnTestPort->text(), "TEST");
    EXPECT_TRUE(rig.ui().btnTestPort->isEnabled());
    // The result is still pending here: showPassed is set, but the picture is 1. The next tick
    // turns it into the caption and picture 2 and clears the flag, so a further tick has nothing
    // to show.
    EXPECT_TRUE(rig.dialog().showPassed());
    EXPECT_EQ(rig.dialog().resultTicks(), 1);
    EXPECT_EQ(rig.dialog().pictureIndex(), 1);
    EXPECT_FALSE(rig.sim.portOpen());
    EXPECT_NE(rig.terminal.text().find("The device responded successfully"), std::string::npos);

    rig.dialog().Timer1_Timer();
    EXPECT_EQ(rig.ui().lblTestResult->text(), "PASSED");
    EXPECT_EQ(rig.dialog().pictureIndex(), 2);
    EXPECT_FALSE(rig.dialog().showPassed());
    rig.dialog().Timer1_Timer(); // settled: nothing changes any more
    EXPECT_EQ(rig.dialog().pictureIndex(), 2);
}

TEST(FrmInterface, FailedTestShowsAfterOneTickAndScrollResets) {
    DialogRig rig;
    rig.sim.setDocked(false);
    rig.setEntries({kCom1, kCom2});
    rig.ports.iPortIndex = 0;
    rig.dialog().Form_Activate();
    rig.dialog().btnTestPort_Click();
    EXPECT_TRUE(rig.dialog().showFailed());
    rig.dialog().Timer1_Timer();
    EXPECT_EQ(rig.ui().lblTestResult->text(), "FAILED");
    EXPECT_EQ(rig.dialog().pictureIndex(), 4);

    rig.select(1); // a click keeps the result
    EXPECT_EQ(rig.ui().lblTestResult->text(), "FAILED");
    // Scrolling to another entry, unlike clicking, discards the old result: caption and picture go
    // back to untested, while iPortIndex follows the list to 0.
    rig.ui().lstComPort->setCurrentIndex(0);
    rig.dialog().lstComPort_Scroll();
    EXPECT_EQ(rig.ui().lblTestResult->text(), "not tested");
    EXPECT_EQ(rig.dialog().pictureIndex(), 1);
    EXPECT_EQ(rig.ports.iPortIndex, 0);
}

TEST(FrmInterface, CancelAfterTestRestoresThePortNumber) {
    DialogRig rig;
    rig.setEntries({kCom1, kCom2});
    rig.ports.iPortIndex = 0;
    rig.ports.iPortNumber = 1;
    rig.sim.setCommPort(1);
    rig.dialog().Form_Activate();
    // Three values now move apart. Selecting COM2 makes iPortNumber 2; the test puts back 1, the
    // component's port from before it, and leaves the component on 2 and iPortIndex at 1.
    rig.select(1);
    EXPECT_EQ(rig.ports.iPortNumber, 2);

    rig.dialog().btnTestPort_Click();
    EXPECT_EQ(rig.ports.iPortNumber, 1); // noted from the component before the test
    EXPECT_EQ(rig.ports.iPortIndex, 1);
    EXPECT_EQ(rig.sim.commPort(), 2); // the component keeps the tested port

    const int clearsBefore = rig.terminal.clears;
    rig.dialog().CancelButton_Click();
    EXPECT_EQ(rig.ports.iPortNumber, 1);
    EXPECT_EQ(rig.ports.iPortIndex, 1);
    EXPECT_TRUE(rig.window.panel1.empty());
    EXPECT_EQ(rig.terminal.clears, clearsBefore + 1);
    EXPECT_TRUE(rig.terminal.text().empty());
    EXPECT_FALSE(rig.dialog().timer1().isActive());
    EXPECT_TRUE(rig.dialog().isHidden());
}

TEST(FrmInterface, OkTakesTheSelectionIntoTheStatusBar) {
    DialogRig rig;
    rig.setEntries({kCom1, kUdv7});
    rig.dialog().Form_Activate(); // iPortIndex 2: nothing selected
    rig.select(1);
    rig.dialog().OKButton_Click();
    EXPECT_EQ(rig.ports.iPortIndex, 1);
    EXPECT_EQ(rig.ports.iPortNumber, 7);
    EXPECT_EQ(rig.window.panel1, (std::vector<std::string>{kUdv7}));
    EXPECT_TRUE(rig.dialog().isHidden());
}

TEST(FrmInterface, RescanKeepsTheOldItemsUntilActivation) {
    DialogRig rig;
    rig.setEntries({kCom1});
    rig.ports.iPortIndex = 0;
    rig.dialog().Form_Activate();
    // The rescan finds ports 2 and 3 and writes them to sPortList. iPortIndex becomes 2, one past
    // the last filled entry, which is why the later activation selects nothing.
    rig.sim.setPortNumbers({2, 3});

    rig.dialog().btnRescan_Click();
    EXPECT_EQ(rig.ports.sPortList[0], "COM2->(physical port)");
    EXPECT_EQ(rig.ports.sPortList[1], "COM3->(physical port)");
    EXPECT_EQ(rig.ports.iPortIndex, 2);
    EXPECT_EQ(items(rig.ui().lstComPort), (QStringList{kCom1}));

    rig.dialog().Form_Activate();
    EXPECT_EQ(items(rig.ui().lstComPort),
              (QStringList{"COM2->(physical port)", "COM3->(physical port)"}));
    EXPECT_EQ(rig.ui().lstComPort->currentIndex(), -1);
}

TEST(FrmInterface, ConfigureUsesTheSelectedPortClosed) {
    DialogRig rig;
    rig.setEntries({kCom1, kCom2});
    rig.ports.iPortIndex = 0;
    rig.ports.iPortNumber = 1;
    // Opened beforehand so that the closed check below means something: the button has to close
    // the port before it calls the configuration dialog.
    ASSERT_TRUE(rig.sim.setPortOpen(true));
    rig.dialog().Form_Activate();
    rig.select(1);
    // Set after select, which would overwrite them. Configured port 2 then shows that the number
    // comes from the list's current entry, since these two values point elsewhere.
    rig.ports.iPortNumber = 5; // the button changes neither value
    rig.ports.iPortIndex = 0;
    rig.dialog().btnConfigCommPort_Click();
    EXPECT_EQ(rig.configuredPorts, (std::vector<int>{2}));
    EXPECT_FALSE(rig.configuredWhileOpen);
    EXPECT_EQ(rig.sim.options().at("Handshake"), 0);
    EXPECT_EQ(rig.ports.iPortNumber, 5);
    EXPECT_EQ(rig.ports.iPortIndex, 0);
}

TEST(FrmInterface, ToolTipNamesTheDeviceOnThisSystem) {
    DialogRig rig;
    // Four outcomes: COM1 has a path, COM2 gets an empty string from deviceForPort, the third
    // entry names no number, and the fourth takes 7 from the parentheses. The list itself carries
    // the tip of the selected entry.
    rig.setEntries({kCom1, kCom2, "Not Found->Reader (UDV port) on Not Found",
                    "Not Found->Reader (COM7) (UDV port) on 1"});
    rig.ports.iPortIndex = 0;
    rig.dialog().Form_Activate();
    QComboBox* list = rig.ui().lstComPort;
    EXPECT_EQ(list->toolTip(), "COM1 is /dev/ttyS0 on this system");
    EXPECT_EQ(list->itemData(1, Qt::ToolTipRole).toString(), "No device on this system for COM2");
    EXPECT_EQ(list->itemData(2, Qt::ToolTipRole).toString(),
              "The device driver tells this UDV port's number when it is opened");
    EXPECT_EQ(list->itemData(3, Qt::ToolTipRole).toString(), "COM7 is the simulated PIN-pad");
}

TEST(FrmInterface, EntryTextsAreUtf8AndSurviveTheList) {
    DialogRig rig;
    // Registry texts reach the list as UTF-8, from the export file and the live registry alike.
    const std::string entry = "COM7->USB Leseger\xC3\xA4t \xE2\x82\xAC (UDV port) on 1";
    rig.setEntries({entry});
    rig.dialog().Form_Activate();
    // The expected text is a wide literal, so it does not depend on the UTF-8 conversion being
    // tested.
    EXPECT_EQ(rig.ui().lstComPort->itemText(0),
              QString::fromWCharArray(L"COM7->USB Leseger\u00E4t \u20AC (UDV port) on 1"));
    rig.select(0);
    rig.dialog().OKButton_Click();
    EXPECT_EQ(rig.window.panel1, (std::vector<std::string>{entry}));
}

TEST(FrmInterface, KeysPressedInTheDialogReachTheTrackedState) {
    DialogRig rig;
    // Sent to the list box and not to the dialog, because keys arrive at the control that has the
    // focus. sendEvent delivers before it returns, so the state can be queried at once.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(rig.ui().lstComPort, &press);
    EXPECT_TRUE(rig.keys.query(Key::Alt));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(rig.ui().lstComPort, &release);
    EXPECT_FALSE(rig.keys.query(Key::Alt));
}

} // namespace
} // namespace kestrova
