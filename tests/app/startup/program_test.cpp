/*
 * Runs the whole start-up program against settings files in temporary folders and checks what ends
 * up on screen, in the device and on disk. A test writes its INI first, because the rig takes the
 * file name when it is built, and start() then picks and opens the port from it. The rig's prompts
 * answer the program's questions, and its pump supplies the simulated device and a clock that
 * moves only on sleeps. Closing the window is what writes the settings back, so the shutdown tests
 * compare the file before and after close().
 */
#include "app/startup/program_options.h"
#include "app/startup/startup_program.h"
#include "startup_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using startuptest::ProgramRig;
using startuptest::readFile;
using startuptest::ScriptedPrompts;
using startuptest::TempFolder;
using startuptest::VirtualPump;
using startuptest::writeFile;

TEST(StartupProgram, DemoSettingsOpenTheSimulatorAndTestTheDevice) {
    TempFolder folder;
    // Neither config nor config/sub exists yet, since TempFolder makes only the base folder.
    // Reading the file back below therefore also shows that the folders on the way were created.
    const std::string ini = folder.path("config/sub/kestrova-tester-demo.INI");
    ASSERT_TRUE(EnsureDemoSettings(ini));
    const std::string made = readFile(ini);
    const std::string commandSet = folder.path("config/sub/Kestrova Demo Cmd Set.txt");
    // The settings text embeds the full path of the command set, which lies in the same folder as
    // the INI, so the expected text has to be built from that path.
    EXPECT_EQ(made, DemoSettingsText(commandSet));

    ProgramRig rig(ini);
    const StartOutcome outcome = rig.program.start();
    EXPECT_TRUE(outcome.savedPortFound);
    EXPECT_FALSE(outcome.dialogShown);
    EXPECT_EQ(outcome.opener, StartOpener::Serial);
    EXPECT_EQ(rig.program.comm().commPort(), kDemoPortNumber);
    EXPECT_TRUE(rig.program.comm().portOpen());
    EXPECT_EQ(rig.program.comm().rThreshold(), 1);
    EXPECT_EQ(rig.window().controls().panels[0]->text().toStdString(), "COM40->(physical port)");
    EXPECT_NE(rig.pane().find("*** The device responded successfully ***"), std::string::npos)
        << rig.pane();
    // The device really was asked: 72 and 44 reached it.
    const auto& frames = rig.program.simulator().model().receivedFrames();
    // An assertion that ends the test, because back() on an empty list would be undefined. The 44
    // frame is looked for in the last place, so nothing may be sent after it.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_NE(frames.back().find("44"), std::string::npos);

    // The demonstration command set is open, its first line selected, ready to pick from.
    EXPECT_EQ(rig.state().LastFileOpened, commandSet);
    // The count is taken from DemoCommandSet() itself, so the test keeps holding when demo
    // commands are added or removed.
    EXPECT_EQ(rig.window().controls().cmbCommand->count(),
              static_cast<int>(DemoCommandSet().size()));
    EXPECT_EQ(rig.window().controls().cmbCommand->currentIndex(), 0);

    // A second demo start keeps the file as the last run left it.
    writeFile(ini, made + "[MenuSettings]\r\nHeaderMode= 1\r\n");
    // The call also returns true when the file is already there. Had it written the demo text
    // again, the HeaderMode line appended above would be gone.
    ASSERT_TRUE(EnsureDemoSettings(ini));
    EXPECT_NE(readFile(ini).find("HeaderMode= 1"), std::string::npos);
}

TEST(StartupProgram, PortMapNumbersFollowTheSettingsFile) {
    TempFolder folder;
    const std::string ini = folder.path("map.INI");
    // Two usable routes and one key that is not a COM number. The key bad must be left out without
    // costing its neighbours, and the right-hand sides come through unchanged.
    writeFile(ini, "[PortMap]\r\nCOM40=simulator\r\nCOM41=/dev/null-device\r\nbad=x\r\n");
    const PortMap map = ReadPortMap(ini);
    // The extra parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    EXPECT_EQ(map, (PortMap{{40, "simulator"}, {41, "/dev/null-device"}}));
    EXPECT_TRUE(ReadPortMap(folder.path("missing.INI")).empty());
}

TEST(StartupProgram, SavedUdvPortIsOpenedByTheUdvOpener) {
    TempFolder folder;
    const std::string ini = folder.path("udv.INI");
    writeFile(ini, "[PortMap]\r\nCOM7=simulator\r\n[COMSettings]\r\nComPort= 7\r\n");
    // The driver's keys come from the registry export beside the settings file.
    writeFile(folder.path("udv.reg"),
              "REGEDIT4\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Class\\Dra-Vex\\0000]\r\n"
              "\"DriverDesc\"=\"X\"\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Enum\\Root\\Dra-Vex\\0000]\r\n"
              "\"PortName\"=\"COM7\"\r\n\"UsePort\"=\"1\"\r\n");
    // Both files must be in place by now: the saved port 7 matches the PortName COM7 in the
    // export, and that match is what turns the opener from Serial to Udv.
    ProgramRig rig(ini);
    const StartOutcome outcome = rig.program.start();
    EXPECT_EQ(outcome.opener, StartOpener::Udv);
    // The list text joins three values from the export: PortName COM7, DriverDesc X and UsePort 1.
    EXPECT_EQ(
        rig.program.ports().sPortList[static_cast<std::size_t>(rig.program.ports().iPortIndex)],
        "COM7->X (UDV port) on 1");
    EXPECT_TRUE(rig.state().bUdvMode); // the UDV opener's first act
}

// Shutdown writes the settings and then the placement, in the order of the keys; a second
// run on the same file comes up as the first one ended.
TEST(StartupProgram, ShutdownWritesTheKeysInOrderAndTheNextRunRestoresThem) {
    TempFolder folder;
    const std::string ini = folder.path("round.INI");
    const std::string commands = folder.path("cmds.txt");
    writeFile(commands, "; mine\r\n72\r\n"); // a comment first leaves the framing alone
    writeFile(ini, "[PortMap]\r\nCOM40=simulator\r\n[COMSettings]\r\nComPort= 40\r\n");
    // The four measurements all differ, so two swapped fields would show up in the file or after
    // the restore.
    const Placement placed{600, 300, 10500, 6000, 0};
    // Declared outside the block because the second run is compared with it after the first rig
    // has been destroyed.
    FontSpec font;
    {
        ProgramRig rig(ini);
        rig.program.start();
        rig.program.comm().setSettings("19200,n,8,1");
        rig.state().HeaderMode = 1;
        rig.state().ViewMode = 2;
        rig.window().controls().chkClearEach->setChecked(false);
        rig.state().LastFileOpened = commands;
        font = rig.window().terminalFont();
        // A half size shows that the fraction survives both writing and reading; a whole number
        // would hide rounding.
        font.size = 11.5;
        font.bold = true;
        font.underline = true;
        rig.window().setTerminalFont(font);
        rig.window().applyPlacement(placed);
        EXPECT_TRUE(rig.window().close());
        // No unsaved edits were flagged, so closing asks nothing. A failed settings write would
        // also have left a message here.
        EXPECT_TRUE(rig.prompts.asked.empty());
        EXPECT_FALSE(rig.program.comm().portOpen());
    }
    const std::string text = readFile(ini);
    // rfind with position 0 can match only at the very start, so this is a "begins with" test.
    EXPECT_EQ(text.rfind("[PortMap]\r\nCOM40=simulator\r\n", 0), 0u) << text; // never written
    const char* const order[] = {
        "ComPort= 40",
        "Settings=19200,n,8,1",
        "[MenuSettings]",
        "HeaderMode= 1",
        "ViewMode= 2",
        "ClearMode= 0",
        "[FileSettings]",
        "LastFileOpened=",
        "[FontSettings]",
        "TermBold=True",
        "TermItalic=False",
        "TermName=",
        "TermSize=11.5",
        "TermStrikethru=False",
        "TermUnderline=True",
        "[WindowSettings]",
        "Settings= 600, 300, 10500, 6000",
        "WindowState= 0",
    };
    // Each search starts where the previous key was found, so a key that exists only earlier in
    // the file counts as missing. If [FontSettings] stood before [FileSettings], for example, the
    // search for it would begin too late and return npos.
    std::size_t at = 0;
    for (const char* key : order) {
        const std::size_t found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " after " << at << " in\n" << text;
        at = found;
    }

    ProgramRig again(ini);
    again.program.start();
    EXPECT_EQ(again.program.comm().commPort(), 40);
    EXPECT_EQ(again.program.comm().settings(), "19200,n,8,1");
    EXPECT_EQ(again.state().HeaderMode, 1);
    EXPECT_EQ(again.state().ViewMode, 2);
    EXPECT_EQ(again.state().ClearMode, 0);
    EXPECT_FALSE(again.window().controls().chkClearEach->isChecked());
    EXPECT_EQ(again.state().LastFileOpened, commands);
    // The comment line is an entry like the others, and the line end after 72 adds no empty third
    // entry.
    EXPECT_EQ(again.window().commandEntries(), (std::vector<std::string>{"; mine", "72"}));
    const FontSpec restored = again.window().terminalFont();
    EXPECT_EQ(restored.name, font.name);
    EXPECT_DOUBLE_EQ(restored.size, 11.5);
    EXPECT_TRUE(restored.bold);
    EXPECT_TRUE(restored.underline);
    const Placement now = again.window().currentPlacement();
    EXPECT_EQ(now.top, placed.top);
    EXPECT_EQ(now.left, placed.left);
    EXPECT_EQ(now.width, placed.width);
    EXPECT_EQ(now.height, placed.height);
}

TEST(StartupProgram, ExitPromptDecidesWhetherTheProgramEndsAndSaves) {
    struct Case {
        const char* name;
        PromptAnswer answer;
        // For Yes, nullopt means the operator cancelled the save dialog; for the other answers it
        // means no dialog may appear.
        std::optional<std::string> saveAs; // only asked after Yes
        bool closes;
    };
    const Case cases[] = {
        {"Cancel", PromptAnswer::Cancel, std::nullopt, false},
        {"No", PromptAnswer::No, std::nullopt, true},
        {"Yes, then Save As cancelled", PromptAnswer::Yes, std::nullopt, false},
        {"Yes, then saved", PromptAnswer::Yes, std::string("saved.txt"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string ini = folder.path("exit.INI");
        const std::string before =
            "[PortMap]\r\nCOM40=simulator\r\n[COMSettings]\r\nComPort= 40\r\n";
        writeFile(ini, before);
        ProgramRig rig(ini);
        rig.program.start();
        rig.window().appendEntry("44");
        rig.state().bUnsavedEdits = true;
        rig.prompts.answers.push_back(c.answer);
        // Cancel and No leave the queue empty on purpose: ScriptedPrompts then fails the test if a
        // save dialog is opened after all.
        if (c.answer == PromptAnswer::Yes) {
            rig.prompts.saveAnswers.push_back(
                c.saveAs ? std::optional<std::string>(folder.path(*c.saveAs)) : std::nullopt);
        }
        EXPECT_EQ(rig.window().close(), c.closes);
        // Only message boxes are recorded in asked, so the count stays at one even when the save
        // dialog follows a Yes.
        ASSERT_EQ(rig.prompts.asked.size(), 1u);
        EXPECT_EQ(rig.prompts.asked[0],
                  "User entered commands changed but not saved. Do you wish to save now?");
        // Settings are written exactly when the program ends.
        EXPECT_EQ(readFile(ini) != before, c.closes);
        // A refused close must leave the session usable, so the port stays open in exactly the
        // cases where the window does.
        EXPECT_EQ(rig.program.comm().portOpen(), !c.closes);
        if (c.saveAs) {
            EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder.path(*c.saveAs))));
        }
    }
}

TEST(StartupProgram, PaneDumpFollowsThePane) {
    TempFolder folder;
    const std::string ini = folder.path("dump.INI");
    const std::string dump = folder.path("pane.txt");
    writeFile(ini, DemoSettingsText());
    ProgramRig rig(ini);
    rig.program.start();
    rig.program.startPaneDump(dump);
    EXPECT_EQ(readFile(dump), rig.pane()); // at once, before any change
    // The literal is split because a hex escape runs on through every hex digit: in "\xffbytes"
    // the b would become part of the number. The two bytes check that the dump copies control and
    // non-ASCII characters as the pane holds them.
    rig.window().terminal().append(std::string("\x02\xff") + "bytes\r\n");
    // This waits in real time with Qt's event loop running; the rig's virtual clock does not move
    // here.
    QTest::qWait(500);
    EXPECT_EQ(readFile(dump), rig.pane());
}

} // namespace
} // namespace kestrova
