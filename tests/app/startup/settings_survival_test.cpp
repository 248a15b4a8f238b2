// The settings file across a whole run, faults included: a value out of range costs only its
// own key, and a settings file that cannot be written at exit is reported and left as it was.
#include "app/startup/startup_program.h"
#include "startup_support.h"

#include "tests/support/full_disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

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
