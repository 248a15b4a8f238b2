// The settings file written on a disk that has no room left: the old file stays, and the
// error names the file and the reason.
#include "state/profile_file.h"

#include "fixtures.h"
#include "tests/support/full_disk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kestrova {
namespace {

#if defined(__linux__)
TEST(ProfileFile, AFullDiskLeavesTheOldFileAndSaysWhy) {
    test::FullDisk disk;
    if (!disk.skipReason().empty()) {
        GTEST_SKIP() << disk.skipReason();
    }
    const std::string old = test::readFixture("program_written.ini");
    ASSERT_TRUE(disk.write("Tester.INI", old));
    ASSERT_TRUE(disk.fill()) << "free bytes left: " << disk.freeBytes();

    const std::string path = disk.path("Tester.INI");
    const ProfileFile file(path);
    std::string error;
    EXPECT_FALSE(file.update(
        [](ProfileText& text) { return text.set("COMSettings", "ComPort", " 4"); }, error));
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    EXPECT_EQ(disk.read("Tester.INI"), old);
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"Tester.INI", "filler"}));
}
#endif

} // namespace
} // namespace kestrova
