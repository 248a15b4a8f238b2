// The record's writer: when text goes to disk, that it all gets there, and how it stops.
#include "record/log_writer.h"
#include "record/record_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF and control bytes as they are on disk. A file that can't be opened reads
// as empty text, so callers can poll for a file that isn't there yet.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Declare it before the writer: locals are destroyed in reverse order, so the writer finishes with
// its files before the folder is removed.
class TempDir {
public:
    TempDir() {
        // The random part keeps test programs apart, and the counter keeps folders within one
        // program apart.
        path_ = fs::temp_directory_path() / ("kt-writer-" + std::to_string(std::random_device{}()) +
                                             "-" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error_code form doesn't throw for a file system error; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

TEST(FlushPolicy, PendingTextGoesOutWhenOldOrLargeEnough) {
    // The values are the longest wait in ms, the batch size in bytes and the limit on pending
    // bytes. Either of the first two is enough: 1 byte is due at 100 ms but not at 99.9, and 1000
    // bytes are due at once. With nothing pending, no wait makes a flush due.
    const FlushPolicy policy{100, 1000, 5000};
    struct Case {
        std::size_t pending;
        double waitedMs;
        bool due;
    };
    const Case cases[] = {
        {0, 1e9, false}, {1, 0, false},    {1, 99.9, false},
        {1, 100, true},  {999, 10, false}, {1000, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FlushDue(c.pending, c.waitedMs, policy), c.due)
            << c.pending << " bytes after " << c.waitedMs << " ms";
    }
}

TEST(LogWriter, AppendsInOrderToEachFileAndKeepsWhatWasThere) {
    TempDir dir;
    const std::string log = dir.file("a.log");
    const std::string wire = dir.file("a.wire.log");
    // The temporary stream closes at the end of this statement, so the earlier text is on disk
    // before the writer opens the file.
    std::ofstream(log, std::ios::binary) << "earlier session\r\n";
    std::string expectedLog = "earlier session\r\n";
    std::string expectedWire;
    {
        // A file's index is its place in this list: 0 is the log, 1 the wire trace. The inner
        // scope ends the writer before the files are read for the last time.
        LogWriter writer({log, wire});
        for (int i = 0; i < 5000; ++i) {
            const std::string line = "line " + std::to_string(i) + "\r\n";
            writer.append(0, line);
            expectedLog += line;
            if (i % 7 == 0) {
                writer.append(1, "w" + std::to_string(i) + "\n");
                expectedWire += "w" + std::to_string(i) + "\n";
            }
        }
        writer.append(5, "unknown file index: dropped");
        writer.flush();
        EXPECT_EQ(readFile(log), expectedLog); // flush returns with everything on disk
        // The length is given because a NUL would otherwise end the literal. Nothing flushes these
        // two bytes explicitly, so they reach the file only if the writer drains its text while
        // stopping.
        writer.append(0, std::string("\0\xff", 2));
        expectedLog += std::string("\0\xff", 2);
    } // and the end writes the rest
    EXPECT_EQ(readFile(log), expectedLog);
    EXPECT_EQ(readFile(wire), expectedWire);
}

TEST(LogWriter, TextReachesTheDiskWithoutAFlushWithinTheDelay) {
    TempDir dir;
    const std::string log = dir.file("b.log");
    // Both size limits are far above the 14 bytes written, so only the 100 ms delay can send them
    // out.
    LogWriter writer({log}, FlushPolicy{100, 1 << 20, 1 << 24});
    writer.append(0, "stamped line\r\n");
    // Bounded wait for the writer's own timing; the bound guards against hanging only.
    for (int i = 0; i < 200 && readFile(log).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(readFile(log), "stamped line\r\n");
    EXPECT_FALSE(writer.failed());
}

TEST(LogWriter, AFileThatCannotBeOpenedStopsTheRecordWithItsNameAndReason) {
    TempDir dir;
    const std::string good = dir.file("c.log");
    // The folder doesn't exist and the writer doesn't create it, so opening fails with ENOENT.
    // Text goes only to the good file, yet the whole record stops and the failure names the bad
    // one.
    const std::string bad = dir.file("no-such-folder/c.wire.log");
    LogWriter writer({good, bad});
    writer.append(0, "x\r\n");
    writer.flush();
    ASSERT_TRUE(writer.failed());
    const auto failure = writer.failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->path, bad);
    EXPECT_EQ(failure->reason, std::generic_category().message(ENOENT));
    writer.append(0, "after the failure\r\n"); // dropped, and no waiting
    writer.flush();
}

TEST(LogWriter, ADiskFallingTooFarBehindIsGivenUpInsteadOfFillingMemory) {
    TempDir dir;
    const std::string log = dir.file("d.log");
    // A policy whose writer never catches up with a burst: a huge delay and batch size.
    LogWriter writer({log}, FlushPolicy{60'000, 1u << 30, 1000});
    writer.append(0, std::string(600, 'a'));
    EXPECT_FALSE(writer.failed());
    writer.append(0, std::string(600, 'b'));
    ASSERT_TRUE(writer.failed());
    EXPECT_EQ(writer.failure()->path, log);
    // After giving up, flush must still return, without writing the bytes that were pending.
    writer.flush();
    EXPECT_EQ(readFile(log), ""); // nothing half-written from the dropped burst
}

// Waits for a condition the writer's thread brings about; the bound guards against hanging
// only.
template <typename Condition> bool eventually(Condition condition) {
    // At most 2000 sleeps of 10 ms, about 20 seconds. The condition is tried once more at the end,
    // so a change during the last sleep still counts.
    for (int i = 0; i < 2000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(LogWriter, AFileDeletedOrMovedAwayIsMadeAnewWithALineThatSaysSoAndItsHeader) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows does not let a file be deleted or moved while it is open";
#endif
    // Where this test runs, an open file outlives its name: writes go on succeeding into a deleted
    // or moved file. The writer therefore can't rely on a write error and has to notice the loss
    // itself, both when text follows at once and when the line is quiet.
    struct Case {
        const char* name;
        bool moved;
        bool writeAtOnce; // the next text comes right behind the loss, before any check
    };
    for (const Case& c : {Case{"deleted, line quiet", false, false},
                          Case{"deleted, text right behind", false, true},
                          Case{"moved, line quiet", true, false},
                          Case{"moved, text right behind", true, true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string log = dir.file("rig.log");
        const std::string wire = dir.file("rig.wire.log");
        const std::string away = dir.file("kept.log");
        LogWriter writer({log, wire});
        // The renewal text is stored for file 0 and written only when that file is made anew, so
        // it has to be set before the loss.
        writer.setRenewalText(0, "# header\r\n");
        writer.append(0, "one\r\n");
        writer.append(1, "w1\r\n");
        writer.flush();
        if (c.moved) {
            fs::rename(log, away);
        } else {
            fs::remove(log);
        }
        if (c.writeAtOnce) {
            writer.append(0, "two\r\n");
            writer.flush();
        } else {
            // Nothing written: the loss is found on the writer's clock.
            ASSERT_TRUE(eventually([&] { return fs::exists(log); }));
            writer.append(0, "two\r\n");
            writer.flush();
        }
        // Taking the list also empties it. Only the log appears there, since the wire file never
        // went missing.
        EXPECT_EQ(writer.takeRenewed(), std::vector<std::string>{log});
        EXPECT_TRUE(writer.takeRenewed().empty()); // told once
        EXPECT_FALSE(writer.failed());

        const std::string renewed = readFile(log);
        const std::size_t firstEnd = renewed.find("\r\n");
        ASSERT_NE(firstEnd, std::string::npos) << renewed;
        const std::string first = renewed.substr(0, firstEnd + 2);
        EXPECT_TRUE(IsRecordHeaderLine(first)) << first;
        EXPECT_NE(first.find(log + " was deleted or moved while recording"), std::string::npos)
            << first;
        // The order is the notice, the renewal text, then new text. "one" is not written again, as
        // it had already gone to the lost file.
        EXPECT_EQ(renewed.substr(firstEnd + 2), "# header\r\ntwo\r\n");
        EXPECT_EQ(readFile(wire), "w1\r\n"); // the other file is left alone
        if (c.moved) {
            // The moved file keeps its old text and must not receive "two", which would show that
            // the writer still held on to it.
            EXPECT_EQ(readFile(away), "one\r\n");
        }
    }
}

TEST(LogWriter, AFileThatCannotBeMadeAnewStopsTheRecordWithItsName) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows does not let a file be deleted or moved while it is open";
#endif
    TempDir dir;
    const fs::path folder = dir.file("logs");
    fs::create_directories(folder);
    const std::string log = (folder / "x.log").string();
    LogWriter writer({log});
    writer.append(0, "one\r\n");
    writer.flush();
    // With the folder gone too, a new file can't be created at the same path. That turns the
    // recoverable loss of the test above into a failure with ENOENT, raised by the time flush
    // returns.
    fs::remove_all(folder);
    writer.append(0, "two\r\n");
    writer.flush();
    ASSERT_TRUE(writer.failed());
    EXPECT_EQ(writer.failure()->path, log);
    EXPECT_EQ(writer.failure()->reason, std::generic_category().message(ENOENT));
}

} // namespace
} // namespace kestrova
