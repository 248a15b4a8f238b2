/*
 * Drives StartMainWindow over a frmMain wired to a simulated serial component, and checks which
 * opener runs, whether the Comms step is asked for, and what the window and component are left
 * holding. A test fills a LoadRig's port names, registry entries and dialog hook first, because
 * start() runs the whole load sequence in one call. The rig's lambdas stand in for the scan, the
 * dialog and both openers; they note their calls in commsRuns and opened, which the tests compare
 * afterwards. The last test puts the real CommsCommand behind the dialog hook and works its dialog
 * from the pump.
 */
#include "app/mainwindow/frm_main.h"
#include "app/mainwindow/main_window_start.h"
#include "ports/comms_command.h"
#include "ports/device_namespace.h"
#include "ports/key_state.h"
#include "ports/registry.h"
#include "sim/sim_serial_component.h"
#include "startup_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using startuptest::ScriptedPrompts;
using startuptest::TempFolder;
using startuptest::VirtualPump;
using startuptest::writeFile;

// Two separate registry entries describe the USB device: the tests put DriverDesc under this key,
// and PortName and UsePort under the Enum key below. With DriverDesc "X" and PortName "COM7" the
// panel reads "COM7->X (UDV port) on 1".
const char* const kUdvKey = "System\\CurrentControlSet\\Services\\Class\\Dra-Vex\\0000";
const char* const kUdvEnumKey = "Enum\\Root\\Dra-Vex\\0000";

// Both ends are included, so comNames(1, 40) gives 40 names; a first above last gives an empty
// list.
std::vector<std::string> comNames(int first, int last) {
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) {
        names.push_back("COM" + std::to_string(n));
    }
    return names;
}

// The main window on the simulated PIN-pad with the load sequence's collaborators recorded:
// which opener ran, on which entry, and whether the Comms command was asked for.
struct LoadRig {
    // Members are built in declaration order, so pump has to stay declared before sim, which takes
    // its clock, and sim, prompts and pump before window. Destruction runs the other way round, so
    // the window goes before what it refers to.
    LoadRig() : sim(PinPadSettings{}, pump.clock()), window(sim, prompts, pump) {
        pump.device = &sim;
        window.setProgramFolder(folder.path("program"));
    }

    // An empty text writes no file at all, which is how a test gets a first run; it is not the
    // same as an empty settings file.
    StartOutcome start(const std::string& settingsText) {
        if (!settingsText.empty()) {
            writeFile(ini(), settingsText);
        }
        // The members are filled by position: port scan, Comms command, ordinary opener, UDV
        // opener. The last two have the same shape, so swapping them would still compile and only
        // turn the records round.
        StartupEnvironment environment{
            ports,
            registry,
            [this] { return portNames; },
            [this] {
                ++commsRuns;
                if (chooseInDialog) {
                    chooseInDialog();
                }
            },
            [this] {
                // Notes the component's port and bLoading as a digit at the moment of opening.
                // "serial 3 0" thus means port 3 was already set and the loading flag already
                // cleared when the opener was called.
                opened.push_back("serial " + std::to_string(sim.commPort()) + " " +
                                 std::to_string(state().bLoading));
                return true;
            },
            [this] {
                // The UDV opener is recorded by list index rather than port number, so "udv 1" is
                // the second entry of the list, whatever its COM number.
                opened.push_back("udv " + std::to_string(ports.iPortIndex));
                return true;
            },
        };
        return StartMainWindow(window, ini(), environment);
    }

    std::string ini() const { return folder.path("tester.INI"); }
    WindowState& state() { return window.state(); }
    std::string panel1() const { return window.controls().panels[0]->text().toStdString(); }

    TempFolder folder;
    ScriptedPrompts prompts;
    VirtualPump pump;
    SimSerialComponent sim;
    frmMain window;
    PortList ports;
    MapRegistry registry;
    std::vector<std::string> portNames;
    std::function<void()> chooseInDialog;
    int commsRuns = 0;
    std::vector<std::string> opened;
};

// Each row starts a fresh rig with its own scan result and saved port, then checks list index,
// panel text, dialog runs and opener together.
TEST(LoadSequence, SavedPortDecidesTheOpener) {
    struct Case {
        const char* name;
        std::vector<std::string> portNames;
        bool udvDevice; // the registry lists COM7 as the USB device's port
        int savedPort;
        int expectedIndex;
        std::string expectedPanel; // empty: not changed
        int expectedCommsRuns;
        std::string expectedOpen;
    };
    // Indexes count from 0, so COM3 in {COM1, COM3} is 1. A saved port that is not found leaves
    // the index at the number of entries: 1 when only COM11 is listed, 0 for an empty list. In the
    // last row the scan also reports COM7, but the UDV entry replaces it: COM2 is 0 and the UDV
    // entry 1.
    const Case cases[] = {
        {"ordinary saved port",
         {"COM1", "COM3"},
         false,
         3,
         1,
         "COM3->(physical port)",
         0,
         "serial 3 0"},
        {"UDV saved port", {"COM1"}, true, 7, 1, "COM7->X (UDV port) on 1", 0, "udv 1"},
        {"COM1 is not COM11", {"COM11"}, false, 1, 1, "", 1, "serial 1 0"},
        {"no port at all", {}, false, 1, 0, "", 1, "serial 1 0"},
        {"ordinary port hidden by the UDV entry",
         {"COM7", "COM2"},
         true,
         7,
         1,
         "COM7->X (UDV port) on 1",
         0,
         "udv 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadRig rig;
        rig.portNames = c.portNames;
        if (c.udvDevice) {
            rig.registry.setString(RegRoot::LocalMachine, kUdvKey, "DriverDesc", "X");
            rig.registry.setString(RegRoot::LocalMachine, kUdvEnumKey, "PortName", "COM7");
            rig.registry.setString(RegRoot::LocalMachine, kUdvEnumKey, "UsePort", "1");
        }
        // The blank after "ComPort=" is deliberate input: the number has to be read in spite of
        // it.
        const StartOutcome outcome =
            rig.start("[COMSettings]\r\nComPort= " + std::to_string(c.savedPort) + "\r\n");
        EXPECT_EQ(rig.ports.iPortIndex, c.expectedIndex);
        EXPECT_EQ(rig.panel1(), c.expectedPanel);
        EXPECT_EQ(rig.commsRuns, c.expectedCommsRuns);
        EXPECT_EQ(outcome.dialogShown, c.expectedCommsRuns > 0);
        // Comparing the whole vector also proves that just one opener ran, and ran once, even in
        // the rows where the dialog step came first.
        EXPECT_EQ(rig.opened, std::vector<std::string>{c.expectedOpen});
        EXPECT_FALSE(rig.state().bLoading);
        EXPECT_TRUE(rig.window.controls().cmbCommand->isEnabled());
        EXPECT_EQ(rig.sim.rThreshold(), kStartReceiveThreshold);
    }
}

// Saved port 5 is not in the list, so the dialog step runs. The opener must be picked from the
// index as the dialog leaves it: COM1 is entry 0 and the UDV entry 1, hence "udv 1" and no serial
// record.
TEST(LoadSequence, PortChosenInTheDialogIsOpenedAgainWithItsOpener) {
    LoadRig rig;
    rig.portNames = {"COM1"};
    rig.registry.setString(RegRoot::LocalMachine, kUdvKey, "DriverDesc", "X");
    rig.registry.setString(RegRoot::LocalMachine, kUdvEnumKey, "PortName", "COM7");
    rig.registry.setString(RegRoot::LocalMachine, kUdvEnumKey, "UsePort", "1");
    // The operator picks the UDV entry; the dialog's own opening is not part of this record.
    rig.chooseInDialog = [&rig] {
        rig.ports.iPortIndex = 1;
        rig.ports.iPortNumber = 7;
    };
    rig.start("[COMSettings]\r\nComPort= 5\r\n");
    EXPECT_EQ(rig.commsRuns, 1);
    EXPECT_EQ(rig.opened, std::vector<std::string>{"udv 1"});
}

// Of 40 ports found, 33 fit and 7 are dropped, the saved COM40 among them. The failed search
// leaves the index at 33, one past the last entry (32), and the opener must be chosen without
// reading there; port 40 is still opened the ordinary way.
TEST(LoadSequence, FullPortListNeverIndexesPastItsEnd) {
    LoadRig rig;
    rig.portNames = comNames(1, 40);
    const StartOutcome outcome = rig.start("[COMSettings]\r\nComPort= 40\r\n");
    EXPECT_EQ(outcome.portsListed, static_cast<int>(kPortListSize));
    EXPECT_EQ(outcome.portsDropped, 7);
    EXPECT_FALSE(outcome.savedPortFound);
    EXPECT_EQ(rig.ports.iPortIndex, static_cast<int>(kPortListSize));
    EXPECT_EQ(rig.commsRuns, 1);
    EXPECT_EQ(rig.opened, std::vector<std::string>{"serial 40 0"});
    // The word about the ports left out is the pane's last line after the opening.
    EXPECT_EQ(rig.window.terminal().text(), DroppedPortsLine(7));
    // The check above compares with the function itself, so this one pins the actual wording and
    // numbers.
    EXPECT_EQ(DroppedPortsLine(7),
              "*** 7 ports were found but not listed: the port list holds 33 entries ***\r\n");
}

TEST(LoadSequence, IndexLeftOutsideTheListByTheDialogOpensTheOrdinaryWay) {
    // One value below the list, the first one past its 33 entries, and the largest a 16-bit index
    // can hold. The default port 1 is not in {COM2}, so the hook that sets the index does run.
    for (const std::int16_t index : {std::int16_t{-1}, std::int16_t{33}, std::int16_t{32767}}) {
        LoadRig rig;
        rig.portNames = {"COM2"};
        rig.chooseInDialog = [&rig, index] { rig.ports.iPortIndex = index; };
        rig.start("");
        EXPECT_EQ(rig.opened, std::vector<std::string>{"serial 1 0"}) << index;
    }
}

// COM1 has to be in the scan here: the default port is 1, and without it the dialog step would be
// asked for.
TEST(LoadSequence, FirstRunUsesTheDefaults) {
    LoadRig rig;
    rig.portNames = {"COM1"};
    const StartOutcome outcome = rig.start(""); // no settings file
    EXPECT_TRUE(outcome.savedPortFound);
    EXPECT_EQ(rig.sim.commPort(), 1);
    EXPECT_EQ(rig.sim.settings(), "9600,e,7,1");
    EXPECT_EQ(rig.state().HeaderMode, 0);
    EXPECT_EQ(rig.state().ViewMode, 0);
    EXPECT_EQ(rig.state().ClearMode, 1);
    EXPECT_TRUE(rig.window.controls().chkClearEach->isChecked());
    EXPECT_EQ(rig.window.controls().chkClearEach->toolTip().toStdString(),
              "Clear data display after each command sent");
    EXPECT_TRUE(rig.window.commandEntries().empty());
    EXPECT_EQ(rig.window.windowTitle().toStdString(), "Kestrova Tester");
    EXPECT_FALSE(rig.state().bUnsavedEdits);
    // The default command set's path is kept even though the file is not there.
    EXPECT_NE(rig.state().LastFileOpened.find("Kestrova Cmd Set.txt"), std::string::npos);
    EXPECT_EQ(rig.opened, std::vector<std::string>{"serial 1 0"});
}

TEST(LoadSequence, LoadsTheLastCommandSetAndShowsTheModes) {
    LoadRig rig;
    rig.portNames = {"COM2"};
    const std::string commands = rig.folder.path("cmds.txt");
    // A comment first: the catalogue sets the framing of the entry the load selects.
    writeFile(commands, "; mine\r\n44\r\n");
    rig.start("[COMSettings]\r\nComPort= 2\r\nSettings=19200,n,8,1\r\n"
              "[MenuSettings]\r\nHeaderMode= 1\r\nViewMode= 2\r\nClearMode= 0\r\n"
              "[FileSettings]\r\nLastFileOpened=" +
              commands + "\r\n");
    EXPECT_EQ(rig.window.commandEntries(), (std::vector<std::string>{"; mine", "44"}));
    EXPECT_EQ(rig.state().HeaderMode, 1);
    EXPECT_EQ(rig.state().ViewMode, 2);
    EXPECT_EQ(rig.state().ClearMode, 0);
    EXPECT_FALSE(rig.window.controls().chkClearEach->isChecked());
    EXPECT_EQ(rig.window.toolbarButton("KEY_HDR")->text().toStdString(), "SI/SO");
    EXPECT_EQ(rig.sim.settings(), "19200,n,8,1");
    // Filling the command list from the file must not count as an edit by the operator.
    EXPECT_FALSE(rig.state().bUnsavedEdits);
    // The caption of step 16 gives way to the loaded file's.
    EXPECT_EQ(rig.window.windowTitle().toStdString(), "Kestrova Tester (Loaded: " + commands + ")");
}

// The real Comms command over the window: the interface dialog comes up listing what the
// scan found; Cancel leaves the component on the saved port rather than on port 0.
TEST(LoadSequence, NoSettingsAndNoCom1OpensTheInterfaceDialog) {
    LoadRig rig;
    rig.portNames = {"COM2"};
    TrackedKeyState keys;
    const std::unique_ptr<DeviceNamespace> devices = makeSystemDeviceNamespace();
    PortOpenContext open{rig.window.link(), rig.ports, rig.window, keys, *devices};
    InterfaceEnvironment environment{open, rig.registry, nullptr, nullptr, nullptr};
    CommsCommand comms(environment, &rig.window);
    std::vector<std::string> listed;
    // The test is still inside start() while the dialog is up, so the dialog can only be worked
    // from this pump hook. It returns early until the dialog exists and is visible, reads the list
    // after Form_Activate, then cancels.
    rig.pump.onEvents = [&] {
        frmInterface* dialog = comms.dialog();
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        dialog->Form_Activate();
        QComboBox* list = dialog->controls().lstComPort;
        for (int i = 0; i < list->count(); ++i) {
            listed.push_back(list->itemText(i).toStdString());
        }
        dialog->CancelButton_Click();
    };
    rig.chooseInDialog = [&comms] { comms.mnuComms_Click(); };
    const StartOutcome outcome = rig.start("");
    EXPECT_TRUE(outcome.dialogShown);
    // A single entry also shows that the hook got past its visibility check only once; a second
    // pass would have added the name again.
    EXPECT_EQ(listed, std::vector<std::string>{"COM2->(physical port)"});
    EXPECT_EQ(comms.lastOpener(), CommsCommand::Opener::Serial);
    EXPECT_EQ(rig.sim.commPort(), 1);
    EXPECT_EQ(rig.opened, std::vector<std::string>{"serial 1 0"});
}

} // namespace
} // namespace kestrova
