/*
 * Checks the command-line functions and the built-in demonstration data without opening a window.
 * Tables of argument lists go through ParseProgramOptions, WantsHelp and WithoutToolkitOptions,
 * and the outcome is compared field by field or by the start of the error text. The demonstration
 * settings and command set are then read back through the same profile, port map and catalogue
 * functions that interpret such text, so the two sides have to agree.
 */
#include "state/profile_file.h"
#include "app/startup/program_options.h"
#include "commands/catalogue.h"
#include "link/port_numbering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

TEST(ProgramOptions, ParsesTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool demo;
        std::string settings;
        std::string paneDump;
        bool help;
        std::string errorStart; // empty: understood
    };
    // An option's value may follow as the next argument or after "=", and blanks inside it are
    // kept. "--settings=" with nothing behind it is refused just like a bare "--settings".
    // "--demos" and "--settingsx=a" show that a known name at the start of an argument is not
    // enough.
    const Case cases[] = {
        {{}, false, "", "", false, ""},
        {{"--demo"}, true, "", "", false, ""},
        {{"--settings", "/tmp/a b.INI"}, false, "/tmp/a b.INI", "", false, ""},
        {{"--settings=/tmp/x.INI"}, false, "/tmp/x.INI", "", false, ""},
        {{"--pane-dump", "p.txt", "--settings", "s.INI"}, false, "s.INI", "p.txt", false, ""},
        {{"--demo", "--pane-dump=p.txt"}, true, "", "p.txt", false, ""},
        {{"-h"}, false, "", "", true, ""},
        {{"--help", "--demo"}, true, "", "", true, ""},
        {{"--settings"}, false, "", "", false, "--settings needs"},
        {{"--settings="}, false, "", "", false, "--settings needs"},
        {{"--pane-dump"}, false, "", "", false, "--pane-dump needs"},
        {{"--demo", "--settings", "s.INI"}, true, "s.INI", "", false, "--demo and --settings"},
        {{"--demos"}, false, "", "", false, "unknown argument: --demos"},
        {{"--settingsx=a"}, false, "", "", false, "unknown argument"},
        {{"COM3"}, false, "", "", false, "unknown argument: COM3"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) {
            line += a + " ";
        }
        SCOPED_TRACE(line);
        const ProgramOptionsResult result = ParseProgramOptions(c.args);
        // For a refused line only the start of the error is compared; the demo, settings and dump
        // values in such a row are not looked at.
        if (c.errorStart.empty()) {
            EXPECT_EQ(result.error, "");
            EXPECT_EQ(result.options.demo, c.demo);
            EXPECT_EQ(result.options.settingsPath, c.settings);
            EXPECT_EQ(result.options.paneDumpPath, c.paneDump);
            EXPECT_EQ(result.options.showHelp, c.help);
        } else {
            EXPECT_EQ(result.error.rfind(c.errorStart, 0), 0u) << result.error;
        }
        // Help is checked outside the branch, so WantsHelp has to give the right answer for
        // refused lines too.
        EXPECT_EQ(WantsHelp(c.args), c.help);
    }
}

TEST(ProgramOptions, TheToolkitsOwnOptionsAreLeftToItWhenTheProgramsAreChecked) {
    // A toolkit option that takes a value removes the next argument as well: "-platform offscreen"
    // goes as a pair, while "-style=fusion" and "-reverse" go alone. The unknown "--bogus" stays,
    // so that the program's own parser can still refuse it.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"-platform", "offscreen", "--demo"}, {"--demo"}},
        {{"--platform", "offscreen", "-style=fusion", "-reverse", "--log", "x"}, {"--log", "x"}},
        {{"--bogus", "-qwindowtitle", "T"}, {"--bogus"}},
    };
    for (const auto& [args, kept] : cases) {
        EXPECT_EQ(WithoutToolkitOptions(args), kept);
    }
    EXPECT_TRUE(WantsVersion({"--demo", "--version"}));
    EXPECT_FALSE(WantsVersion({"--demo"}));
}

TEST(ProgramOptions, UsageNamesEveryOption) {
    const std::string usage = ProgramUsage();
    for (const char* option : {"--demo", "--settings FILE", "--pane-dump FILE", "--help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(ProgramOptions, DemoSettingsMapTheSavedPortToTheSimulator) {
    const ProfileText profile(DemoSettingsText());
    const PortMap map = PortMapFromEntries(profile.getSection("PortMap"));
    // This has to be an ASSERT: at() in the next check throws when the port is missing from the
    // map.
    ASSERT_EQ(map.count(kDemoPortNumber), 1u);
    EXPECT_EQ(map.at(kDemoPortNumber), kSimulatorTarget);
    EXPECT_EQ(profile.get("COMSettings", "ComPort"), std::to_string(kDemoPortNumber));
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

// Every line of the demonstration set is a comment or a command the catalogue knows, so a
// first demonstration run shows a description for whatever the operator picks.
TEST(ProgramOptions, DemoCommandSetHoldsOnlyKnownCommandsAndComments) {
    const std::vector<std::string> entries = DemoCommandSet();
    // front() on an empty vector or string is undefined, so this and the ASSERT in the loop must
    // come before it.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().front(), ';');
    for (const std::string& entry : entries) {
        ASSERT_FALSE(entry.empty());
        const CommandLookup found = LookUpCommandText(entry, false);
        if (entry.front() == ';') {
            EXPECT_EQ(found.format, "(comment)") << entry;
        } else {
            // A description of one blank is what counts as unknown here, so comparing with an
            // empty string would let unknown commands through.
            EXPECT_NE(found.description, " ") << entry;
        }
    }
}

} // namespace
} // namespace kestrova
