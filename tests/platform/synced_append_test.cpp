#include "platform/synced_append.h"

#include "tests/support/full_disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kestrova {
namespace {

// Records go on the end, the file made on first use; a record the full disk takes only in
// part is cut back, so the file holds whole records only and the reason names the file.
TEST(SyncedAppend, AddsWholeRecordsAndCutsBackOneTheDiskRefuses) {
#if !defined(__unix__)
    GTEST_SKIP() << "a full disk is made with a tmpfs";
#else
    test::FullDisk disk("64k");
    if (!disk.skipReason().empty()) {
        GTEST_SKIP() << disk.skipReason();
    }
    const std::string path = disk.path("rows");
    std::string error;
    ASSERT_TRUE(AppendSynced(path, "first\n", error)) << error;
    ASSERT_TRUE(AppendSynced(path, "second\n", error)) << error;
    EXPECT_EQ(disk.read("rows"), "first\nsecond\n");

    ASSERT_TRUE(disk.fill());
    // Room for part of the record only: the write goes part way, then the disk refuses.
    const std::string filler = disk.path("filler");
    std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - 16 * 1024);
    ASSERT_GE(disk.freeBytes(), 8u * 1024);
    EXPECT_FALSE(AppendSynced(path, std::string(256 * 1024, 'x') + "\n", error));
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(disk.read("rows"), "first\nsecond\n");

    ASSERT_TRUE(TruncateSynced(path, 6, error)) << error;
    EXPECT_EQ(disk.read("rows"), "first\n");
#endif
}

} // namespace
} // namespace kestrova
