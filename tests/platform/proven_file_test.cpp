/*
 * Checks that a file is either replaced in full or left as it was, with a reason given when the
 * write fails. The tests go from ordinary writes and refused paths, through faults injected into
 * single file calls, to a disk that is really full. Most of them compare three things afterwards:
 * the file's bytes, the error text and the list of names in the folder, which would show a
 * leftover working file. WriteFileProven returns true on success, while WriteFileProvenWith
 * returns an empty optional on success and a reason on failure.
 */
#include "platform/proven_file.h"

#include "tests/support/faulty_file_calls.h"
#include "tests/support/full_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/stat.h>
#endif

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using test::FaultyCalls;
using test::reasonOf;

// Paths in these tests are UTF-8, as the proven write takes them, on every system.
fs::path fromUtf8(const std::string& path) {
    // A path built from char8_t text is read as UTF-8 on every system. From plain char text it
    // would be read in the system's own encoding, which on Windows can spoil a name such as "Prüf
    // Satz.txt".
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string toUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Gives each test a folder of its own, so names() can be compared with the complete list of files
// that the test expects.
class ProvenFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps runs at the same time apart, and the test name shows where a
        // folder left behind came from.
        dir = fs::temp_directory_path() /
              ("kt_proven_" + std::to_string(std::random_device{}()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        // With an error code remove_all reports a failure without throwing, so cleaning up cannot
        // fail a test.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string pathOf(const std::string& name) const { return toUtf8(dir / fromUtf8(name)); }

    static void writeRaw(const std::string& path, const std::string& bytes) {
        // Binary mode keeps line ends and zero bytes as given. The stream closes on return, so the
        // bytes are in the file before the test goes on.
        std::ofstream out(fromUtf8(path), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static std::string readRaw(const std::string& path) {
        std::ifstream in(fromUtf8(path), std::ios::binary);
        if (!in) {
            // A marker instead of an empty string, so that a missing file is not taken for an
            // empty one.
            return "<unreadable>";
        }
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) {
            found.push_back(toUtf8(entry.path().filename()));
        }
        // The order in which a folder is listed is not fixed, so the names are sorted before they
        // are compared.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir;
};

// Old content with every byte value, so "intact" means byte for byte.
std::string OldBytes() {
    std::string bytes = "44\r\n";
    // The counter is an int because it has to reach 256 to end the loop, which a single byte
    // cannot hold. The result is 260 bytes: four of text and 256 values, zero included.
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

TEST_F(ProvenFile, WritesNewFilesAndReplacesOldOnes) {
    const std::string path = pathOf("Prüf Satz.txt");
    // Starts with text in it to show that a successful write clears the error.
    std::string error = "stale";
    ASSERT_TRUE(WriteFileProven(path, OldBytes(), error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(readRaw(path), OldBytes());

    // Four bytes replace 260, so any tail of the old content would show up. The empty write after
    // it is valid too and must leave an empty file, not remove it.
    ASSERT_TRUE(WriteFileProven(path, "72\r\n", error)) << error;
    EXPECT_EQ(readRaw(path), "72\r\n");
    ASSERT_TRUE(WriteFileProven(path, "", error)) << error;
    EXPECT_EQ(readRaw(path), "");
    EXPECT_EQ(names(), std::vector<std::string>{"Prüf Satz.txt"});
}

#if defined(__unix__)
TEST_F(ProvenFile, KeepsPermissionsAndWritesThroughALink) {
    const std::string target = pathOf("real.ini");
    const std::string link = pathOf("link.ini");
    writeRaw(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink(target, link);

    std::string error;
    ASSERT_TRUE(WriteFileProven(link, "new", error)) << error;
    // Renaming a new file onto the link's own name would turn the link into a plain file. The link
    // must remain, and its target must get the new bytes and keep mode 0640.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readRaw(target), "new");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), (std::vector<std::string>{"link.ini", "real.ini"}));
}
#endif

// The system's words differ (Windows has its own texts): where they are not checked, the
// reason must still be there.
TEST_F(ProvenFile, RefusesWhatIsNoFileAndNamesIt) {
    const std::string folder = pathOf("folder");
    fs::create_directory(fromUtf8(folder));
    const std::string plain = pathOf("plain.txt");
    writeRaw(plain, "keep");
    struct Case {
        std::string path;
        std::string reason; // empty: any
    };
    std::vector<Case> cases{
        {folder, "folder"},
        {pathOf("no such folder/set.txt"), ""},
        {plain + "/set.txt", ""},
        {"", "No file name"},
    };
    std::vector<std::string> expectedNames{"folder", "plain.txt"};
#if defined(__unix__)
    // The indexes follow the order of the list above: 1 is the missing folder, 2 the path that
    // goes through a plain file.
    cases[1].reason = reasonOf(ENOENT);
    cases[2].reason = reasonOf(ENOTDIR);
    const std::string pipe = pathOf("pipe.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    cases.push_back({pipe, "Not a regular file"});
    // The list must stay sorted like the result of names(), and "pipe.txt" belongs between
    // "folder" and "plain.txt".
    expectedNames.insert(expectedNames.begin() + 1, "pipe.txt");
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(WriteFileProven(c.path, "44\r\n", error));
        // The message starts with the path as given. For the empty path that means it starts with
        // ": ".
        EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
        EXPECT_GT(error.size(), c.path.size() + 2) << error;
        // An empty expected reason is found in any text, so the size check above is what proves
        // that some reason follows the path.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(readRaw(plain), "keep");
    EXPECT_TRUE(fs::is_directory(fromUtf8(folder)));
    EXPECT_EQ(names(), expectedNames);
}

TEST_F(ProvenFile, EveryInjectedFaultBeforeTheRenameKeepsTheOldFile) {
    using Fault = FaultyCalls::Fault;
    // Each row names a fault, the reason expected and the step at which it must be noticed.
    // WriteClaimsAll is the case where the write itself reports no error, so it is the size check
    // that has to find it.
    const struct {
        Fault fault;
        std::string reason;
        std::string step;
    } cases[] = {
        {Fault::CreateFails, reasonOf(EACCES), "creating"},
        {Fault::WriteNoSpace, reasonOf(ENOSPC), "writing"},
        {Fault::ShortThenNoSpace, reasonOf(ENOSPC), "writing"},
        {Fault::WriteClaimsAll, "bytes reached the disk", "checking the size"},
        {Fault::WriteMakesNoHeadway, "accepted 0 of", "writing"},
        {Fault::SyncIo, reasonOf(EIO), "syncing to disk"},
        {Fault::CloseIo, reasonOf(EIO), "closing"},
        {Fault::SizeFails, reasonOf(EIO), "checking the size"},
        {Fault::RenameFails, reasonOf(EXDEV), "replacing the old file"},
    };
    const std::string path = pathOf("Kestrova Cmd Set.txt");
    const std::string fresh(10000, 'n');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason + " / " + c.step);
        // The old content is written again for each row, so a row does not depend on what the one
        // before it left.
        writeRaw(path, OldBytes());
        FaultyCalls calls(c.fault);
        const auto failed = WriteFileProvenWith(calls, path, fresh);
        ASSERT_TRUE(failed.has_value());
        EXPECT_NE(failed->reason.find(c.reason), std::string::npos) << failed->reason;
        EXPECT_NE(failed->reason.find(c.step), std::string::npos) << failed->reason;
        EXPECT_EQ(readRaw(path), OldBytes());
        EXPECT_EQ(names(), std::vector<std::string>{"Kestrova Cmd Set.txt"});
    }
    // The same calls without a fault do replace it.
    FaultyCalls healthy(Fault::None);
    EXPECT_FALSE(WriteFileProvenWith(healthy, path, fresh).has_value());
    EXPECT_EQ(readRaw(path), fresh);
}

// The folder is synced after the rename, so at this point the new content is already in place. A
// caller therefore cannot conclude from a failure alone that the old file is still there.
TEST_F(ProvenFile, AFolderThatCannotBeSyncedIsReportedThoughTheFileIsReplaced) {
    const std::string path = pathOf("Tester.INI");
    writeRaw(path, OldBytes());
    FaultyCalls calls(FaultyCalls::Fault::FolderSyncFails);
    const auto failed = WriteFileProvenWith(calls, path, "new");
    ASSERT_TRUE(failed.has_value());
    EXPECT_NE(failed->reason.find(reasonOf(EIO)), std::string::npos) << failed->reason;
    EXPECT_EQ(readRaw(path), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"Tester.INI"});
}

#if defined(__linux__)
TEST(ProvenFileOnAFullDisk, FailsWithTheReasonAndKeepsTheOldFile) {
    test::FullDisk disk;
    // Where the full disk cannot be set up, the test is skipped with the reason and does not fail.
    if (!disk.skipReason().empty()) {
        GTEST_SKIP() << disk.skipReason();
    }
    // The old file has to be written before the disk is filled, as there would be no room for it
    // afterwards.
    ASSERT_TRUE(disk.write("Kestrova Cmd Set.txt", OldBytes()));
    ASSERT_TRUE(disk.fill()) << "free bytes left: " << disk.freeBytes();

    const std::string path = disk.path("Kestrova Cmd Set.txt");
    // The four bytes would fit into the space of the old 260, yet that write must fail too: the
    // new content needs room of its own while the old file is kept.
    for (const std::string& fresh : {std::string("45\r\n"), std::string(20000, 'x')}) {
        SCOPED_TRACE(fresh.size());
        std::string error;
        EXPECT_FALSE(WriteFileProven(path, fresh, error));
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(reasonOf(ENOSPC)), std::string::npos) << error;
        EXPECT_EQ(disk.read("Kestrova Cmd Set.txt"), OldBytes());
        EXPECT_EQ(disk.names(), (std::vector<std::string>{"Kestrova Cmd Set.txt", "filler"}));
    }
}
#endif

} // namespace
} // namespace kestrova
