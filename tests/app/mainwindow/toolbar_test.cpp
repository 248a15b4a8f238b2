// The toolbar: cycling mode buttons, their menus, control-character insertion, New, Exit.
#include "window_fixture.h"

#include <QAction>
#include <QToolButton>

namespace kestrova::testing {
namespace {

// Clicks toolbar buttons and triggers their menu entries on the fixture's window, then compares
// the mode fields, captions, command text, caret and prompts with what each action should leave
// behind. The tests read and write the same WindowState as the window, so they set a field first
// when the outcome depends on its starting value. Answers to questions are queued before the click
// that raises them.
class ToolbarWindow : public WindowTest {
protected:
    std::string buttonText(const char* key) {
        return window().toolbarButton(key)->text().toStdString();
    }
};

TEST_F(ToolbarWindow, ModeButtonsCycleThroughThreeCaptions) {
    // The member pointer lets one loop drive both mode fields. Captions are listed in click order
    // from mode 0, so captions[0] belongs to mode 1 and captions[2] to mode 0, after the wrap.
    struct Cycle {
        const char* key;
        std::uint8_t WindowState::*mode;
        const char* captions[3];
    } cycles[] = {
        {"KEY_HDR", &WindowState::HeaderMode, {"SI/SO", "raw", "STX/ETX"}},
        {"KEY_DISP", &WindowState::ViewMode, {"Disp Hex", "All Hex", "Disp ASCII"}},
    };
    for (const Cycle& c : cycles) {
        state().*c.mode = 0;
        for (int i = 0; i < 3; ++i) {
            window().toolbarButton(c.key)->click();
            EXPECT_EQ(state().*c.mode, (i + 1) % 3) << c.key;
            EXPECT_EQ(buttonText(c.key), c.captions[i]) << c.key;
        }
        // A value only an edited settings file gives: caption kept, then on to 0..2.
        state().*c.mode = 255;
        const std::string before = buttonText(c.key);
        // Both setters run in either pass, so the loop need not choose one; only the caption of
        // the button under test is compared.
        window().SetHeaderCaption();
        window().SetViewCaption();
        EXPECT_EQ(buttonText(c.key), before);
        window().Toolbar1_ButtonClick(c.key);
        // 255 + 1 = 256, and 256 % 3 = 1. A sum cut back to eight bits before the modulo would
        // give 0 instead.
        EXPECT_EQ(state().*c.mode, 1);
    }
}

TEST_F(ToolbarWindow, MenuItemsSetTheModes) {
    struct Item {
        const char* key;
        std::uint8_t WindowState::*mode;
        int value;
        const char* buttonKey;
        const char* caption;
    } items[] = {
        {"KEY_HDR_SI", &WindowState::HeaderMode, 1, "KEY_HDR", "SI/SO"},
        {"KEY_HDR_RAW", &WindowState::HeaderMode, 2, "KEY_HDR", "raw"},
        {"KEY_HDR_STX", &WindowState::HeaderMode, 0, "KEY_HDR", "STX/ETX"},
        {"KEY_DISP_ALL_HEX", &WindowState::ViewMode, 2, "KEY_DISP", "All Hex"},
        {"KEY_DISP_W_CTRL_HEX", &WindowState::ViewMode, 1, "KEY_DISP", "Disp Hex"},
        {"KEY_DISP_W_CTRL", &WindowState::ViewMode, 0, "KEY_DISP", "Disp ASCII"},
    };
    // Successive rows for the same mode hold different values, so from its second row on a trigger
    // without effect would fail.
    for (const Item& item : items) {
        window().toolbarMenuItem(item.key)->trigger();
        EXPECT_EQ(state().*item.mode, item.value) << item.key;
        EXPECT_EQ(buttonText(item.buttonKey), item.caption) << item.key;
    }
    window().Toolbar1_ButtonMenuClick("KEY_UNKNOWN"); // does nothing
    // Still the 0 left by the KEY_HDR_STX row.
    EXPECT_EQ(state().HeaderMode, 0);
}

TEST_F(ToolbarWindow, InsertButtonPutsTheEscapeAtTheCaret) {
    // Cleared first, so that the flag found set below must come from the insertion.
    state().bUnsavedEdits = false;
    window().toolbarButton("KEY_INS")->click();
    // The box receives four visible characters, a backslash, x and two hex digits, not the control
    // byte itself; hence caret 4.
    EXPECT_EQ(window().commandText(), "\\x1C");
    EXPECT_EQ(window().commandEdit()->cursorPosition(), 4);
    EXPECT_EQ(state().sInsChar, "<FS>");
    EXPECT_TRUE(state().bUnsavedEdits);
    EXPECT_TRUE(state().bCmdTableChanged);

    window().commandEdit()->setText("3012");
    window().commandEdit()->setCursorPosition(2);
    window().toolbarMenuItem("KEY_INS_BEL")->trigger();
    // Inserted at caret 2, between "30" and "12"; the caret moves behind the four new characters,
    // 2 + 4 = 6.
    EXPECT_EQ(window().commandText(), "30\\x0712");
    EXPECT_EQ(window().commandEdit()->cursorPosition(), 6);
    EXPECT_EQ(buttonText("KEY_INS"), "<BEL>");
    window().toolbarButton("KEY_INS")->click(); // the button repeats the last menu choice
    EXPECT_EQ(window().commandText(), "30\\x07\\x0712");

    // A selection stays: the escape goes in front of it and nothing is selected after.
    window().commandEdit()->setText("ABCD");
    // Selects "BC", which leaves the caret at 3. The escape must still go in at the selection's
    // start, 1, and end with the caret at 5.
    window().commandEdit()->setSelection(1, 2);
    window().toolbarMenuItem("KEY_INS_SUB")->trigger();
    // The escape is \x1A; the "BCD" behind it is the original text.
    EXPECT_EQ(window().commandText(), "A\\x1ABCD");
    EXPECT_FALSE(window().commandEdit()->hasSelectedText());
    EXPECT_EQ(window().commandEdit()->cursorPosition(), 5);
    window().toolbarMenuItem("KEY_INS_GS")->trigger();
    EXPECT_EQ(window().commandText(), "A\\x1A\\x1DBCD");
}

TEST_F(ToolbarWindow, NewAsksOnlyTheUnsavedQuestionAndKeepsTheHelpLines) {
    fillList({"44", "72"});
    window().selectEntry(0);
    // Taken after the selection, so the later comparison is with the help text shown for that
    // entry.
    const std::string desc = label(window().controls().lblCmdDesc);
    state().bCmdTableChanged = true;
    prompts_.answers.push_back(PromptAnswer::No);
    window().toolbarButton("KEY_FILE_NEW")->click();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].title, "Warning!  Unsaved data");
    EXPECT_EQ(box()->count(), 0);
    EXPECT_EQ(state().sLookAhead[0], "");
    EXPECT_EQ(label(window().controls().lblCmdDesc), desc);
    EXPECT_FALSE(state().bCmdTableChanged);

    // The first half emptied the list, so it is refilled to show that Cancel keeps both the
    // entries and the changed flag.
    fillList({"44"});
    state().bCmdTableChanged = true;
    prompts_.answers.push_back(PromptAnswer::Cancel);
    window().toolbarButton("KEY_FILE_NEW")->click();
    EXPECT_EQ(box()->count(), 1);
    EXPECT_TRUE(state().bCmdTableChanged);
}

TEST_F(ToolbarWindow, ExitClosesThroughTheExitPrompt) {
    // A window never shown reports itself as not visible, so the check after Cancel would fail
    // without this.
    window().show();
    state().bUnsavedEdits = true;
    prompts_.answers.push_back(PromptAnswer::Cancel);
    window().toolbarButton("KEY_EXIT")->click();
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(
        prompts_.asked("User entered commands changed but not saved. Do you wish to save now?"));
    // The second exit click needs an answer of its own; No lets the window close.
    prompts_.answers.push_back(PromptAnswer::No);
    window().toolbarButton("KEY_EXIT")->click();
    EXPECT_FALSE(window().isVisible());
}

} // namespace
} // namespace kestrova::testing
