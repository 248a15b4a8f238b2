// A command-set save that fails on the way to the disk keeps the old file and says why.
#include "cmdsets/command_set_file.h"
#include "cmdsets/command_set_format.h"

#include "tests/support/faulty_file_calls.h"
#include "tests/support/full_disk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::FaultyCalls;
using test::reasonOf;

// Spaces, high bytes and a NUL make any text conversion of the old file show up in the byte
// comparison.
const std::vector<std::string> kOld{"44", "   ", std::string("\x80\xFF\0", 3)};
// 500 lines of 12 bytes each, line end included, so 6000 bytes that share nothing with the old
// set.
const std::vector<std::string> kNew(500, "0123456789");

// Opened without text mode, so line ends arrive untranslated. The marker text can never equal a
// serialized set, so a missing file fails the comparison.
std::string readRaw(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<unreadable>";
}

TEST(CommandSetSave, InjectedDiskFaultsKeepTheOldFileAndNameTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("Kestrova Cmd Set.txt").toStdString();
    const struct {
        FaultyCalls::Fault fault;
        int code;
    } cases[] = {
        {FaultyCalls::Fault::WriteNoSpace, ENOSPC},
        {FaultyCalls::Fault::ShortThenNoSpace, ENOSPC},
        {FaultyCalls::Fault::SyncIo, EIO},
        {FaultyCalls::Fault::RenameFails, EXDEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(reasonOf(c.code));
        // The old set is written afresh for each fault, through the overload without injected
        // calls, so no case depends on what the one before left behind.
        ASSERT_FALSE(WriteCommandSetFile(path, kOld).has_value());
        FaultyCalls calls(c.fault);
        const std::optional<FileError> error = WriteCommandSetFile(calls, path, kNew);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->path, path);
        // The reason may hold more than the system's wording, so it is searched and not compared
        // whole.
        EXPECT_NE(error->reason.find(reasonOf(c.code)), std::string::npos) << error->reason;
        EXPECT_EQ(readRaw(path), SerializeCommandSet(kOld));
        // Hidden files are listed too, so a temporary file left by the failed save would be
        // noticed even with a dot name.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Kestrova Cmd Set.txt")});
    }
}

#if defined(__linux__)
// The fault as it was reported: on a full disk the save said nothing and left an empty file.
TEST(CommandSetSave, AFullDiskKeepsTheOldFileByteForByte) {
    test::FullDisk disk;
    if (!disk.skipReason().empty()) {
        GTEST_SKIP() << disk.skipReason();
    }
    // The old set has to be on the disk before fill() uses up the space.
    ASSERT_TRUE(disk.write("Kestrova Cmd Set.txt", SerializeCommandSet(kOld)));
    ASSERT_TRUE(disk.fill()) << "free bytes left: " << disk.freeBytes();
    const std::string path = disk.path("Kestrova Cmd Set.txt");
    // One set of 4 bytes and one of 6000: a tiny save must fail as plainly as a large one.
    for (const std::vector<std::string>& entries : {std::vector<std::string>{"45"}, kNew}) {
        SCOPED_TRACE(entries.size());
        const std::optional<FileError> error = WriteCommandSetFile(path, entries);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->path, path);
        EXPECT_NE(error->reason.find(reasonOf(ENOSPC)), std::string::npos) << error->reason;
        EXPECT_EQ(disk.read("Kestrova Cmd Set.txt"), SerializeCommandSet(kOld));
        // Only the old set and the filler may remain, so a failed save leaves no partial file.
        EXPECT_EQ(disk.names(), (std::vector<std::string>{"Kestrova Cmd Set.txt", "filler"}));
    }
}
#endif

} // namespace
} // namespace kestrova
