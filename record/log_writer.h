#pragma once

#include "platform/file_identity.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Appends the session record to its files without ever making the caller wait for a disk.
namespace kestrova {

// When pending text goes to disk.
struct FlushPolicy {
    // Text waits at most this long (plus one writer tick and the write itself).
    int maxDelayMs = 100;
    // This much waiting text is written at once.
    std::size_t batchBytes = 256 * 1024;
    // A disk that falls this far behind is given up, so a stalled drive cannot eat the
    // program's memory.
    std::size_t giveUpBytes = 32 * 1024 * 1024;
    // This often (and before every write) each file is checked to be still the one its path
    // names; 0: never.
    int identityCheckMs = 250;
};

// True when `pendingBytes` that have waited `waitedMs` are to be written now.
bool FlushDue(std::size_t pendingBytes, double waitedMs, const FlushPolicy& policy);

// Why the record stopped: the file, and the system's reason in words.
struct LogFailure {
    std::string path;
    std::string reason;
};

// Appends text to one or more files from a thread of its own. append() only copies the text
// into memory under a short lock; the thread writes it within the policy's delay, and
// flush() and the destructor write everything appended before them. Files are opened for
// appending (created when missing) and never truncated, so what was written stays.
//
// The first failure (a file that cannot be opened or written) stops all writing: later
// appends are dropped, failure() names the file and the reason, and the files are closed
// with what reached them.
//
// A file deleted or moved away while it is written (its path names no file, or another one)
// is made anew at its path: the new file starts with a line that says so, then the text set
// by setRenewalText (the file's header), then the text that follows. Nothing appended after
// the loss was noticed goes to the old file. takeRenewed() tells which paths were made anew.
class LogWriter {
public:
    explicit LogWriter(std::vector<std::string> paths, FlushPolicy policy = {});
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // `file` indexes the paths given; text for an unknown index is dropped.
    void append(std::size_t file, std::string_view text);
    // Returns once everything appended so far is written, or writing has failed.
    void flush();

    // What a file made anew starts with after the line saying the old one went away.
    void setRenewalText(std::size_t file, std::string text);
    // The paths made anew since the last call, in the order it happened.
    std::vector<std::string> takeRenewed();

    bool failed() const { return failed_.load(std::memory_order_acquire); }
    std::optional<LogFailure> failure() const;
    const std::vector<std::string>& paths() const { return paths_; }

private:
    void run();
    bool openAll();
    void writeBatch(std::vector<std::string>& batch);
    void fail(std::size_t file, int error);
    void closeAll();
    void checkFiles();
    void renew(std::size_t file);

    const std::vector<std::string> paths_;
    const FlushPolicy policy_;
    std::vector<std::FILE*> files_; // the writer thread's only
    std::vector<std::optional<FileIdentity>> identities_; // the writer thread's only
    double lastCheckMs_ = 0;                               // the writer thread's only

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::vector<std::string> pending_;
    std::size_t pendingBytes_ = 0;
    double firstPendingMs_ = 0;
    unsigned long long appendedCount_ = 0; // appends taken so far
    unsigned long long writtenCount_ = 0;  // appends on disk (or dropped by a failure)
    bool flushWanted_ = false;
    bool stopping_ = false;
    bool finished_ = false;
    std::optional<LogFailure> failure_;
    std::vector<std::string> renewalTexts_;
    std::vector<std::string> renewed_;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

} // namespace kestrova
