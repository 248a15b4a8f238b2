// The settings file through the window: font, placement and modes written at shutdown and
// read back by the next window.
#include "window_fixture.h"

#include "state/profile_file.h"

#include <QTemporaryDir>

namespace kestrova::testing {
namespace {

using WindowSettings = WindowTest;

// Carries settings from one window to another through profile text, on disk or in memory. Loading
// works in two ways: LoadSettings puts modes, font and last file into the window itself but hands
// back the port values, while LoadWindowPlacement just returns a placement, which applyPlacement
// must then put in force. Events are processed after showing or moving a window, so that its
// geometry has settled before it is read.
TEST_F(WindowSettings, RoundTripThroughTheWindow) {
    QTemporaryDir dir;
    const std::string ini = dir.filePath(QStringLiteral("kestrova-tester.INI")).toStdString();
    window().show();
    // The order is top, left, width, height, state, the same as in the written string. All four
    // measures divide by 15, giving 29, 4, 740 and 470 pixels, so nothing is lost in rounding.
    window().applyPlacement(Placement{435, 60, 11100, 7050, 0});
    QApplication::processEvents();
    state().HeaderMode = 1;
    state().ViewMode = 2;
    state().ClearMode = 0;
    state().LastFileOpened = "/data/sets/Kestrova Cmd Set.txt";
    // A half-point size shows that the fraction survives, and alternating flags would expose two
    // neighbours being swapped.
    window().setTerminalFont(
        FontSpec{window().terminalFont().name, 11.5, true, false, true, false});
    device_.setCommPort(3);
    device_.setSettings("19200,n,8,1");
    window().setIniFileName(ini);
    state().bUnsavedEdits = false;
    window().close(); // the shutdown writes the file
    ASSERT_FALSE(window().isVisible());

    const ProfileText profile = ProfileFile(ini).read();
    EXPECT_EQ(profile.get("COMSettings", "ComPort"), "3");
    EXPECT_EQ(profile.get("COMSettings", "Settings"), "19200,n,8,1");
    EXPECT_EQ(profile.get("FontSettings", "TermSize"), "11.5");
    EXPECT_EQ(profile.get("FontSettings", "TermBold"), "True");
    const auto placement = profile.get("WindowSettings", "Settings");
    EXPECT_EQ(placement, "435, 60, 11100, 7050"); // exact in whole pixels at 96 dpi

    // A fresh window (as the next run) takes everything back.
    SimSerialComponent device;
    // It has its own device, so port 3 can come only from the profile, not from the device set up
    // above.
    frmMain next(device, prompts_, pump_);
    const LoadedSettings loaded = next.LoadSettings(profile);
    EXPECT_EQ(loaded.comPort, 3);
    EXPECT_EQ(loaded.settings, "19200,n,8,1");
    EXPECT_EQ(next.state().HeaderMode, 1);
    EXPECT_EQ(next.state().ViewMode, 2);
    EXPECT_EQ(next.state().ClearMode, 0);
    EXPECT_EQ(next.state().LastFileOpened, "/data/sets/Kestrova Cmd Set.txt");
    const FontSpec font = next.terminalFont();
    EXPECT_DOUBLE_EQ(font.size, 11.5);
    EXPECT_TRUE(font.bold && font.strikethru);
    EXPECT_FALSE(font.italic || font.underline);

    const Placement restored = next.LoadWindowPlacement(profile);
    next.applyPlacement(restored);
    next.show();
    QApplication::processEvents();
    const Placement now = next.currentPlacement();
    // 15 twips is one pixel at 96 dpi, the slack allowed for the trip through whole pixels.
    EXPECT_NEAR(now.width, 11100, 15);
    EXPECT_NEAR(now.height, 7050, 15);
    EXPECT_NEAR(now.left, 60, 15);
    EXPECT_NEAR(now.top, 435, 15);
    // Hidden, not closed, since closing runs the shutdown that writes settings.
    next.hide();
}

TEST_F(WindowSettings, MissingFontKeysKeepThePanesFontAndAnOutOfRangeModeTakesItsDefault) {
    const FontSpec before = window().terminalFont();
    // Set to something other than the default, so the 0 expected below proves an assignment and
    // not a value left alone.
    state().ViewMode = 1;
    // The space after the equals sign and the lower-case "true" must both be accepted, although
    // the window itself writes "True".
    const ProfileText profile(std::string("[MenuSettings]\r\nHeaderMode= 2\r\nViewMode= 300\r\n"
                                          "[FontSettings]\r\nTermBold=true\r\n"));
    const LoadedSettings loaded = window().LoadSettings(profile);
    EXPECT_EQ(state().HeaderMode, 2);
    EXPECT_EQ(state().ViewMode, 0);            // 300 does not fit: the default, and
    EXPECT_TRUE(window().terminalFont().bold); // the later keys are still read
    EXPECT_EQ(window().terminalFont().name, before.name);
    // Only the rejected value is reported; absent keys, such as ClearMode and the font name, are
    // not. The size is asserted before element 0 is read.
    ASSERT_EQ(loaded.ignored.size(), 1u);
    EXPECT_EQ(loaded.ignored[0].key, "ViewMode");
    EXPECT_EQ(loaded.ignored[0].value, "300");
}

TEST_F(WindowSettings, MaximizedStateIsWrittenAndRestored) {
    window().show();
    window().showMaximized();
    QApplication::processEvents();
    // Filled in memory; this test needs no settings file.
    ProfileText profile;
    window().SaveWindowPlacement(profile);
    EXPECT_EQ(profile.get("WindowSettings", "WindowState"), "2");
    window().hide();

    SimSerialComponent device;
    frmMain next(device, prompts_, pump_);
    // Applied before the window is first shown, so the maximized state has to survive until
    // show().
    next.applyPlacement(next.LoadWindowPlacement(profile));
    next.show();
    QApplication::processEvents();
    EXPECT_TRUE(next.isMaximized());
    next.hide();
}

} // namespace
} // namespace kestrova::testing
