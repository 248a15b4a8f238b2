// The window itself: controls and menus, layout on resize, status refresh and the small
// handlers.
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace kestrova::testing {
namespace {

using WindowLayout = WindowTest;

// One table row per button: each is fetched by its key and compared in caption, tip and menu size.
// A missing button ends the test at ASSERT_NE, because the lines after it dereference the pointer.
TEST_F(WindowLayout, ToolbarAndMenusAreAddressedByTheirKeys) {
    struct Button {
        const char* key;
        const char* caption;
        const char* tip;
        int items;
    } buttons[] = {
        {"KEY_FILE_NEW", "New", "Clear current command set", 0},
        {"KEY_FILE_OPEN", "Open", "Open a command set file", 0},
        {"KEY_FILE_SAVE_AS", "Save As", "Save current command set as a file", 0},
        {"KEY_HDR", "Cmd Type", "Select header/trailer characters", 3},
        {"KEY_DISP", "Display", "Select data display type", 3},
        {"KEY_INS", "<FS>", "Insert a control character in hex", 4},
        {"KEY_EXIT", "Exit", "Exit the program", 0},
    };
    for (const Button& b : buttons) {
        QToolButton* button = window().toolbarButton(b.key);
        ASSERT_NE(button, nullptr) << b.key;
        EXPECT_EQ(button->text().toStdString(), b.caption);
        EXPECT_EQ(button->toolTip().toStdString(), b.tip);
        // A button without a menu counts as 0 items, so the rows with 0 need no menu object to
        // exist.
        EXPECT_EQ(button->menu() ? button->menu()->actions().size() : 0, b.items) << b.key;
    }
    EXPECT_EQ(window().toolbarMenuItem("KEY_HDR_RAW")->text().toStdString(), "(none)");
    EXPECT_EQ(window().menuItem("mnuOpen")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(window().menuItem("mnuFileSave0")->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(window().menuItem("mnuResetWindow")->text().toStdString(),
              "&Reset window to 800x600");
    const MainControls& c = window().controls();
    EXPECT_EQ(c.Label1->text().toStdString(),
              " Enter command here (Use \\Xnn to enter hex values)");
    EXPECT_EQ(c.btnSendNext->toolTip().toStdString(),
              "Send the current command then go to the next one");
    EXPECT_EQ(c.panels[2]->text().toStdString(), "NUM");
    EXPECT_EQ(c.panels[3]->text().toStdString(), "CAPS");
    EXPECT_EQ(c.panels[4]->text().toStdString(), "INS");
    EXPECT_EQ(window().statusBar()->toolTip().toStdString(),
              "Double-click leftmost panel to change com port");
}

// Expected places are given in twips and converted with the window's own scale, so the checks
// don't depend on one screen resolution.
TEST_F(WindowLayout, ControlsSitAtTheirDesignTwips) {
    const TwipsScale s = window().scale();
    const MainControls& c = window().controls();
    EXPECT_EQ(c.btnSendNext->geometry(),
              QRect(s.toPixels(1440), s.toPixels(840), s.toPixels(1935), s.toPixels(255)));
    EXPECT_EQ(c.cmbCommand->y(), s.toPixels(1420));
    EXPECT_EQ(window().terminal().widget()->y(), s.toPixels(2670));
    EXPECT_EQ(c.Toolbar1->height(), s.toPixels(kToolbarHeight));
}

TEST_F(WindowLayout, ResizeClampsAndLaysOut) {
    window().show();
    const TwipsScale s = window().scale();
    // Measures the window afresh on each call, in twips, so it can be used after every resize
    // below.
    const auto outer = [&] {
        return std::array<int, 2>{s.toTwips(window().width()), s.toTwips(window().height())};
    };
    // Checks the layout for a window of w by h twips. The pane is 150 narrower and 4000 shorter,
    // so 12000 by 8000 gives a pane of 11850 by 4000. The tolerance of 15 twips, one pixel at 96
    // dpi, absorbs the loss in converting between twips and whole pixels.
    const auto expectLayoutFor = [&](int w, int h) {
        QWidget* term = window().terminal().widget();
        EXPECT_NEAR(s.toTwips(term->width()), w - 150, 15);
        EXPECT_NEAR(s.toTwips(term->height()), h - 4000, 15);
        EXPECT_EQ(window().controls().cmbCommand->width(), term->width());
        const QWidget* chk = window().controls().chkClearEach;
        // The check box keeps its right edge 150 twips inside the window's, whatever its own width
        // is.
        EXPECT_NEAR(s.toTwips(chk->x()), w - s.toTwips(chk->width()) - 150, 15);
        const QWidget* line = window().controls().lblLineNumber;
        // The label's right edge lines up with the pane's width; this is compared in pixels, hence
        // the tolerance of 1.
        EXPECT_NEAR(line->x() + line->width(), term->width(), 1);
    };

    window().resize(s.toPixels(12000), s.toPixels(8000));
    QApplication::processEvents();
    expectLayoutFor(12000, 8000);

    window().resize(s.toPixels(3000), s.toPixels(2000)); // below the minimum: snaps back
    QApplication::processEvents();
    EXPECT_NEAR(outer()[0], kMinWindowWidth, 15);
    EXPECT_NEAR(outer()[1], kMinWindowHeight, 15);
    expectLayoutFor(kMinWindowWidth, kMinWindowHeight);

    window().resize(s.toPixels(11000), s.toPixels(7000));
    QApplication::processEvents();
    // The size at 11000 by 7000 is kept as the reference for the maximized window.
    const QSize normalTerm = window().terminal().widget()->size();
    window().showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(window().terminal().widget()->size(), normalTerm); // maximized keeps the layout

    // Called while the window is still maximized, so the reset has to leave that state as well as
    // set the size.
    window().mnuResetWindow_Click();
    QApplication::processEvents();
    EXPECT_FALSE(window().isMaximized());
    EXPECT_NEAR(outer()[0], kResetWindowWidth, 15);
    EXPECT_NEAR(outer()[1], kResetWindowHeight, 15);
    expectLayoutFor(kResetWindowWidth, kResetWindowHeight);
}

TEST_F(WindowLayout, CommandLineStatusFollowsTheList) {
    fillList({"44", "; comment", "72"});
    const MainControls& c = window().controls();
    window().UpdateCommandLineStatus();
    EXPECT_EQ(label(c.lblLineNumber), "");
    EXPECT_FALSE(c.btnSend->isHidden());
    EXPECT_FALSE(c.btnSendNext->isHidden()); // nothing selected, list not empty

    window().selectEntry(2);
    EXPECT_EQ(label(c.lblLineNumber), "line 3");
    // Entry 2 is the last of three, so there is no next one to go to.
    EXPECT_TRUE(c.btnSendNext->isHidden());

    window().selectEntry(1);
    // A comment entry can't be sent. Both buttons go, even though another entry follows it.
    EXPECT_TRUE(c.btnSend->isHidden());
    EXPECT_TRUE(c.btnSendNext->isHidden());

    // Going back to a plain entry shows that the hidden buttons return.
    window().selectEntry(0);
    EXPECT_EQ(label(c.lblLineNumber), "line 1");
    EXPECT_FALSE(c.btnSend->isHidden());
    EXPECT_FALSE(c.btnSendNext->isHidden());
}

TEST_F(WindowLayout, ClearDisplayAndClearEachBox) {
    showActive();
    window().terminal().append("Sent  --> <STX>44<ETX><ETX>\r\n");
    // The literal is split after \x02 because a hex escape takes every hex digit that follows; in
    // one piece, the two 4s would become part of the escape.
    state().sResponse = "\x02"
                        "44\x03\x03";
    // One click empties both the pane and the stored response, then puts the focus in the command
    // box. The focus check is why the window was made active first.
    window().btnClearSend_Click();
    EXPECT_EQ(window().terminal().text(), "");
    EXPECT_EQ(state().sResponse, "");
    EXPECT_TRUE(box()->hasFocus());

    QCheckBox* chk = window().controls().chkClearEach;
    // The starting mode is read, not assumed: two clicks must lead back to it and to its tip.
    const std::uint8_t first = state().ClearMode;
    const QString firstTip = chk->toolTip();
    chk->click();
    EXPECT_NE(state().ClearMode, first);
    chk->click();
    EXPECT_EQ(state().ClearMode, first);
    EXPECT_EQ(chk->toolTip(), firstTip);
    // Sets a known state, unlike a click. If the box is already checked Qt signals no toggle, so
    // mode and tip must already agree with it.
    chk->setChecked(true);
    EXPECT_EQ(state().ClearMode, 1);
    EXPECT_EQ(chk->toolTip().toStdString(), "Clear data display after each command sent");
    chk->setChecked(false);
    EXPECT_EQ(state().ClearMode, 0);
    EXPECT_EQ(chk->toolTip().toStdString(), "Don't clear data display after each command is sent");
}

TEST_F(WindowLayout, FontDialogCancelKeepsTheFontAndOkAppliesAllSix) {
    const FontSpec before = window().terminalFont();
    // An empty optional stands for Cancel. Each dialog takes one answer from the queue.
    prompts_.fontAnswers.push_back(std::nullopt);
    window().mnuFont_Click();
    ASSERT_EQ(prompts_.fontRequests.size(), 1u);
    EXPECT_EQ(prompts_.fontRequests[0].name, before.name); // preset with the pane's font
    EXPECT_EQ(window().terminalFont().name, before.name);
    EXPECT_EQ(window().terminalFont().size, before.size);

    // Keeps the font's name and changes the size and all four style flags, so each of these has to
    // reach the pane.
    FontSpec chosen{before.name, 14.0, true, true, true, true};
    prompts_.fontAnswers.push_back(chosen);
    window().mnuFont_Click();
    const FontSpec after = window().terminalFont();
    EXPECT_DOUBLE_EQ(after.size, 14.0);
    EXPECT_TRUE(after.bold && after.italic && after.strikethru && after.underline);
    // The command box keeps its own font.
    EXPECT_NE(box()->font().pointSizeF(), 14.0);
}

TEST_F(WindowLayout, TimerTickSetsTheFlagAndLockKeysToggleTheirPanels) {
    // Cleared first, so a true value afterwards can only come from a later tick. The wait runs in
    // real time, up to 3000 ms for a 1000 ms timer.
    state().bTimerTick = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return state().bTimerTick; }, 3000));
    EXPECT_EQ(window().timer1().interval(), 1000);

    window().show();
    // The keys below go to the native window handle, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    // Caps Lock may start on or off, so the test compares with the state before the key and not
    // with a fixed value.
    const bool caps = window().lockKeys().capsLock;
    QTest::keyClick(window().windowHandle(), Qt::Key_CapsLock);
    EXPECT_NE(window().lockKeys().capsLock, caps);
    EXPECT_EQ(window().controls().panels[3]->isEnabled(), window().lockKeys().capsLock);
    // Two presses of Insert cancel out, which brings back the starting state.
    const bool ins = window().lockKeys().insert;
    QTest::keyClick(window().windowHandle(), Qt::Key_Insert);
    QTest::keyClick(window().windowHandle(), Qt::Key_Insert);
    EXPECT_EQ(window().lockKeys().insert, ins);

    // Alt, O and Enter are followed for the UDV opener, held and released.
    QTest::keyPress(window().windowHandle(), Qt::Key_O);
    EXPECT_TRUE(window().trackedKeys().query(Key::O));
    QTest::keyRelease(window().windowHandle(), Qt::Key_O);
    EXPECT_FALSE(window().trackedKeys().query(Key::O));
    // Enter was not pressed here, so it must not be reported as held.
    EXPECT_FALSE(window().trackedKeys().query(Key::Enter));

    window().setTimer1Enabled(false);
    EXPECT_FALSE(window().timer1().isActive());
    window().setTimer1Enabled(true);
    EXPECT_TRUE(window().timer1().isActive());
}

TEST_F(WindowLayout, ExitWithoutEditsClosesWithoutAsking) {
    window().show();
    // With no unsaved edits, exit has nothing to ask: the window closes and no prompt is recorded.
    state().bUnsavedEdits = false;
    window().mnuExit_Click();
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(prompts_.messages.empty());
}

} // namespace
} // namespace kestrova::testing
