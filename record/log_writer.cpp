/*
 * Moves text from callers to files through one string per file in memory. append() fills pending_
 * under mutex_; a single writer thread swaps it for empty strings and writes them with the mutex
 * released, so a slow drive holds up flush() and the destructor but not append(). Counts of
 * appends taken and appends dealt with tell flush() when to return. Before writing, the thread
 * compares open files with what their paths name and replaces those that differ. The first failure
 * ends writing for all files.
 */
#include "record/log_writer.h"

#include "record/log_clock.h"
#include "record/record_header.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace kestrova {

namespace {

double monotonicMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Append mode creates a missing file and puts writes at its end. Binary mode keeps line ends as
// given, where Windows text mode would put a CR before each LF.
std::FILE* openForAppend(const std::string& path) {
#if defined(_WIN32)
    return _wfopen(std::filesystem::u8path(path).wstring().c_str(), L"ab");
#else
    return std::fopen(path.c_str(), "ab");
#endif
}

std::string reasonFor(int error) {
    // A short write need not set errno. Callers zero it first, so 0 here means no reason was given
    // rather than an old error.
    if (error == 0) {
        return "the write did not complete";
    }
    return std::generic_category().message(error);
}

} // namespace

bool FlushDue(std::size_t pendingBytes, double waitedMs, const FlushPolicy& policy) {
    if (pendingBytes == 0) {
        return false;
    }
    return pendingBytes >= policy.batchBytes || waitedMs >= policy.maxDelayMs;
}

LogWriter::LogWriter(std::vector<std::string> paths, FlushPolicy policy)
    : paths_(std::move(paths)), policy_(policy), files_(paths_.size(), nullptr),
      identities_(paths_.size()), pending_(paths_.size()), renewalTexts_(paths_.size()) {
    thread_ = std::thread([this] { run(); });
}

LogWriter::~LogWriter() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LogWriter::append(std::size_t file, std::string_view text) {
    if (text.empty() || file >= pending_.size() || failed()) {
        return;
    }
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Asked again under the lock, as the writer may have failed since the check above.
        if (failure_) {
            return;
        }
        // Only the first text after an empty queue sets the time, so the delay is measured from
        // the oldest text waiting.
        if (pendingBytes_ == 0) {
            firstPendingMs_ = monotonicMs();
        }
        pending_[file].append(text);
        pendingBytes_ += text.size();
        ++appendedCount_;
        // The limit counts the text waiting for all files together, without the batch being
        // written. The failure names the file whose append reached it, which need not be the one
        // on the slow drive.
        if (pendingBytes_ >= policy_.giveUpBytes) {
            failure_ = LogFailure{paths_[file], "the disk does not keep up with the record"};
            failed_.store(true, std::memory_order_release);
            for (std::string& waiting : pending_) {
                waiting.clear();
            }
            pendingBytes_ = 0;
            wake = true;
        } else {
            wake = pendingBytes_ >= policy_.batchBytes;
        }
    }
    if (wake) {
        wake_.notify_all();
    }
}

void LogWriter::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    // With 7 appends taken, the wait ends once writtenCount_ reaches 7, even if an 8th arrives
    // meanwhile.
    const unsigned long long target = appendedCount_;
    flushWanted_ = true;
    wake_.notify_all();
    written_.wait(lock, [&] { return writtenCount_ >= target || failure_ || finished_; });
}

void LogWriter::setRenewalText(std::size_t file, std::string text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (file < renewalTexts_.size()) {
        renewalTexts_[file] = std::move(text);
    }
}

std::vector<std::string> LogWriter::takeRenewed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> renewed;
    renewed.swap(renewed_);
    return renewed;
}

std::optional<LogFailure> LogWriter::failure() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void LogWriter::run() {
    const bool opened = openAll();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!opened) {
        for (std::string& waiting : pending_) {
            waiting.clear();
        }
        pendingBytes_ = 0;
    }
    // With a delay of 100 ms the thread looks every 50 ms, so text aged 99 ms at one look goes out
    // at about 149 ms. The floor of 1 keeps a delay of 0 or 1 ms from becoming a busy loop.
    const auto tick = std::chrono::milliseconds(std::max(1, policy_.maxDelayMs / 2));
    std::vector<std::string> batch(pending_.size());
    for (;;) {
        wake_.wait_for(lock, tick, [&] {
            return stopping_ || flushWanted_ || pendingBytes_ >= policy_.batchBytes;
        });
        const bool due = stopping_ || flushWanted_ ||
                         FlushDue(pendingBytes_, monotonicMs() - firstPendingMs_, policy_);
        // Before every write, so no text goes to a file that is gone, and on the clock while
        // nothing is written, so a loss is told even when the line is quiet.
        const bool checkDue =
            policy_.identityCheckMs > 0 && !failure_ &&
            ((due && pendingBytes_ > 0) || monotonicMs() - lastCheckMs_ >= policy_.identityCheckMs);
        if (checkDue) {
            // Besides its disk work, checkFiles() can reach renew() and fail(), which lock mutex_
            // themselves.
            lock.unlock();
            checkFiles();
            lock.lock();
        }
        // Tested again because the lock may have been released for the check. writeBatch() leaves
        // every string in batch empty, so the swap hands append() empty strings; leftovers would
        // be written twice.
        if (due && pendingBytes_ > 0 && !failure_) {
            batch.swap(pending_);
            pendingBytes_ = 0;
            const unsigned long long taken = appendedCount_;
            lock.unlock();
            writeBatch(batch);
            lock.lock();
            writtenCount_ = taken;
        } else if (due) {
            writtenCount_ = appendedCount_;
        }
        if (due) {
            flushWanted_ = false;
            written_.notify_all();
        }
        // Text appended during the last write gets another round before the thread ends.
        if (stopping_ && (pendingBytes_ == 0 || failure_)) {
            break;
        }
    }
    lock.unlock();
    closeAll();
    lock.lock();
    finished_ = true;
    written_.notify_all();
}

bool LogWriter::openAll() {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        errno = 0;
        files_[i] = openForAppend(paths_[i]);
        if (files_[i] == nullptr) {
            fail(i, errno);
            closeAll();
            return false;
        }
        identities_[i] = IdentityOfStream(files_[i]);
    }
    lastCheckMs_ = monotonicMs();
    return true;
}

void LogWriter::checkFiles() {
    lastCheckMs_ = monotonicMs();
    for (std::size_t i = 0; i < files_.size() && !failed(); ++i) {
        // A file whose identity the system does not give is never taken for gone.
        if (files_[i] != nullptr && identities_[i] && IdentityOfPath(paths_[i]) != identities_[i]) {
            renew(i);
        }
    }
}

// The opening lines are written here, before run() swaps out the pending text, so they stand ahead
// of it. If another program has already put a file at the path, append mode keeps its content and
// adds to it.
void LogWriter::renew(std::size_t file) {
    std::fclose(files_[file]);
    errno = 0;
    files_[file] = openForAppend(paths_[file]);
    if (files_[file] == nullptr) {
        fail(file, errno);
        closeAll();
        return;
    }
    identities_[file] = IdentityOfStream(files_[file]);
    std::string start;
    AppendFileGoneLine(start, paths_[file],
                       FormatLogStamp(LocalTimeAt(std::chrono::system_clock::now())));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        start += renewalTexts_[file];
        renewed_.push_back(paths_[file]);
    }
    errno = 0;
    if (std::fwrite(start.data(), 1, start.size(), files_[file]) != start.size() ||
        std::fflush(files_[file]) != 0) {
        fail(file, errno);
        closeAll();
    }
}

void LogWriter::writeBatch(std::vector<std::string>& batch) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
        std::string& text = batch[i];
        if (text.empty()) {
            continue;
        }
        std::FILE* file = i < files_.size() ? files_[i] : nullptr;
        // After a failure the rest of the batch is dropped, but its strings are still cleared for
        // the next swap.
        if (file == nullptr || failed()) {
            text.clear();
            continue;
        }
        errno = 0;
        const bool ok =
            std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
        text.clear();
        if (!ok) {
            // errno is passed on before closeAll(), since fclose may change it.
            fail(i, errno);
            closeAll();
        }
    }
}

// Locks mutex_, so the caller must not hold it. A later failure leaves the first one's file and
// reason in place.
void LogWriter::fail(std::size_t file, int error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) {
        failure_ =
            LogFailure{file < paths_.size() ? paths_[file] : std::string(), reasonFor(error)};
        failed_.store(true, std::memory_order_release);
    }
    for (std::string& waiting : pending_) {
        waiting.clear();
    }
    pendingBytes_ = 0;
}

void LogWriter::closeAll() {
    for (std::FILE*& file : files_) {
        if (file != nullptr) {
            std::fclose(file);
            file = nullptr;
        }
    }
}

} // namespace kestrova
