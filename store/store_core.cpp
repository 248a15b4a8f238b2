#include "store/store_core.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <iterator>
#include <memory>

#include "store/run_values.h"
#include "store/sql_row_writer.h"

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;

// Rows per transaction at most, so a long backlog still reaches the database in steps that
// others can see, and a caller never waits long for the queue's lock.
constexpr std::size_t kBatchRows = 1000;
// The pause before the first new try, doubled after each failed one up to the last: a lock
// held for a moment costs a quarter second, a server away for an hour a try every 5 s.
constexpr std::chrono::milliseconds kFirstPause{250};
constexpr std::chrono::milliseconds kLongestPause{5000};

std::string rowsText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " row" : " rows");
}

} // namespace

StoreCore::StoreCore(StoreTarget target_, StoreOptions options_)
    : target(std::move(target_)), options(std::move(options_)),
      spool(options.spoolFolder.empty() ? defaultSpoolFolder() : options.spoolFolder,
            spoolKey(target), options.spoolLimitBytes) {}

std::string StoreCore::waitingMessage(const std::string& error) const {
    return "results store " + target.shown + ": " + error + "; rows wait in the spool " +
           spool.folder() + " and are tried again";
}

void StoreCore::tell(const std::string& message) const {
    if (!options.onStateChange || message.empty()) {
        return;
    }
    if (options.context == nullptr) {
        options.onStateChange(message);
        return;
    }
    QMetaObject::invokeMethod(
        options.context, [report = options.onStateChange, message] { report(message); },
        Qt::QueuedConnection);
}

bool StoreCore::spoolRows(std::vector<StoreRow> rows) {
    std::string error;
    if (spool.append(rows, error)) {
        return true;
    }
    std::string message;
    {
        std::lock_guard lock(mutex);
        notStored += rows.size();
        // Said again only when the reason changes: a full spool refuses every row after.
        if (error != lastError) {
            lastError = error;
            message = "results store " + target.shown + ": " + rowsText(rows.size()) +
                      " not stored: " + error;
        }
    }
    tell(message);
    return false;
}

bool StoreCore::forwardSpool(SqlRowWriter& writer, std::string& error) {
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (abandoned) {
                error = "the program ends";
                return false;
            }
        }
        const std::vector<StoreRow> rows = spool.peek(kBatchRows);
        if (rows.empty()) {
            return true;
        }
        const SqlRowWriter::Outcome outcome = writer.write(rows);
        if (!outcome.failure.empty()) {
            error = outcome.failure;
            return false;
        }
        // Not recorded: they are sent again next time and recognised, never doubled.
        std::string ignored;
        spool.sent(rows.size(), ignored);
        std::lock_guard lock(mutex);
        stored += outcome.stored;
        notStored += outcome.notStored;
    }
}

void StoreCore::writerLoop(SqlRowWriter& writer) {
    auto pause = kFirstPause;
    Clock::time_point nextTry = Clock::now();
    bool reconnect = false;
    std::uint64_t forwarded = 0; // stored count when the waiting began

    std::unique_lock lock(mutex);
    if (spool.waiting() > 0) {
        // An earlier program's rows go before this one's.
        waiting = true;
        since = utcTimestampNow();
        const std::string message = "results store " + target.shown + ": " +
                                    rowsText(spool.waiting()) +
                                    " an earlier program left in the spool " + spool.folder() +
                                    " go first";
        lock.unlock();
        tell(message);
        lock.lock();
    }
    for (;;) {
        if (!waiting) {
            wake.wait(lock, [this] { return !queue.empty() || closing || abandoned; });
        } else {
            wake.wait_until(lock, nextTry, [this] { return !queue.empty() || abandoned; });
        }
        if (abandoned || (!waiting && queue.empty())) {
            break;
        }
        const auto size = static_cast<std::ptrdiff_t>(std::min(queue.size(), kBatchRows));
        auto batch = std::make_shared<std::vector<StoreRow>>(
            std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.begin() + size));
        queue.erase(queue.begin(), queue.begin() + size);
        if (!waiting) {
            inFlight = *batch;
            lock.unlock();
            const SqlRowWriter::Outcome outcome = writer.write(*batch);
            lock.lock();
            if (abandoned) {
                break; // close() spooled the batch itself
            }
            inFlight.clear();
            if (outcome.failure.empty()) {
                stored += outcome.stored;
                notStored += outcome.notStored;
                continue;
            }
            // The database takes no rows now: they wait on this disk from here on, in order.
            waiting = true;
            since = utcTimestampNow();
            lastError = outcome.failure;
            forwarded = stored;
            const std::string message = waitingMessage(outcome.failure);
            lock.unlock();
            tell(message);
            spoolRows(std::move(*batch));
            reconnect = true;
            pause = kFirstPause;
            nextTry = Clock::now() + pause;
            lock.lock();
            continue;
        }
        lock.unlock();
        if (!batch->empty()) {
            spoolRows(std::move(*batch));
        }
        if (Clock::now() >= nextTry) {
            std::string error;
            if (reconnect) {
                error = writer.reconnect();
                reconnect = !error.empty();
            }
            if (error.empty() && forwardSpool(writer, error)) {
                if (!markAfterForward.empty() && !options.station.empty()) {
                    const std::string problem =
                        writer.markUnfinished(options.station, markAfterForward);
                    if (problem.empty()) {
                        markAfterForward.clear();
                    }
                }
                lock.lock();
                waiting = false;
                since.clear();
                lastError.clear();
                const std::string message = "results store " + target.shown +
                                            ": storing again, " + rowsText(stored - forwarded) +
                                            " forwarded from the spool";
                lock.unlock();
                tell(message);
            } else {
                reconnect = true;
                pause = std::min(pause * 2, kLongestPause);
                nextTry = Clock::now() + pause;
                lock.lock();
                if (!abandoned) {
                    lastError = error;
                }
                lock.unlock();
            }
        }
        lock.lock();
    }
    writerDone = true;
    lock.unlock();
    finished.notify_all();
}

} // namespace kestrova
