/*
 * Checks reading and writing of command set files on a real file system, mostly on what happens
 * when something goes wrong. The fixture gives each test an empty folder, and its raw helpers go
 * around the code under test, so the bytes on disk are judged independently. The rules that run
 * through the tests are that an error carries the path exactly as passed plus a reason, and that a
 * failed write leaves the old file as it was with nothing extra beside it.
 */
#include "cmdsets/command_set_file.h"
#include "cmdsets/command_set_format.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>
#include <vector>

#if defined(__unix__)
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrova {
namespace {

using Entries = std::vector<std::string>;

class CommandSetFile : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::string pathOf(const QString& name) const { return dir.filePath(name).toStdString(); }

    // Returns void because the ASSERT macros need that. A failure here leaves only this helper;
    // the calling test is marked failed but runs on.
    static void writeRaw(const std::string& path, const std::string& bytes) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
                  static_cast<qint64>(bytes.size()));
    }

    static std::string readRaw(const std::string& path) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) {
            // A marker instead of an empty string, since an empty file is a valid result that one
            // test expects.
            return "<unreadable>";
        }
        return file.readAll().toStdString();
    }

    QStringList filesInDir() const {
        // Hidden files are listed too, so a leftover temporary file whose name starts with a dot
        // would be noticed.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir;
};

// Entries that careless trimming or text conversion would damage: blanks only, blanks at both
// ends, and a backslash sequence that is plain text, not the byte it spells.
Entries AllByteEntries() {
    Entries entries{"44", "   ", "  lead and trail  ", "; comment", "01\\x1C9"};
    std::string high;
    // The counter is an int because an 8-bit one could never reach 256. CR and LF are left out
    // since they end a line in the file, which leaves 254 byte values, NUL among them.
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n') {
            high.push_back(static_cast<char>(b));
        }
    }
    entries.push_back(high);
    return entries;
}

TEST_F(CommandSetFile, WritesExactBytesAndReadsThemBack) {
    // The name is not ASCII: paths travel as UTF-8.
    const std::string path = pathOf(QStringLiteral("Prüf Satz ü.txt"));
    const Entries entries = AllByteEntries();
    ASSERT_FALSE(WriteCommandSetFile(path, entries).has_value());
    EXPECT_EQ(readRaw(path), SerializeCommandSet(entries));
    EXPECT_TRUE(QFile::exists(QString::fromUtf8(path)));

    const LoadResult loaded = ReadCommandSetFile(path);
    EXPECT_FALSE(loaded.error.has_value());
    EXPECT_EQ(loaded.entries, entries);
    EXPECT_EQ(loaded.droppedLines, 0u);
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("Prüf Satz ü.txt")});
}

TEST_F(CommandSetFile, ReadsFilesOfOtherToolsAndReportsDroppedLines) {
    const std::string path = pathOf("other.txt");
    // The empty line gives no entry but the line of two spaces does, and a lone CR ends a line
    // just as LF does. That makes 44, two spaces, 45 and 46; the loop adds 1000 more for 1004 in
    // all, which is over the limit.
    std::string bytes = "44\n\n  \n45\r46";
    for (int i = 0; i < 1000; ++i) {
        bytes += "\nx";
    }
    writeRaw(path, bytes);
    const LoadResult loaded = ReadCommandSetFile(path);
    ASSERT_FALSE(loaded.error.has_value());
    ASSERT_EQ(loaded.entries.size(), kMaxCommandSetEntries);
    EXPECT_EQ(loaded.entries[0], "44");
    EXPECT_EQ(loaded.entries[1], "  ");
    EXPECT_EQ(loaded.entries[2], "45");
    EXPECT_EQ(loaded.entries[3], "46");
    EXPECT_EQ(loaded.droppedLines, 3u);
}

TEST_F(CommandSetFile, ReplacingAFileKeepsItsPermissions) {
    const std::string path = pathOf("set.txt");
    // Longer than the replacement, so a write that did not cut the file off would leave a visible
    // tail.
    writeRaw(path, "old contents that are longer than the new ones\r\n");
    const QFileDevice::Permissions perms =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(path), perms));

    ASSERT_FALSE(WriteCommandSetFile(path, {"72"}).has_value());
    EXPECT_EQ(readRaw(path), "72\r\n");
    // The mask keeps the owner, group and other bits and drops Qt's separate "user" bits, which
    // describe the rights of whoever runs the test. The value expected here is 0x6040.
    EXPECT_EQ(QFile::permissions(QString::fromStdString(path)) & 0x7077, perms & 0x7077);
    // An empty list makes an empty file, not a single line end.
    ASSERT_FALSE(WriteCommandSetFile(path, {}).has_value());
    EXPECT_EQ(readRaw(path), "");
}

TEST_F(CommandSetFile, ReadErrorsNameTheFileAndTheReason) {
    const std::string big = pathOf("big.txt");
    {
        QFile file(QString::fromStdString(big));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing gives a file one byte over the limit without having to write that much data.
        ASSERT_TRUE(file.resize(kMaxCommandSetFileBytes + 1));
    }
    const std::string missing = pathOf("missing.txt");
    const std::string folder = dir.path().toStdString();
    // Four different causes: no file, a folder, a file that is too large and an empty path. None
    // may return a partial list of entries.
    for (const std::string& path : {missing, folder, big, std::string()}) {
        SCOPED_TRACE(path);
        const LoadResult loaded = ReadCommandSetFile(path);
        ASSERT_TRUE(loaded.error.has_value());
        EXPECT_EQ(loaded.error->path, path);
        EXPECT_FALSE(loaded.error->reason.empty());
        EXPECT_TRUE(loaded.entries.empty());
    }
    EXPECT_NE(ReadCommandSetFile(missing).error->reason.find("No such file"), std::string::npos)
        << ReadCommandSetFile(missing).error->reason;
}

TEST_F(CommandSetFile, WriteErrorsNameTheFileAndTheReason) {
    const std::string plainFile = pathOf("plain.txt");
    writeRaw(plainFile, "keep\r\n");
    const std::string folder = pathOf("folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const std::string paths[] = {
        pathOf("no such folder/set.txt"),
        plainFile + "/set.txt", // the parent is a file, not a folder
        folder,                 // the target is a folder
        std::string(),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::optional<FileError> error = WriteCommandSetFile(path, {"44"});
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->path, path);
        EXPECT_FALSE(error->reason.empty());
    }
    EXPECT_EQ(readRaw(plainFile), "keep\r\n");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());
}

TEST_F(CommandSetFile, ReadOnlyFolderRefusesTheWriteAndKeepsTheOldFile) {
#if defined(__unix__)
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: folder permissions do not stop root from writing";
    }
#endif
    const std::string path = pathOf("set.txt");
    writeRaw(path, "old\r\n");
    const QString folder = dir.path();
    const QFileDevice::Permissions before = QFile::permissions(folder);
    // Without write permission on the folder no file can be created or renamed in it, but set.txt
    // itself stays writable. Overwriting it in place would succeed, so the error expected below
    // also rules out that way round.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const std::optional<FileError> error = WriteCommandSetFile(path, {"new"});
    // Restored before the assertions, because a failing ASSERT leaves the test at once and the
    // temporary folder could then not be removed.
    QFile::setPermissions(folder, before);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, path);
    EXPECT_FALSE(error->reason.empty());
    EXPECT_EQ(readRaw(path), "old\r\n");
}

#if defined(__unix__)
// Opening a pipe would block the window, and saving would replace the pipe by a file.
TEST_F(CommandSetFile, SpecialFilesAreRefusedAndLeftAlone) {
    const std::string path = pathOf("pipe.txt");
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    // Returning at all is part of the check: a plain blocking open for reading would wait here for
    // a writer that never comes.
    const LoadResult loaded = ReadCommandSetFile(path);
    ASSERT_TRUE(loaded.error.has_value());
    EXPECT_EQ(loaded.error->path, path);
    const std::optional<FileError> written = WriteCommandSetFile(path, {"44"});
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->path, path);
    EXPECT_FALSE(written->reason.empty());
    const QFileInfo info(QString::fromStdString(path));
    EXPECT_TRUE(info.exists());
    // Existing but not a regular file means the pipe was not replaced by a saved file.
    EXPECT_FALSE(info.isFile());
}

// Lowers the file-size limit of this process, which fails writes past it with EFBIG even
// for root: the same as a disk filling up part-way through the write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. Ignoring it lets the write return an error that the
        // code under test can handle.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ok = getrlimit(RLIMIT_FSIZE, &old) == 0;
        rlimit lowered = old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        lowered.rlim_cur = bytes;
        ok = ok && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        // The limit goes back before the signal handler, so the default action is never in force
        // while the low limit still applies.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok = false;

private:
    rlimit old{};
    void (*oldHandler)(int) = SIG_DFL;
};

TEST_F(CommandSetFile, AWriteThatFailsPartWayLeavesTheOldFileAsItWas) {
    const std::string path = pathOf("Kestrova Cmd Set.txt");
    // The length is passed because the last byte is NUL, which would otherwise end the string
    // early.
    const std::string old = SerializeCommandSet({"44", "   ", std::string("\x80\xFF\0", 3)});
    writeRaw(path, old);
    const Entries bigger(20000, "0123456789"); // 240 000 bytes, far over the limit below
    std::optional<FileError> error;
    {
        // Each entry takes 12 bytes with its line end, so 65536 bytes are used up after about 5461
        // of the 20000 entries. The block lifts the limit before the checks, which may write
        // output of their own.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok);
        error = WriteCommandSetFile(path, bigger);
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, path);
    EXPECT_FALSE(error->reason.empty());
    const std::string after = readRaw(path);
    ASSERT_EQ(after.size(), old.size()) << "the old file was overwritten";
    EXPECT_EQ(after, old);
    // No half-written file is left beside it.
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("Kestrova Cmd Set.txt")});
    // Without the limit the same write goes through.
    EXPECT_FALSE(WriteCommandSetFile(path, bigger).has_value());
    EXPECT_EQ(readRaw(path), SerializeCommandSet(bigger));
}
#endif

} // namespace
} // namespace kestrova
