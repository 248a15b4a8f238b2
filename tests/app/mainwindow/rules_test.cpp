// The window's rules as plain functions: look-ahead, edit tracking, line status, toolbar
// keys and insertion, resize layout.
#include "app/mainwindow/command_line_status.h"
#include "app/mainwindow/main_layout.h"
#include "commands/editor_rules.h"
#include "commands/toolbar_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// Pins the window's rules as pure calls: values go in, a result comes back, and no window, device
// or file is involved. Most tests walk a table of cases and stream the failing input into the
// message, so a new rule usually needs just a new row. Some results feed others: a caption yields
// a tag, the tag an escape, and the escape goes in at the caret. The layout tests work in twips,
// 1440 to the inch. Optional or pointer results are checked for presence before their fields are
// read wherever absence is one of the outcomes tested.
TEST(LookAhead, CompletionCases) {
    const std::vector<std::string> list = {"", "Z8Hello", "4", "44", "441234", "30\\x1C12", "Z6"};
    struct Case {
        const char* typed;
        bool completes;
        const char* text;
        int selStart;
        int selLength;
    } cases[] = {
        {"z", true, "z8Hello", 1, 6}, // typed case kept, the rest as in the file
        {"Z8H", true, "Z8Hello", 3, 4},
        {"4", false, "", 0, 0},  // the first match is exactly the text: nothing offered
        {"44", false, "", 0, 0}, // later, longer "441234" is not offered
        {"441", true, "441234", 3, 3},
        {"30\\X", true, "30\\X1C12", 4, 4},
        {"Z6x", false, "", 0, 0},
        {"", false, "", 0, 0},
        {"q", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        const auto got = CompleteFromLookAhead(c.typed, list);
        ASSERT_EQ(got.has_value(), c.completes) << c.typed;
        if (got) {
            EXPECT_EQ(got->text, c.text) << c.typed;
            EXPECT_EQ(got->selStart, c.selStart) << c.typed;
            EXPECT_EQ(got->selLength, c.selLength) << c.typed;
        }
    }
}

// "50a" is a prefix of both "50AB" and "50ABCD"; list order decides, so the typed text gains just
// "B". The bytes C9 and E9 are the capital and small form of one accented letter in Latin-1, so
// case folding must reach beyond ASCII.
TEST(LookAhead, NearerTheTopWinsAndEightBitTextMatchesWithoutCase) {
    const std::vector<std::string> list = {"50AB", "50ABCD", "\xC9tat"};
    EXPECT_EQ(CompleteFromLookAhead("50a", list)->text, "50aB");
    EXPECT_EQ(CompleteFromLookAhead("\xE9", list)->text, "\xE9tat");
}

// With nothing selected, the flag rises when the text differs from the entry at the focus index:
// "4" against "44" raises it, "44" against "44" does not. An index outside the list must not be
// read; at 5 the comparison is with an empty string, so "" is no change and "x" is one.
TEST(EditTracking, FlagRules) {
    const std::vector<std::string> entries = {"44", "72"};
    struct Case {
        bool before;
        int selected;
        int focus;
        const char* text;
        bool after;
    } cases[] = {
        {false, -1, 0, "44", false}, // back to the focus entry, nothing selected: kept
        {true, -1, 0, "44", true},   // never cleared here
        {false, -1, 0, "4", true},
        {false, 0, 0, "44", true}, // an entry selected: any change counts
        {false, -1, 5, "", false}, // beyond the list reads as an empty entry
        {false, -1, 5, "x", true},
        {false, -1, -1, "44", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CmdTableChangedAfterEdit(c.before, c.selected, c.focus, c.text, entries), c.after)
            << c.text << " sel " << c.selected << " focus " << c.focus;
    }
}

TEST(EditTracking, TrimRemovesSpacesOnly) {
    // The tab stops the trim from the right: the last space goes, while the space before the tab
    // stays.
    EXPECT_EQ(TrimSpaces("  44 \t "), "44 \t");
    EXPECT_EQ(TrimSpaces("   "), "");
    // Both ends of the range count, 32 to 127. Enter, 13, lies below it and so starts no
    // completion.
    EXPECT_TRUE(IsLookAheadKey(32) && IsLookAheadKey(127));
    EXPECT_FALSE(IsLookAheadKey(31) || IsLookAheadKey(128) || IsLookAheadKey(13));
}

TEST(CommandLineStatus, LabelAndButtons) {
    struct Case {
        int selected;
        int count;
        const char* text;
        const char* label;
        bool send;
        bool next;
    } cases[] = {
        {-1, 0, "", "", true, false},
        {-1, 3, "44", "", true, true}, // nothing selected in a filled list: next is the first
        {0, 3, "44", "line 1", true, true},
        {2, 3, "44", "line 3", true, false}, // last entry
        {1, 3, "; note", "line 2", false, false},
    };
    for (const Case& c : cases) {
        const CommandLineStatus s = ComputeCommandLineStatus(c.selected, c.count, c.text);
        EXPECT_EQ(s.lineLabel, c.label);
        EXPECT_EQ(s.sendVisible, c.send) << c.selected << c.text;
        EXPECT_EQ(s.sendNextVisible, c.next) << c.selected << c.text;
    }
}

TEST(Toolbar, KeysAndCycling) {
    EXPECT_EQ(FindToolbarAction("KEY_NOTHING"), nullptr);
    EXPECT_EQ(FindToolbarAction("key_exit"), nullptr); // keys are exact
    // Asserted, not just expected, because the following line dereferences the pointer.
    ASSERT_NE(FindToolbarAction("KEY_HDR_SI"), nullptr);
    EXPECT_EQ(FindToolbarAction("KEY_HDR_SI")->value, 1);
    EXPECT_EQ(FindToolbarAction("KEY_INS_SUB")->insChar, "<SUB>");
    // Every key the toolbar shows has an action.
    for (const ToolbarButtonSpec& b : ToolbarButtons()) {
        EXPECT_NE(FindToolbarAction(b.key), nullptr) << b.key;
        for (const ToolbarMenuItem& item : b.menu) {
            EXPECT_NE(FindToolbarAction(item.key), nullptr) << item.key;
        }
    }
    // The next mode is (from + 1) modulo 3, also for stored values above 2. The sum must not wrap
    // at a byte: 255 gives 256 % 3 = 1, whereas a wrapped sum would give 0.
    const std::array<std::array<int, 2>, 6> cycle{
        {{0, 1}, {1, 2}, {2, 0}, {7, 2}, {254, 0}, {255, 1}}};
    for (const auto& [from, to] : cycle) {
        EXPECT_EQ(NextCycledMode(static_cast<std::uint8_t>(from)), to) << from;
    }
}

TEST(Toolbar, EscapesAndInsertion) {
    // The result is four visible characters, a backslash, x and two hex digits, not the control
    // byte itself. A tag without its closing bracket yields an empty string.
    EXPECT_EQ(EscapeForInsChar("<FS>"), "\\x1C");
    EXPECT_EQ(EscapeForInsChar("<GS>"), "\\x1D");
    EXPECT_EQ(EscapeForInsChar("<SUB>"), "\\x1A");
    EXPECT_EQ(EscapeForInsChar("<BEL>"), "\\x07");
    EXPECT_EQ(EscapeForInsChar("<FS"), "");
    EXPECT_EQ(EscapeForInsChar(""), "");
    EXPECT_EQ(InsCharFromCaption("Ins <BEL>"), "<BEL>");
    EXPECT_EQ(InsCharFromCaption("none"), "");

    // The caret is limited to 0 through the text length, then moves past the four inserted
    // characters: 2 becomes 6, 99 is taken as 4 and becomes 8, -3 is taken as 0 and becomes 4.
    struct Case {
        const char* text;
        int caret;
        const char* result;
        int newCaret;
    } cases[] = {
        {"", 0, "\\x1C", 4},          {"3012", 2, "30\\x1C12", 6}, {"3012", 4, "3012\\x1C", 8},
        {"3012", 99, "3012\\x1C", 8}, // a caret past the end is the end
        {"3012", -3, "\\x1C3012", 4},
    };
    for (const Case& c : cases) {
        const Insertion got = InsertAtCaret(c.text, c.caret, "\\x1C");
        EXPECT_EQ(got.text, c.result);
        EXPECT_EQ(got.caret, c.newCaret);
    }
}

TEST(ResizeLayout, ClampsAndFollowsTheWindow) {
    // The last three numbers are the widths of the clear-each box, the clear-and-send button and
    // the line label, which the expectations below subtract to place them.
    ResizeInput in{false, 12000, 8000, 3255, 1335, 600};
    auto out = ComputeResizeLayout(in);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->snapTo);
    EXPECT_EQ(out->txtTermWidth, 11850);
    EXPECT_EQ(out->txtTermHeight, 4000);
    EXPECT_EQ(out->cmbCommandWidth, 11850);
    // The right-hand controls are placed from the window's edge inward with gaps of 150: the box
    // lands at 8595, and the button at 8595 - 1335 - 150 = 7110.
    EXPECT_EQ(out->chkClearEachLeft, 12000 - 3255 - 150);
    EXPECT_EQ(out->btnClearSendLeft, 12000 - 3255 - 150 - 1335 - 150);
    EXPECT_EQ(out->lblLineNumberLeft, 11850 - 600);

    // Both sides are now under the minimum. The sizes must come from the snapped window, not the
    // one passed in: a height of 100 less 4000 would be negative.
    in.windowWidth = 5000;
    in.windowHeight = 100;
    out = ComputeResizeLayout(in);
    ASSERT_TRUE(out && out->snapTo);
    EXPECT_EQ((*out->snapTo)[0], kMinWindowWidth);
    EXPECT_EQ((*out->snapTo)[1], kMinWindowHeight);
    EXPECT_EQ(out->txtTermWidth, kMinWindowWidth - 150);
    EXPECT_EQ(out->txtTermHeight, kMinWindowHeight - 4000);

    // The input is still undersized, yet no layout comes back: this flag is decided before any
    // snapping.
    in.minimizedOrMaximized = true;
    EXPECT_FALSE(ComputeResizeLayout(in));
}

// Pixels are twips * dpi / 1440, so one pixel is 15 twips at 96 dpi (9855 / 15 = 657) and 10 at
// 144. An unknown control name gives a placement of zero width instead of failing.
TEST(ResizeLayout, TwipsAtScreenResolution) {
    const TwipsScale s96{96.0};
    EXPECT_EQ(s96.toPixels(1440), 96);
    EXPECT_EQ(s96.toPixels(9855), 657);
    EXPECT_EQ(s96.toTwips(96), 1440);
    const TwipsScale s144{144.0};
    EXPECT_EQ(s144.toPixels(1440), 144);
    EXPECT_EQ(DesignPlacement("txtTerm").top, 2670);
    EXPECT_EQ(DesignPlacement("nothing").width, 0);
}

} // namespace
} // namespace kestrova
