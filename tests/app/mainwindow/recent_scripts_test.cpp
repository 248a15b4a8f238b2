// The pure parts of the window's run loop: the recent scripts and their place in the
// settings file, the names derived from a script's path, a failure's details.
#include "app/mainwindow/recent_scripts.h"
#include "app/mainwindow/script_paths.h"
#include "app/mainwindow/test_run_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::testing {
namespace {

using List = std::vector<std::string>;

// Each row names a whole list before and after, so a wrong order, a lost entry and a wrong length
// all fail alike, and the row's text says which case it was.
TEST(RecentScripts, MostRecentFirstWithoutCopiesAtMostFive) {
    struct Case {
        const char* what;
        List before;
        std::string path;
        List after;
    };
    // In the full list given "/5" again, the old copy goes before the limit of five counts, so
    // "/1" to "/4" all stay. Given "/6", five others remain, and the last of them, "/5", is
    // dropped. An empty path is no script and leaves the list as it was.
    const Case cases[] = {
        {"first", {}, "/t/a.txt", {"/t/a.txt"}},
        {"new in front", {"/t/a.txt", "/t/b.txt"}, "/t/c.txt", {"/t/c.txt", "/t/a.txt", "/t/b.txt"}},
        {"copy moves to front",
         {"/t/a.txt", "/t/b.txt", "/t/c.txt"},
         "/t/c.txt",
         {"/t/c.txt", "/t/a.txt", "/t/b.txt"}},
        {"already first", {"/t/a.txt", "/t/b.txt"}, "/t/a.txt", {"/t/a.txt", "/t/b.txt"}},
        {"sixth drops the oldest",
         {"/1", "/2", "/3", "/4", "/5"},
         "/6",
         {"/6", "/1", "/2", "/3", "/4"}},
        {"copy of the last in a full list",
         {"/1", "/2", "/3", "/4", "/5"},
         "/5",
         {"/5", "/1", "/2", "/3", "/4"}},
        {"empty path", {"/t/a.txt"}, "", {"/t/a.txt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithRecentScript(c.before, c.path), c.after) << c.what;
    }
}

// One profile goes through three saves in turn, each over what the one before left, so every save
// after the first also has to clear a longer or different list.
TEST(RecentScripts, SettingsRoundTripLeavesOtherKeysAlone) {
    // The section starts with three entries and the first save writes four, so it has to replace
    // the old values and add a key as well.
    const std::string before = "[FileSettings]\r\nLastFileOpened=/data/set.txt\r\n"
                               "[RecentScripts]\r\nScript1=/old/one.txt\r\nScript2=/old/two.txt\r\n"
                               "Script3=/old/three.txt\r\n";
    ProfileText profile(before);
    // Values that a settings file could easily change on the way: a blank inside, a blank at the
    // end, quotes that belong to the path, and an ampersand. Each must come back character for
    // character.
    const List odd = {"/bench/smoke test.txt", "/bench/ends in blank ", "\"/quoted\"",
                      "/a&b/run.txt"};
    ASSERT_TRUE(SaveRecentScripts(profile, odd));
    EXPECT_EQ(LoadRecentScripts(profile), odd) << profile.bytes();
    EXPECT_EQ(profile.get("FileSettings", "LastFileOpened"), "/data/set.txt");

    // A shorter list leaves no stale entry behind.
    ASSERT_TRUE(SaveRecentScripts(profile, {"/only.txt"}));
    EXPECT_EQ(LoadRecentScripts(profile), List{"/only.txt"});
    // Loading could hide a leftover entry, so the raw bytes are searched for the paths the file
    // began with.
    EXPECT_EQ(profile.bytes().find("/old/"), std::string::npos);

    // A path the file cannot hold is left out, the rest kept.
    EXPECT_FALSE(SaveRecentScripts(profile, {"/bad\nname.txt", "/good.txt"}));
    EXPECT_EQ(LoadRecentScripts(profile), List{"/good.txt"});

    // A file written by hand: gaps and copies do not make entries.
    const ProfileText hand("[RecentScripts]\nScript2=/b.txt\nScript3=/b.txt\nScript5=/e.txt\n");
    // Script1 and Script4 are missing and Script3 repeats Script2. Loading goes on past a gap
    // instead of stopping at it, so Script5 is still found and the result has two entries.
    EXPECT_EQ(LoadRecentScripts(hand), (List{"/b.txt", "/e.txt"}));
}

TEST(ScriptPaths, NamesFromAScriptPath) {
    struct Case {
        const char* path;
        const char* base;
        const char* folder;
        const char* report;
        const char* caption;
    };
    // The report takes the place of the last extension only: "smoke.v2.txt" gives "smoke.v2.xml".
    // A dot that begins the name starts no extension, so ".hidden" gives ".hidden.xml". A file in
    // the root keeps "/" as its folder, and a bare name has none, which leaves the brackets out of
    // the caption. In a caption "&" marks the shortcut key, so an ampersand from the path is
    // doubled to show as one.
    const Case cases[] = {
        {"/bench/tests/smoke.txt", "smoke.txt", "/bench/tests", "/bench/tests/smoke.xml",
         "&1 smoke.txt  (/bench/tests)"},
        {"C:\\bench\\smoke.v2.txt", "smoke.v2.txt", "C:\\bench", "C:\\bench\\smoke.v2.xml",
         "&1 smoke.v2.txt  (C:\\bench)"},
        {"/smoke", "smoke", "/", "/smoke.xml", "&1 smoke  (/)"},
        {"smoke.txt", "smoke.txt", "", "smoke.xml", "&1 smoke.txt"},
        {"/t/.hidden", ".hidden", "/t", "/t/.hidden.xml", "&1 .hidden  (/t)"},
        {"/R&D/a&b.txt", "a&b.txt", "/R&D", "/R&D/a&b.xml", "&1 a&&b.txt  (/R&&D)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(ScriptFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(JUnitReportPathFor(c.path), c.report) << c.path;
        EXPECT_EQ(RecentScriptCaption(0, c.path), c.caption) << c.path;
    }
    // The index counts from 0 and the caption from 1, so index 4 gets the shortcut 5.
    EXPECT_EQ(RecentScriptCaption(4, "/t/x.txt"), "&5 x.txt  (/t)");
}

TEST(TestRunTexts, FailureDetailsPutExpectedAndGotOnLinesOfTheirOwn) {
    StepResult failed;
    failed.index = 2;
    failed.total = 5;
    failed.fileName = "/bench/tests/smoke.txt";
    failed.line = 7;
    failed.command = "72";
    failed.verdict = StepVerdict::Fail;
    failed.elapsedMs = 41;
    failed.reason = "the response differs";
    failed.expected = "<STX>721*";
    failed.got = "<STX>720<ETX>6 [02 37 32 30 03 36]";
    // The step line's own form (the runner's) stays; expected and got leave it for lines of
    // their own, so neither is cut at the window's edge.
    const std::string text = FailureDetailText(WithScriptBaseName(failed));
    // The first line break parts the step line from the expected and got lines; the two sides are
    // checked separately below.
    const std::size_t headEnd = text.find('\n');
    ASSERT_NE(headEnd, std::string::npos);
    const std::string head = text.substr(0, headEnd);
    EXPECT_NE(head.find("smoke.txt:7"), std::string::npos) << head;
    // The step was given its full path, so a missing "/bench" shows that WithScriptBaseName took
    // the folder away.
    EXPECT_EQ(head.find("/bench"), std::string::npos) << head;
    EXPECT_NE(head.find("the response differs"), std::string::npos) << head;
    // "<STX>" occurs only in expected and got, so finding it here would mean that one of them was
    // still in the step line.
    EXPECT_EQ(head.find("<STX>"), std::string::npos) << head;
    EXPECT_EQ(text.substr(headEnd + 1), "    expected: <STX>721*\n"
                                        "    got:      <STX>720<ETX>6 [02 37 32 30 03 36]\n");
    // A step that failed with nothing to compare gets no empty "expected:" line. The search is
    // sound because the reason text does not hold that word itself.
    failed.expected.clear();
    failed.got.clear();
    EXPECT_EQ(FailureDetailText(failed).find("expected"), std::string::npos);

    RunSummary summary;
    summary.counts.passed = 3;
    EXPECT_EQ(RunVerdictText(summary), "PASS");
    // Stopped and failed are set one at a time, with stopped cleared in between, so each is shown
    // to turn three passed steps into FAIL by itself.
    summary.stopped = true; // cut short without a failed step (stopped in a pause)
    EXPECT_EQ(RunVerdictText(summary), "FAIL");
    summary.stopped = false;
    summary.counts.failed = 1;
    EXPECT_EQ(RunVerdictText(summary), "FAIL");
}

} // namespace
} // namespace kestrova::testing
