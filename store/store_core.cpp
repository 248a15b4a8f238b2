/*
 * Carries rows from the callers' queue to a database with two threads that share one mutex-guarded
 * state. The journal thread drains `queue` onto the spool, or into `held` when the disk refuses;
 * the writer thread sends the spool's rows first and `held` after them, and retries failures after
 * a growing pause. The lock is dropped around appends and database writes, so `movingHeld` and
 * `writingHeld` settle which thread may take rows off the front of `held` meanwhile. On closing,
 * the journal has to end before a drained writer may; `abandoned` ends the writer with rows still
 * unsent.
 */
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
// How often rows held in memory (the spool's disk refused them) are offered to it again.
constexpr std::chrono::milliseconds kHeldRetry{1000};

std::string rowsText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " row" : " rows");
}

} // namespace

// `target`, `options` and `spool` are declared in this order, so the spool's arguments read
// members already filled, not the moved-from parameters.
StoreCore::StoreCore(StoreTarget target_, StoreOptions options_)
    : target(std::move(target_)), options(std::move(options_)),
      spool(options.spoolFolder.empty() ? defaultSpoolFolder() : options.spoolFolder,
            spoolKey(target), options.spoolLimitBytes, spoolKeysBefore(target)) {}

std::string StoreCore::waitingMessage(const std::string& error) const {
    return "results store " + target.shown + ": " + error +
           (spoolRefuses ? "; rows wait in memory (the spool cannot keep them)"
                         : "; rows wait in the spool " + spool.folder()) +
           " and are tried again";
}

// Needs `mutex` released: the callback may be slow or come back for the lock, which is not
// recursive. Without a context it runs right here on the calling thread; with one it is queued to
// the context's thread, and the lambda carries its own copies.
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

// Enters and returns with the lock held, but lets go of it during the append so that callers can
// keep queueing.
void StoreCore::journal(std::unique_lock<std::mutex>& lock, std::vector<StoreRow> rows) {
    lock.unlock();
    std::string error;
    const bool kept = spool.append(rows, error);
    lock.lock();
    std::string message;
    if (kept) {
        if (spoolRefuses) {
            spoolRefuses = false;
            message = "results store " + target.shown + ": the spool " + spool.folder() +
                      " keeps rows again";
        }
    } else {
        // Nothing is dropped: the writer sends them from memory, after every row on disk.
        held.insert(held.end(), std::make_move_iterator(rows.begin()),
                    std::make_move_iterator(rows.end()));
        spoolError = error;
        if (!spoolRefuses) {
            spoolRefuses = true;
            message = "results store " + target.shown + ": the spool cannot keep rows (" +
                      error + "); they wait in memory and are lost if the program ends first";
        }
    }
    if (!message.empty()) {
        lock.unlock();
        tell(message);
        lock.lock();
    }
    work.notify_all();
}

// Copies the rows instead of moving them, because a refused append must leave `held` whole for the
// next try. While the lock is off, `movingHeld` keeps the writer from erasing the front, so the
// first rows.size() entries are still the copied ones afterwards. Once abandoned, a batch in the
// writer's hands no longer blocks the move, as writeHeld() erases nothing after seeing that flag.
void StoreCore::moveHeldToSpool(std::unique_lock<std::mutex>& lock) {
    if (held.empty() || (writingHeld && !abandoned)) {
        return;
    }
    movingHeld = true;
    const std::vector<StoreRow> rows(held.begin(), held.end());
    lock.unlock();
    std::string error;
    const bool kept = spool.append(rows, error);
    lock.lock();
    movingHeld = false;
    if (kept) {
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(rows.size()));
        if (held.empty() && spoolRefuses) {
            spoolRefuses = false;
            const std::string message = "results store " + target.shown + ": the spool " +
                                        spool.folder() + " keeps rows again";
            lock.unlock();
            tell(message);
            lock.lock();
        }
    }
    work.notify_all();
}

// The wait ends after kHeldRetry even without a notice, which gives held rows their next offer
// when nothing new arrives. On closing, the loop ends only once the queue is found empty; what the
// disk still refuses then stays in `held` for the writer.
void StoreCore::journalLoop() {
    Clock::time_point nextHeldTry = Clock::now() + kHeldRetry;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait_for(lock, kHeldRetry,
                      [this] { return !queue.empty() || closing || abandoned; });
        // Held rows are offered to the spool again now and then (and at the end): a disk
        // that has room again keeps them safe from a kill while the database is still away.
        if (!held.empty() && (closing || abandoned || Clock::now() >= nextHeldTry)) {
            moveHeldToSpool(lock);
            nextHeldTry = Clock::now() + kHeldRetry;
        }
        if (queue.empty()) {
            if (closing || abandoned) {
                break;
            }
            continue;
        }
        std::vector<StoreRow> rows(std::make_move_iterator(queue.begin()),
                                   std::make_move_iterator(queue.end()));
        queue.clear();
        if (!held.empty()) {
            // Behind the held ones, so the order stays whole.
            held.insert(held.end(), std::make_move_iterator(rows.begin()),
                        std::make_move_iterator(rows.end()));
            work.notify_all();
            continue;
        }
        journal(lock, std::move(rows));
    }
    // Set after the last append, because the writer takes `closing` together with `journalDone` as
    // proof that no more rows will come.
    journalDone = true;
    lock.unlock();
    work.notify_all();
    finished.notify_all();
}

// Rows are reported as sent only after their write succeeded, so a failure leaves them to be
// peeked again. With 2500 rows waiting, batches of 1000, 1000 and 500 go out, and an empty peek
// then ends the loop if the spool also counts none.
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
        countUnreadable();
        if (rows.empty()) {
            if (spool.waiting() > 0) {
                // Rows it counts but cannot read: tried again after a pause, never in a spin.
                error = "the spool " + spool.folder() + " cannot be read";
                return false;
            }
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

// The spool's figures are compared as running totals: a total of 5 with 3 already counted adds 2
// to `notStored`. Locks `mutex` itself, so the caller must not hold it.
void StoreCore::countUnreadable() {
    for (const std::string& note : spool.takeNotes()) {
        tell("results store " + target.shown + ": " + note);
    }
    const std::uint64_t cut = spool.cutShort();
    if (cut > cutShortCounted) {
        const std::uint64_t lost = cut - cutShortCounted;
        cutShortCounted = cut;
        const std::string what = rowsText(lost) + " in the spool " + spool.folder() +
                                 (lost == 1 ? " was" : " were") +
                                 " cut short by a program that ended while writing " +
                                 (lost == 1 ? "it" : "them");
        {
            std::lock_guard lock(mutex);
            notStored += lost;
            lastError = what;
        }
        tell("results store " + target.shown + ": " + what +
             (lost == 1 ? " and is not stored" : " and are not stored"));
    }
    const std::uint64_t unreadable = spool.unreadable();
    if (unreadable <= unreadableCounted) {
        return;
    }
    const std::uint64_t lost = unreadable - unreadableCounted;
    unreadableCounted = unreadable;
    const std::string what =
        rowsText(lost) + " in the spool " + spool.folder() + " could not be read (damaged)";
    {
        std::lock_guard lock(mutex);
        notStored += lost;
        lastError = what;
    }
    tell("results store " + target.shown + ": " + what +
         (lost == 1 ? " and is not stored" : " and are not stored"));
}

// True means that no write failed, not that `held` is empty: the loop also stops while the journal
// is moving the rows, or once abandoned. A batch stays in `held` until its write succeeded, and
// rows added at the back meanwhile do not disturb the first `count`.
bool StoreCore::writeHeld(SqlRowWriter& writer, std::string& error) {
    std::unique_lock lock(mutex);
    while (!held.empty() && !movingHeld && !abandoned) {
        const std::size_t count = std::min(held.size(), kBatchRows);
        const std::vector<StoreRow> rows(held.begin(),
                                         held.begin() + static_cast<std::ptrdiff_t>(count));
        writingHeld = true;
        lock.unlock();
        const SqlRowWriter::Outcome outcome = writer.write(rows);
        lock.lock();
        writingHeld = false;
        if (!outcome.failure.empty()) {
            error = outcome.failure;
            return false;
        }
        if (abandoned) {
            break; // close() took what was held; a row sent twice is recognised
        }
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
        stored += outcome.stored;
        notStored += outcome.notStored;
    }
    return true;
}

std::string StoreCore::attempt(SqlRowWriter& writer) {
    std::string error;
    if (!forwardSpool(writer, error)) {
        return error;
    }
    // Marking waits for the spool to be forwarded, since the end of an earlier run may still lie
    // there and the run would look unfinished. A failed marking does not fail the attempt; the
    // time stays set for the next one.
    if (!markAfterForward.empty() && !options.station.empty()) {
        if (writer.markUnfinished(options.station, markAfterForward).empty()) {
            markAfterForward.clear();
        }
    }
    if (!writeHeld(writer, error)) {
        return error;
    }
    return {};
}

// `waiting` lasts from the first failure, or from finding an earlier program's rows, to the next
// attempt without error. Messages go out when it changes, not at every retry.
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
    // Rows being moved do not count, or the loop would spin on attempts that skip them; the
    // journal notifies `work` when the move is over.
    const auto hasWork = [this] {
        return spool.waiting() > 0 || (!held.empty() && !movingHeld);
    };
    for (;;) {
        if (abandoned) {
            break;
        }
        if (!hasWork()) {
            // `closing` alone is not enough, as the journal may still be appending its last batch.
            if (closing && journalDone) {
                break;
            }
            work.wait(lock, [&] {
                return abandoned || hasWork() || (closing && journalDone);
            });
            continue;
        }
        // Newly arriving rows do not cut the pause short, only `abandoned` does; otherwise each
        // step of a run would set off another try at a database that is away.
        if (Clock::now() < nextTry) {
            work.wait_until(lock, nextTry, [this] { return abandoned; });
            continue;
        }
        lock.unlock();
        std::string error;
        // Stays true until a reconnect succeeds; while it fails, no write is tried.
        if (reconnect) {
            error = writer.reconnect();
            reconnect = !error.empty();
        }
        if (error.empty()) {
            error = attempt(writer);
        }
        lock.lock();
        if (abandoned) {
            break;
        }
        if (error.empty()) {
            pause = kFirstPause;
            nextTry = Clock::now();
            if (waiting) {
                waiting = false;
                since.clear();
                lastError.clear();
                // `forwarded` is the baseline: with 1200 stored at the first failure and 1500 now,
                // the message says 300 rows.
                const std::string message = "results store " + target.shown +
                                            ": storing again, " + rowsText(stored - forwarded) +
                                            " forwarded from the spool";
                lock.unlock();
                tell(message);
                lock.lock();
            }
            continue;
        }
        // The database takes no rows now: they wait on this disk and are tried again, over a
        // new connection, after a pause that grows.
        reconnect = true;
        lastError = error;
        if (!waiting) {
            waiting = true;
            since = utcTimestampNow();
            forwarded = stored;
            pause = kFirstPause;
            const std::string message = waitingMessage(error);
            lock.unlock();
            tell(message);
            lock.lock();
        } else {
            // From 250 ms the pause grows to 500, 1000, 2000 and 4000, then stays at 5000, the
            // smaller of 8000 and the limit.
            pause = std::min(pause * 2, kLongestPause);
        }
        nextTry = Clock::now() + pause;
    }
    // Reached both when drained and when abandoned. The flag changes under the lock, so a thread
    // about to wait on `finished` cannot miss it.
    writerDone = true;
    lock.unlock();
    finished.notify_all();
}

} // namespace kestrova
