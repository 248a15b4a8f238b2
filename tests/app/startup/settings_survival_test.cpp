// The settings file across a whole run, faults included: a value out of range costs only its
// own key, and a settings file that cannot be written at exit is reported and left as it was.
#include "app/startup/startup_program.h"
#include "startup_support.h"

#include "tests/support/full_disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using startuptest::ProgramRig;
using startuptest::readFile;
using startuptest::TempFolder;
using startuptest::writeFile;

// Port 1 is the simulated PIN-pad, so the run needs no real port and no dialog.
std::string SettingsText(const std::string& comPort) {
    return "[PortMap]\r\nCOM1=simulator\r\n"
           "[COMSettings]\r\nComPort=" +
           comPort +
           "\r\nSettings=9600,e,7,1\r\n"
           "[MenuSettings]\r\nHeaderMode= 1\r\nViewMode= 2\r\nClearMode= 1\r\n";
}

// The fault as it was found: ComPort out of the 16-bit range, then a plain start and exit.
TEST(SettingsSurvival, ABadComPortIsNamedInThePaneAndCostsNoOtherKey) {
    TempFolder folder;
    const std::string ini = folder.path("Tester.INI");
    writeFile(ini, SettingsText("70000"));
    {
        ProgramRig run(ini);
        run.program.start();
        const std::string pane = run.window().terminal().text();
        EXPECT_NE(pane.find("*** Settings file: ComPort=70000 does not fit and was ignored; "
                            "ComPort is 1 ***\r\n"),
                  std::string::npos)
            << pane;
        EXPECT_EQ(run.program.comm().commPort(), 1);
        EXPECT_EQ(run.window().state().HeaderMode, 1);
        EXPECT_EQ(run.window().state().ViewMode, 2);
        EXPECT_EQ(run.window().state().ClearMode, 1);
        EXPECT_TRUE(run.window().close());
    }
    const std::string saved = readFile(ini);
    EXPECT_EQ(saved.rfind(SettingsText(" 1"), 0), 0u) << saved;
}

// The fault as it was found: a folder at the settings path ended the program at start.
TEST(SettingsSurvival, ASettingsPathThatIsNoFileGivesOneMessageTheDefaultsAndIsLeftAlone) {
    TempFolder folder;
    std::vector<std::string> paths{folder.path("Tester.INI")};
    ASSERT_TRUE(std::filesystem::create_directory(paths[0]));
#ifndef _WIN32
    paths.push_back("/dev/zero"); // a read without end
#endif
    for (const std::string& ini : paths) {
        SCOPED_TRACE(ini);
        ProgramRig run(ini);
        run.program.start();
        ASSERT_EQ(run.prompts.asked.size(), 1u);
        EXPECT_EQ(run.prompts.asked[0].rfind("The settings file cannot be used:\n" + ini + ": ", 0),
                  0u)
            << run.prompts.asked[0];
        EXPECT_EQ(run.program.comm().commPort(), 1); // the default port
        EXPECT_EQ(run.program.settingsFileInUse(), "");
        run.window().state().HeaderMode = 2; // a change a usable file would keep
        EXPECT_TRUE(run.window().close());
        EXPECT_EQ(run.prompts.asked.size(), 1u) << run.prompts.asked.back();
    }
    EXPECT_TRUE(std::filesystem::is_directory(paths[0]));
    EXPECT_TRUE(std::filesystem::is_empty(paths[0]));
}

#if defined(__linux__)
TEST(SettingsSurvival, ASettingsFileThatCannotBeWrittenAtExitIsReportedAndKept) {
    test::FullDisk disk;
    if (!disk.skipReason().empty()) {
        GTEST_SKIP() << disk.skipReason();
    }
    const std::string old = SettingsText(" 1");
    ASSERT_TRUE(disk.write("Tester.INI", old));
    const std::string ini = disk.path("Tester.INI");
    ProgramRig run(ini);
    run.program.start();
    run.window().state().HeaderMode = 2; // a change this run would keep
    ASSERT_TRUE(disk.fill()) << "free bytes left: " << disk.freeBytes();
    run.prompts.asked.clear();

    EXPECT_TRUE(run.window().close());
    ASSERT_EQ(run.prompts.asked.size(), 1u);
    const std::string& message = run.prompts.asked[0];
    EXPECT_EQ(message.rfind("The settings file could not be written.\n" + ini + ": ", 0), 0u)
        << message;
    EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
    EXPECT_EQ(disk.read("Tester.INI"), old);
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"Tester.INI", "filler"}));
}
#endif

} // namespace
} // namespace kestrova
