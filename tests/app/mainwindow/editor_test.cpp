// The command box: typing with look-ahead, help lines, Enter, edit tracking, focus.
#include "window_fixture.h"

#include <QLabel>

namespace kestrova::testing {
namespace {

// Each test starts with the window active and the command box focused, since key events and focus
// handling depend on both. The events are processed here so that the focus change is over before
// the first key.
class Editor : public WindowTest {
protected:
    Editor() {
        showActive();
        box()->setFocus();
        QApplication::processEvents();
    }
    void type(const char* keys) { QTest::keyClicks(box(), QString::fromLatin1(keys)); }
    std::string selected() const {
        return window_->commandEdit()->selectedText().toLatin1().toStdString();
    }
};

TEST_F(Editor, TypingCompletesFromTheFileAndTypingOnReplacesTheSuggestion) {
    // The doubled backslash puts the literal characters \x1C in the entry, not a control byte.
    fillList({"30\\x1C4000", "44", "Z8Ready"});
    type("3");
    EXPECT_EQ(window().commandText(), "30\\x1C4000");
    // Only the completed tail is selected, which is why the next key overwrites it and leaves the
    // typed "3" in place.
    EXPECT_EQ(selected(), "0\\x1C4000");
    // The help follows the whole text with its suggestion: code 30 here, though only "3" was
    // typed.
    EXPECT_EQ(label(window().controls().lblCmdDesc), "PIN Entry Request command");

    type("1");
    EXPECT_EQ(window().commandText(), "31"); // the suggestion was replaced, nothing matches
    EXPECT_EQ(label(window().controls().lblCmdDesc), "PIN Offset Request command");

    QTest::keyClick(box(), Qt::Key_A, Qt::ControlModifier);
    type("z");
    // Matching ignores case: "z" finds "Z8Ready", and only the rest of the text comes from the
    // entry.
    EXPECT_EQ(window().commandText(), "z8Ready"); // typed case kept
    EXPECT_EQ(selected(), "8Ready");
    EXPECT_EQ(label(window().controls().lblCmdFmt), "<STX> Z8 [PROMPT] <ETX> {LRC}");
}

TEST_F(Editor, EditingKeysNeitherCompleteNorRefreshTheHelpLines) {
    fillList({"44", "72"});
    type("72");
    EXPECT_EQ(window().commandText(), "72");
    const std::string desc = label(window().controls().lblCmdDesc);
    EXPECT_EQ(desc, "Cancel Session Request command");
    // The "7" left over is a prefix of the entry "72", so completing here would put back the
    // character just deleted.
    QTest::keyClick(box(), Qt::Key_Backspace);
    EXPECT_EQ(window().commandText(), "7");
    EXPECT_EQ(label(window().controls().lblCmdDesc), desc); // not refreshed
    QTest::keyClick(box(), Qt::Key_Left);
    QTest::keyClick(box(), Qt::Key_Delete);
    EXPECT_EQ(window().commandText(), "");
    EXPECT_EQ(label(window().controls().lblCmdDesc), desc);
    EXPECT_FALSE(state().bLookAheadPending);
}

TEST_F(Editor, CatalogueModeEffectFollowsTheTypedCommand) {
    // Starts from a mode that neither command below selects, so both changes show.
    state().HeaderMode = 2;
    window().SetHeaderCaption();
    type("02");
    EXPECT_EQ(state().HeaderMode, 1);
    EXPECT_EQ(window().toolbarButton("KEY_HDR")->text().toStdString(), "SI/SO");
    QTest::keyClick(box(), Qt::Key_A, Qt::ControlModifier);
    type("Z42");
    EXPECT_EQ(state().HeaderMode, 1); // the keystroke row leaves the framing alone
    EXPECT_EQ(label(window().controls().lblCmdDesc), "Request Non-Coded Keystroke command");
    QTest::keyClick(box(), Qt::Key_A, Qt::ControlModifier);
    type("  30 ");
    EXPECT_EQ(state().HeaderMode, 0); // looked up trimmed
    EXPECT_EQ(window().toolbarButton("KEY_HDR")->text().toStdString(), "STX/ETX");
}

TEST_F(Editor, EnterOnACommentSendsNothingAndHidesTheSendButtons) {
    type("; a note");
    EXPECT_TRUE(window().controls().btnSend->isHidden());
    EXPECT_TRUE(window().controls().btnSendNext->isHidden());
    EXPECT_EQ(label(window().controls().lblCmdFmt), "(comment)");
    QTest::keyClick(box(), Qt::Key_Return);
    EXPECT_EQ(window().terminal().text(), "");
    EXPECT_EQ(box()->count(), 0);
}

TEST_F(Editor, EnterSendsAndAppendsAnEditedCommandOnce) {
    state().bAckRcvd = true; // as after the device test at port opening
    state().ClearMode = 0;
    fillList({"44"});
    type("  72 ");
    EXPECT_TRUE(state().bCmdTableChanged);
    QTest::keyClick(box(), Qt::Key_Return);
    // The entry is stored with its spaces, exactly as typed.
    ASSERT_EQ(window().commandEntries(), (std::vector<std::string>{"44", "  72 "}));
    EXPECT_EQ(window().selectedIndex(), 1);
    EXPECT_EQ(label(window().controls().lblLineNumber), "line 2");
    // The spaces are sent too and count in the LRC, the XOR of everything after STX up to and
    // including ETX. The two leading spaces cancel out, 0x37 ^ 0x32 = 0x05, ^ 0x20 = 0x25, ^ 0x03
    // = 0x26, which is "&".
    EXPECT_NE(window().terminal().text().find("Sent  --> <STX>  72 <ETX>&"), std::string::npos);

    // Sent again, and once more with other spaces: no second entry.
    QTest::keyClick(box(), Qt::Key_Return);
    QTest::keyClick(box(), Qt::Key_A, Qt::ControlModifier);
    type("72");
    QTest::keyClick(box(), Qt::Key_Return);
    // The duplicate check ignores surrounding spaces, so "72" counts as the stored "  72 ".
    EXPECT_EQ(window().commandEntries().size(), 2u);
    EXPECT_TRUE(box()->hasFocus());
    // Not offered by look-ahead until saved and opened again.
    EXPECT_EQ(state().sLookAhead[1], "");
}

TEST_F(Editor, EnterOnAnEmptyLineSendsAnEmptyCommand) {
    state().bAckRcvd = true;
    QTest::keyClick(box(), Qt::Key_Return);
    // With no command bytes the LRC is ETX itself (0x03), hence the second <ETX>.
    EXPECT_NE(window().terminal().text().find("Sent  --> <STX><ETX><ETX>"), std::string::npos);
}

TEST_F(Editor, EditingASelectedEntryMarksTheListModifiedAndEditingBackKeepsIt) {
    state().LastFileOpened = "/tmp/set.txt";
    fillList({"44", "72"});
    window().selectEntry(1);
    // Focus has to leave and come back, because the index is recorded when the box gains focus and
    // entry 1 was selected after that.
    box()->clearFocus();
    box()->setFocus(); // got focus with entry 1 selected
    EXPECT_EQ(state().iFocusListIndex, 1);
    // Cleared so that a true value below can only come from the typing.
    state().bUnsavedEdits = false;
    EXPECT_FALSE(state().bCmdTableChanged);

    // End drops any selection and puts the cursor last, so the "1" makes "721" instead of
    // replacing text.
    QTest::keyClick(box(), Qt::Key_End);
    type("1");
    EXPECT_TRUE(state().bUnsavedEdits);
    EXPECT_TRUE(state().bCmdTableChanged);
    EXPECT_EQ(caption(), "Kestrova Tester * (Modified: /tmp/set.txt)");
    // "721" is no entry of the list, so nothing stays selected.
    EXPECT_EQ(window().selectedIndex(), -1);
    QTest::keyClick(box(), Qt::Key_Backspace);
    EXPECT_EQ(window().commandText(), "72");
    EXPECT_TRUE(state().bCmdTableChanged);
}

TEST_F(Editor, RetypingTheFocusEntryWithNothingSelectedLeavesTheFlag) {
    fillList({"44", "72"});
    // Set by hand to have a focus entry without a selected one.
    state().iFocusListIndex = 0;
    window().commandEdit()->setText(QStringLiteral("4"));
    QTest::keyClick(box(), Qt::Key_End);
    type("4"); // "44" again: the entry the box had when it took the focus
    EXPECT_EQ(window().commandText(), "44");
    EXPECT_FALSE(state().bCmdTableChanged);
    // The two flags part here: any typing sets this one, while the table flag also depends on how
    // the text compares with the focus entry.
    EXPECT_TRUE(state().bUnsavedEdits);
    type("x");
    // "44x" differs from the focus entry "44", so now the table counts as changed.
    EXPECT_TRUE(state().bCmdTableChanged);
}

TEST_F(Editor, PickingAnEntryShowsItsHelpLinesWithoutMarkingAnEdit) {
    fillList({"44", "  02 x"});
    state().bUnsavedEdits = false;
    box()->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself.
    emit box()->activated(1); // as a pick in the drop-down list
    EXPECT_EQ(window().selectedIndex(), 1);
    // The help is found by the code 02, despite the leading spaces and the data after it.
    EXPECT_EQ(label(window().controls().lblCmdDesc), "Load Multi-Master Key command");
    EXPECT_FALSE(state().bUnsavedEdits);
    EXPECT_EQ(label(window().controls().lblLineNumber), "line 2");
}

} // namespace
} // namespace kestrova::testing
