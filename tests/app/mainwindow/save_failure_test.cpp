// Ctrl+S on a disk with no room left, as the operator meets it: the message names the file
// and the reason, the edits and the "Modified" caption stay, the file on disk is untouched.
#include "window_fixture.h"

#include "tests/support/full_disk.h"

#include <cerrno>
#include <cstring>

namespace kestrova::testing {
namespace {

#if defined(__linux__)
class SaveFailure : public WindowTest {};

TEST_F(SaveFailure, CtrlSOnAFullDiskKeepsTheEditsTheCaptionAndTheFile) {
    test::FullDisk disk;
    if (!disk.skipReason().empty()) {
        GTEST_SKIP() << disk.skipReason();
    }
    const std::string old = "44\r\n72\r\n";
    ASSERT_TRUE(disk.write("Kestrova Cmd Set.txt", old));
    ASSERT_TRUE(disk.fill()) << "free bytes left: " << disk.freeBytes();
    const std::string file = disk.path("Kestrova Cmd Set.txt");

    showActive();
    ASSERT_TRUE(window().LoadFile(file));
    state().LastFileOpened = file;
    window().appendEntry("45"); // a command sent since, appended to the list
    window().selectEntry(1);
    box()->clearFocus();
    box()->setFocus();
    QTest::keyClick(box(), Qt::Key_End);
    QTest::keyClicks(box(), QStringLiteral("1"));
    const std::string modified = "Kestrova Tester * (Modified: " + file + ")";
    ASSERT_EQ(caption(), modified);

    prompts_.answers.push_back(PromptAnswer::Yes); // overwrite the file just opened
    QTest::keyClick(window().windowHandle(), Qt::Key_S, Qt::ControlModifier);

    ASSERT_TRUE(prompts_.asked("File already exists!  Overwrite file " + file + "?"));
    ASSERT_EQ(prompts_.messages.size(), 2u);
    const MessageCall& report = prompts_.messages.back();
    EXPECT_NE(report.text.find(file), std::string::npos) << report.text;
    EXPECT_NE(report.text.find(std::strerror(ENOSPC)), std::string::npos) << report.text;
    EXPECT_EQ(report.buttons, PromptButtons::Ok);

    EXPECT_EQ(caption(), modified);
    EXPECT_TRUE(state().bUnsavedEdits);
    EXPECT_TRUE(state().bCmdTableChanged);
    EXPECT_EQ(window().commandEntries(), (std::vector<std::string>{"44", "72", "45"}));
    EXPECT_EQ(window().commandText(), "721");
    EXPECT_EQ(disk.read("Kestrova Cmd Set.txt"), old);
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"Kestrova Cmd Set.txt", "filler"}));
}
#endif

} // namespace
} // namespace kestrova::testing
