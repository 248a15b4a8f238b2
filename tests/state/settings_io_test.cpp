/*
 * Tests how program settings and window placement pass between INI text and their structs.
 * LoadSettings and SaveSettings work on a ProfileText and a LoadedSettings, while the placement
 * has its own pair of functions that also fits the window to the screen. The tests start from
 * states that differ from the file and the defaults, so a value that was not applied can be seen.
 * A true result from LoadSettings means at least one value did not fit, and those are listed in
 * ignored.
 */
#include <gtest/gtest.h>

#include <string>

#include "state/settings_io.h"
#include "fixtures.h"

namespace kestrova {

// Field-by-field comparison keeps failure messages readable.
bool operator==(const FontSpec& a, const FontSpec& b) {
    // Sizes are compared exactly, which works here because 8.25, 9.75, 10 and 12 have exact binary
    // forms.
    return a.name == b.name && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
           a.strikethru == b.strikethru && a.underline == b.underline;
}

bool operator==(const LoadedSettings& a, const LoadedSettings& b) {
    // The ignored list is left out, so two states can be equal although one load refused a value;
    // tests that care check the list themselves.
    return a.comPort == b.comPort && a.settings == b.settings && a.headerMode == b.headerMode &&
           a.viewMode == b.viewMode && a.clearMode == b.clearMode &&
           a.lastFileOpened == b.lastFileOpened && a.font == b.font;
}

// GoogleTest finds this by looking in the namespace of the printed type, so it has to stand
// outside the unnamed namespace, as do the comparisons above.
void PrintTo(const LoadedSettings& s, std::ostream* out) {
    *out << "{" << s.comPort << ", " << s.settings << ", " << int{s.headerMode} << ", "
         << int{s.viewMode} << ", " << int{s.clearMode} << ", " << s.lastFileOpened << ", "
         << s.font.name << " " << s.font.size << " " << s.font.bold << s.font.italic
         << s.font.strikethru << s.font.underline << "}";
}

namespace {

using test::readFixture;

// The screen size that placements are fitted to, in the same unit as the placements.
constexpr std::int32_t kScreenWidth = 19200;
constexpr std::int32_t kScreenHeight = 10800;

// The window's members before the load: zero and empty, the pane's design font.
LoadedSettings designState() {
    LoadedSettings s;
    s.font = FontSpec{"Courier New", 8.25, false, false, false, false};
    return s;
}

// Distinct from every default and from the fixture, to show which keys were not applied.
LoadedSettings distinctState() {
    LoadedSettings s;
    s.comPort = 9;
    s.settings = "1200,n,8,2";
    s.headerMode = 2;
    s.viewMode = 1;
    s.clearMode = 0;
    s.lastFileOpened = "/earlier.txt";
    s.font = FontSpec{"Fixedsys", 12, true, true, true, false};
    return s;
}

// The values of program_written.ini.
LoadedSettings fixtureValues() {
    LoadedSettings s;
    s.comPort = 3;
    s.settings = "9600,e,7,1";
    s.headerMode = 1;
    s.viewMode = 2;
    s.clearMode = 0;
    s.lastFileOpened = "/home/operator/Kestrova Cmd Set.txt";
    s.font = FontSpec{"Courier New", 8.25, true, false, false, true};
    return s;
}

// The state here is 0 while the fixture stores 2, so a state of 2 after loading must have come
// from the file.
constexpr Placement kDesignPlacement{435, 60, 9885, 6225, 0};

TEST(SettingsFile, ProgramWrittenFixtureReadsBackExactly) {
    const ProfileText profile(readFixture("program_written.ini"));
    LoadedSettings loaded = designState();
    // False means every value fitted, not that the load failed.
    EXPECT_FALSE(LoadSettings(profile, loaded));
    EXPECT_EQ(loaded, fixtureValues());

    // The fallback 1, 2, 3, 4 shares no number with the file, so a field that was not read would
    // stand out.
    const Placement placement =
        LoadWindowPlacement(profile, Placement{1, 2, 3, 4, 0}, kScreenWidth, kScreenHeight);
    EXPECT_EQ(placement.top, 435);
    EXPECT_EQ(placement.left, 60);
    EXPECT_EQ(placement.width, 9885);
    EXPECT_EQ(placement.height, 6225);
    EXPECT_EQ(placement.windowState, 2);
}

TEST(SettingsFile, SavingWritesTheProgramsExactForm) {
    ProfileText fresh;
    EXPECT_TRUE(SaveSettings(fresh, fixtureValues()));
    // New sections are added at the end of the text, so the settings have to be saved before the
    // placement to give the fixture's order.
    EXPECT_TRUE(SaveWindowPlacement(fresh, Placement{435, 60, 9885, 6225, 2}));
    EXPECT_EQ(fresh.bytes(), readFixture("program_written.ini"));

    // A run that changed nothing leaves the file as it was.
    ProfileText again(readFixture("program_written.ini"));
    LoadedSettings loaded = designState();
    ASSERT_FALSE(LoadSettings(again, loaded));
    const Placement placement =
        LoadWindowPlacement(again, kDesignPlacement, kScreenWidth, kScreenHeight);
    // Whatever was loaded is written back, so any number format that differs from the fixture's,
    // even by a blank, shows in the byte comparison.
    SaveSettings(again, loaded);
    SaveWindowPlacement(again, placement);
    EXPECT_EQ(again.bytes(), readFixture("program_written.ini"));
}

TEST(SettingsFile, SavingWritesNegativeNumbersAndAnEmptyLastFile) {
    LoadedSettings values = fixtureValues();
    values.comPort = -3;
    values.lastFileOpened.clear();
    // A whole number has to be written without a decimal part, as "10".
    values.font.size = 10;
    ProfileText profile;
    SaveSettings(profile, values);
    SaveWindowPlacement(profile, Placement{-10, -20, 100, 200, 1});
    // Nonnegative numbers are written with a leading blank, as in "ComPort= 3", and a minus sign
    // takes the place of that blank. The list below shows both forms side by side: "-10,-20, 100,
    // 200".
    EXPECT_NE(profile.bytes().find("ComPort=-3\r\n"), std::string::npos);
    EXPECT_NE(profile.bytes().find("[FileSettings]\r\nLastFileOpened=\r\n"), std::string::npos);
    EXPECT_NE(profile.bytes().find("TermSize=10\r\n"), std::string::npos);
    EXPECT_NE(profile.bytes().find("Settings=-10,-20, 100, 200\r\nWindowState= 1\r\n"),
              std::string::npos);
}

TEST(SettingsFile, SaveSkipsOnlyAValueTheFileCannotHold) {
    ProfileText profile(readFixture("program_written.ini"));
    LoadedSettings values = fixtureValues();
    // A line break cannot be stored in a value, so this one key is refused and keeps its old text.
    values.lastFileOpened = "/tmp/odd\nname.txt";
    values.viewMode = 0;
    EXPECT_FALSE(SaveSettings(profile, values));
    EXPECT_EQ(profile.get("FileSettings", "LastFileOpened"), "/home/operator/Kestrova Cmd Set.txt");
    // The view mode is still saved although another value was refused, so the false result means
    // "not all", not "none".
    EXPECT_EQ(profile.get("MenuSettings", "ViewMode"), "0");
}

TEST(LoadSettings, NoFileGivesTheDefaults) {
    LoadedSettings loaded = designState();
    EXPECT_FALSE(LoadSettings(ProfileText(), loaded));
    // The last file and the font stay as they were in the design state, because a missing key has
    // no default of its own there.
    LoadedSettings expected = designState();
    expected.comPort = 1;
    expected.settings = "9600,e,7,1";
    expected.headerMode = 0;
    expected.viewMode = 0;
    expected.clearMode = 1;
    EXPECT_EQ(loaded, expected);
}

// An empty value differs from a missing key: missing ones take the defaults shown in the test
// before, while empty ones leave the target alone. Blanks only, and a pair of quotes with nothing
// inside, count as empty too.
TEST(LoadSettings, EmptyValuesLeaveTheirTargetsUnchanged) {
    const ProfileText profile("[COMSettings]\nComPort=\nSettings=  \n[MenuSettings]\nHeaderMode=\n"
                              "ViewMode=\nClearMode=\n[FileSettings]\nLastFileOpened=\n"
                              "[FontSettings]\nTermBold=\nTermItalic=\nTermName=\nTermSize=\n"
                              "TermStrikethru=\nTermUnderline=\"\"\n");
    LoadedSettings loaded = distinctState();
    EXPECT_FALSE(LoadSettings(profile, loaded));
    EXPECT_EQ(loaded, distinctState());
}

TEST(LoadSettings, ConvertsLikeTheProgramDid) {
    // Numbers are read from the start of the text and the rest is dropped, so "1abc" gives 1 and "
    // 9.75pt" gives 9.75. Halves round to the even neighbour: 12.5 becomes 12 and 0.5 becomes 0.
    const ProfileText profile("[COMSettings]\nComPort=12.5\n[MenuSettings]\nHeaderMode= 7\n"
                              "ViewMode=1abc\nClearMode=0.5\n[FontSettings]\nTermBold=true\n"
                              "TermItalic=1\nTermSize= 9.75pt\nTermUnderline=TRUE \n");
    LoadedSettings loaded = distinctState();
    EXPECT_FALSE(LoadSettings(profile, loaded));
    EXPECT_EQ(loaded.comPort, 12);
    // The key is missing, so the default replaces the earlier "1200,n,8,2".
    EXPECT_EQ(loaded.settings, "9600,e,7,1");
    EXPECT_EQ(loaded.headerMode, 7);
    EXPECT_EQ(loaded.viewMode, 1);
    EXPECT_EQ(loaded.clearMode, 0);
    EXPECT_EQ(loaded.lastFileOpened, "/earlier.txt");
    EXPECT_TRUE(loaded.font.bold);
    // Only the word true, in any case, switches a font flag on; "1" sets it to false although the
    // state before was true.
    EXPECT_FALSE(loaded.font.italic);
    EXPECT_EQ(loaded.font.name, "Fixedsys");
    EXPECT_EQ(loaded.font.size, 9.75);
    // This key is missing from the text, so the flag keeps its earlier value.
    EXPECT_TRUE(loaded.font.strikethru);
    EXPECT_TRUE(loaded.font.underline);
}

// A value that does not fit costs only its own key: it takes the key's default, the load
// goes on, and the value is listed for the window to show.
TEST(LoadSettings, ANumberThatDoesNotFitTakesItsDefaultAndTheLoadGoesOn) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* used;
        // Puts the default into a copy of the fixture's values, so each row states the single
        // field that may differ. The lambdas capture nothing and therefore convert to a plain
        // function pointer.
        void (*expect)(LoadedSettings&);
    };
    // The values lie just or far outside their range: -32769 is one below the smallest 16-bit
    // integer, and 1e400 is too large for a double. "255.5" is refused because it rounds to the
    // even 256, one more than a byte holds.
    const Case cases[] = {
        {"COMSettings", "ComPort", "40000", "1", [](LoadedSettings& s) { s.comPort = 1; }},
        {"COMSettings", "ComPort", "-32769", "1", [](LoadedSettings& s) { s.comPort = 1; }},
        {"MenuSettings", "HeaderMode", "300", "0", [](LoadedSettings& s) { s.headerMode = 0; }},
        {"MenuSettings", "ViewMode", "-1", "0", [](LoadedSettings& s) { s.viewMode = 0; }},
        {"MenuSettings", "ClearMode", "255.5", "1", [](LoadedSettings& s) { s.clearMode = 1; }},
        // The font keys' default is the pane's current font: distinctState's 12 points.
        {"FontSettings", "TermSize", "1e400", "12", [](LoadedSettings& s) { s.font.size = 12; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + '=' + c.value);
        // Each row starts from a fresh copy of the fixture, so one bad value cannot carry over to
        // the next row.
        ProfileText profile(readFixture("program_written.ini"));
        ASSERT_TRUE(profile.set(c.section, c.key, c.value));
        LoadedSettings loaded = distinctState();
        EXPECT_TRUE(LoadSettings(profile, loaded));

        LoadedSettings expected = fixtureValues();
        c.expect(expected);
        // All other fields must match the file, which shows that loading went on after the refused
        // value.
        EXPECT_EQ(loaded, expected);
        ASSERT_EQ(loaded.ignored.size(), 1u);
        EXPECT_EQ(loaded.ignored[0].key, c.key);
        // The list keeps the text as it stood in the file, so the message can show the user what
        // to look for.
        EXPECT_EQ(loaded.ignored[0].value, c.value);
        EXPECT_EQ(loaded.ignored[0].used, c.used);
    }
}

// The fault as it was found: a file whose ComPort is out of range lost "Settings" and
// "ClearMode" at the next exit. Now load and save change that one line only.
TEST(SettingsFile, ABadComPortCostsOnlyItsOwnLineAcrossALoadAndSave) {
    std::string text = readFixture("program_written.ini");
    // The counts 10 and 12 are the lengths of the texts searched for. If the fixture's wording
    // changes, find returns npos and replace throws, so the test stops rather than editing the
    // wrong place.
    text.replace(text.find("ComPort= 3"), 10, "ComPort=70000");
    text.replace(text.find("ClearMode= 0"), 12, "ClearMode= 1");
    ProfileText profile(text);
    LoadedSettings loaded = designState();
    ASSERT_TRUE(LoadSettings(profile, loaded));
    const Placement placement =
        LoadWindowPlacement(profile, kDesignPlacement, kScreenWidth, kScreenHeight);
    loaded.comPort = 1; // the component's port at exit: the default it was given
    SaveSettings(profile, loaded);
    SaveWindowPlacement(profile, placement);

    std::string expected = text;
    // The bad line is replaced by the port in use, written with its usual leading blank; no other
    // byte may change.
    expected.replace(expected.find("ComPort=70000"), 13, "ComPort= 1");
    EXPECT_EQ(profile.bytes(), expected);

    // Two bad values: both listed, in the keys' order, and still nothing else is lost.
    ProfileText twice(text);
    ASSERT_TRUE(twice.set("MenuSettings", "ViewMode", "99999"));
    LoadedSettings again = designState();
    ASSERT_TRUE(LoadSettings(twice, again));
    // The list follows the order in which the keys are read, so ComPort comes before ViewMode.
    ASSERT_EQ(again.ignored.size(), 2u);
    EXPECT_EQ(again.ignored[0].key, "ComPort");
    EXPECT_EQ(again.ignored[1].key, "ViewMode");
    EXPECT_EQ(again.settings, "9600,e,7,1");
    EXPECT_EQ(again.viewMode, 0);
    EXPECT_EQ(again.clearMode, 1);
    EXPECT_EQ(again.lastFileOpened, "/home/operator/Kestrova Cmd Set.txt");
}

// In the second case the length 6 covers the digit, four control bytes and the last digit, and
// each control byte becomes one question mark. The literal is split before the final 9 because a
// hex escape would otherwise take that digit in as well.
TEST(LoadSettings, TheIgnoredLineNamesKeyValueAndWhatIsUsed) {
    EXPECT_EQ(
        IgnoredSettingLine({"ComPort", "70000", "1"}),
        "*** Settings file: ComPort=70000 does not fit and was ignored; ComPort is 1 ***\r\n");
    // Bytes of a damaged file cannot act on the pane.
    EXPECT_EQ(
        IgnoredSettingLine({"ViewMode",
                            std::string("9\r\n\x7f\x01"
                                        "9",
                                        6),
                            "0"}),
        "*** Settings file: ViewMode=9????9 does not fit and was ignored; ViewMode is 0 ***\r\n");
}

TEST(LoadSettings, ReadLimits) {
    // The path has 300 characters and is cut to 254. The settings text has 10 + 40 = 50 and the
    // font name 45, and both are cut to 39.
    const std::string path = "/" + std::string(299, 'd');
    const std::string settings = "9600,e,7,1" + std::string(40, ',');
    const std::string name = std::string(45, 'N');
    ProfileText profile;
    profile.set("FileSettings", "LastFileOpened", path);
    profile.set("COMSettings", "Settings", settings);
    profile.set("FontSettings", "TermName", name);
    LoadedSettings loaded = designState();
    LoadSettings(profile, loaded);
    EXPECT_EQ(loaded.lastFileOpened, path.substr(0, 254));
    EXPECT_EQ(loaded.settings, settings.substr(0, 39));
    EXPECT_EQ(loaded.font.name, name.substr(0, 39));
}

// One row of the placement table: the two texts as they stand in the file and the placement they
// must give.
struct PlacementCase {
    const char* settings; // nullptr: no "Settings" key
    const char* windowState;
    Placement expected;
};

// The four numbers are top, left, width and height. Where position plus size passes the screen
// edge, the position becomes 0 and the size fills the screen: left 500 + width 19000 = 19500 is
// more than 19200. Top and height are treated the same way but separately.
TEST(LoadWindowPlacement, SplitClampAndState) {
    // The current state 1 shows that only a value that does not fit falls back to it.
    const Placement current{435, 60, 9885, 6225, 1};
    // Missing trailing parts keep the current values, an empty part in the middle counts as 0, and
    // a fifth number is ignored. One number too large for its type discards all four. Two billion
    // plus two billion exceeds a signed 32-bit integer, so the edge check must not overflow. The
    // state loses its sign, so "-2" gives 2, but "-32768" has no positive 16-bit counterpart and
    // falls back to the current state.
    const PlacementCase cases[] = {
        {" 435, 60, 9885, 6225", " 0", {435, 60, 9885, 6225, 0}},
        {"435,60,9885,6225", "1", {435, 60, 9885, 6225, 1}},
        {" 100, 500, 19000, 3000", " 0", {100, 0, kScreenWidth, 3000, 0}},
        {" 9000, 50, 4000, 3000", " 0", {0, 50, 4000, kScreenHeight, 0}},
        {"-435,-60,-9885,-6225", "-2", {0, 0, kScreenWidth, kScreenHeight, 2}},
        {" 0, 2000000000, 2000000000, 1", " 0", {0, 0, kScreenWidth, 1, 0}},
        {" 10, 20", " 0", {10, 20, 9885, 6225, 0}},
        {" 10,", " 0", {10, 60, 9885, 6225, 0}},
        {" 10,, 30, 40", " 0", {10, 0, 30, 40, 0}},
        {" 10, 20, 30, 40, 50", " 0", {10, 20, 30, 40, 0}},
        {" 1.5, 2.5, 300.5, 400.49", " 0", {2, 2, 300, 400, 0}},
        {"435", " 0", {435, 60, 9885, 6225, 0}},
        {"", "", {435, 60, 9885, 6225, 0}},
        {nullptr, nullptr, {435, 60, 9885, 6225, 0}},
        {" 99999999999, 1, 2, 3", " 0", {435, 60, 9885, 6225, 0}},
        {" 1, 2, 3, 4", "abc", {1, 2, 3, 4, 0}},
        {" 1, 2, 3, 4", " 1.5", {1, 2, 3, 4, 2}},
        {" 1, 2, 3, 4", "-32768", {1, 2, 3, 4, 1}},
    };
    for (const PlacementCase& c : cases) {
        ProfileText profile;
        // A null pointer leaves the key out altogether, which is a different case from writing it
        // with an empty value.
        if (c.settings != nullptr) {
            profile.set("WindowSettings", "Settings", c.settings);
        }
        if (c.windowState != nullptr) {
            profile.set("WindowSettings", "WindowState", c.windowState);
        }
        const Placement p = LoadWindowPlacement(profile, current, kScreenWidth, kScreenHeight);
        const std::string label = c.settings ? c.settings : "(missing)";
        // The fields are checked one by one, so a failure names the number that is off, and the
        // label tells which row it was.
        EXPECT_EQ(p.top, c.expected.top) << label;
        EXPECT_EQ(p.left, c.expected.left) << label;
        EXPECT_EQ(p.width, c.expected.width) << label;
        EXPECT_EQ(p.height, c.expected.height) << label;
        EXPECT_EQ(p.windowState, c.expected.windowState) << label;
    }
}

TEST(LoadWindowPlacement, TheWindowsOwnValuesAreClampedToo) {
    const Placement p =
        LoadWindowPlacement(ProfileText(), Placement{435, 60, 9885, 6225, 1}, 9000, 6000);
    // Top 435 + height 6225 = 6660 passes 6000, and left 60 + width 9885 = 9945 passes 9000, so
    // both directions fill the screen even though nothing came from a file.
    EXPECT_EQ(p.top, 0);
    EXPECT_EQ(p.left, 0);
    EXPECT_EQ(p.width, 9000);
    EXPECT_EQ(p.height, 6000);
    EXPECT_EQ(p.windowState, 0); // missing "WindowState" reads as 0, not the current state
}

} // namespace
} // namespace kestrova
