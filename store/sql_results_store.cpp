#include "store/sql_results_store.h"

#include <QUuid>

#include <future>

#include "store/run_values.h"
#include "store/sql_row_writer.h"
#include "store/store_core.h"

namespace kestrova {
namespace {

// Rows waiting in memory at most: beyond this neither the spool's disk nor the database takes
// rows, and memory would grow without end.
constexpr std::size_t kMaxWaiting = 100000;
// How often a close() that waits looks whether endWait() was called.
constexpr std::chrono::milliseconds kWaitSlice{50};
// How long a close() that stopped waiting for the database waits for the last rows to be on
// the spool's disk.
constexpr std::chrono::milliseconds kJournalWait{2000};

std::string newRunUid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

} // namespace

SqlResultsStore::SqlResultsStore(StoreTarget target, StoreOptions options)
    : core_(std::make_shared<StoreCore>(std::move(target), std::move(options))) {}

SqlResultsStore::~SqlResultsStore() {
    close();
}

StoreOpening SqlResultsStore::open(StoreTarget target, StoreOptions options) {
    std::unique_ptr<SqlResultsStore> store(
        new SqlResultsStore(std::move(target), std::move(options)));
    std::promise<std::string> opened;
    std::future<std::string> problem = opened.get_future();
    store->writer_ = std::thread([core = store->core_, &opened] {
        SqlRowWriter writer(core->target);
        const std::string openedAt = utcTimestampNow();
        std::string found = writer.open();
        if (found.empty()) {
            core->spool.adoptLeftovers();
            const std::string& station = core->options.station;
            if (core->spool.waiting() > 0) {
                // Their runs may still be "running" here only because their ends wait in
                // the spool: marked once those are in.
                core->markAfterForward = openedAt;
            } else if (!station.empty()) {
                found = writer.markUnfinished(station, openedAt);
            }
        }
        const bool ready = found.empty();
        opened.set_value(std::move(found)); // `opened` is gone after this
        if (ready) {
            core->writerLoop(writer);
        } else {
            std::lock_guard lock(core->mutex);
            core->writerDone = true;
            core->journalDone = true; // never started
        }
    });
    const std::string why = problem.get();
    StoreOpening opening;
    if (!why.empty()) {
        store->close();
        opening.error = "results store " + store->core_->target.shown + ": " + why;
        return opening;
    }
    store->journal_ = std::thread([core = store->core_] { core->journalLoop(); });
    opening.store = std::move(store);
    return opening;
}

RunId SqlResultsStore::runStarted(const RunRow& run) {
    const RunId id = nextRun_.fetch_add(1);
    RunStartRow start{run};
    if (start.row.runUid.empty()) {
        start.row.runUid = newRunUid();
    }
    std::lock_guard guard(runsMutex_);
    runs_[id] = Run{start.row.runUid, 1, run.identity};
    queue(std::move(start));
    return id;
}

void SqlResultsStore::identityCaptured(RunId run, const std::string& name,
                                       const std::string& value) {
    std::lock_guard guard(runsMutex_);
    const auto known = runs_.find(run);
    if (known == runs_.end()) {
        queue(std::nullopt);
        return;
    }
    MergeIdentity(known->second.identity, {Captured{name, value}});
    queue(IdentityRow{known->second.uid, name, value, IdentityText(known->second.identity)});
}

void SqlResultsStore::stepFinished(RunId run, const StepRow& step) {
    std::lock_guard guard(runsMutex_);
    const auto known = runs_.find(run);
    if (known == runs_.end()) {
        queue(std::nullopt);
        return;
    }
    queue(StepDoneRow{known->second.uid, known->second.nextSeq++, step});
}

void SqlResultsStore::runEnded(RunId run, const RunRow& final) {
    std::lock_guard guard(runsMutex_);
    const auto known = runs_.find(run);
    if (known == runs_.end()) {
        queue(std::nullopt);
        return;
    }
    RunEndRow end{final};
    end.row.runUid = known->second.uid;
    UnitIdentity identity = known->second.identity;
    MergeIdentity(identity, final.identity);
    end.row.identity = std::move(identity);
    runs_.erase(known);
    queue(std::move(end));
}

// Under runsMutex_, so rows of one run queue in the order their numbers were given.
void SqlResultsStore::queue(std::optional<StoreRow> row) {
    StoreCore& core = *core_;
    std::unique_lock lock(core.mutex);
    if (!row || core.closing || core.writerDone) {
        ++core.notStored;
        return;
    }
    if (core.queue.size() + core.held.size() >= kMaxWaiting) {
        // Neither the spool's disk nor the database takes rows: counted, and said once until
        // there is room again.
        ++core.notStored;
        if (!core.overflowSaid) {
            core.overflowSaid = true;
            core.lastError = "the database does not keep up (" +
                             std::to_string(core.queue.size() + core.held.size()) +
                             " rows waiting in memory)";
            const std::string message =
                "results store " + core.target.shown + ": " + core.lastError + "; rows not stored";
            lock.unlock();
            core.tell(message);
        }
        return;
    }
    core.overflowSaid = false;
    const bool wasEmpty = core.queue.empty();
    core.queue.push_back(std::move(*row));
    lock.unlock();
    if (wasEmpty) {
        core.wake.notify_one();
    }
}

void SqlResultsStore::endWait() {
    endWait_ = true;
    core_->finished.notify_all();
}

StoreState SqlResultsStore::state() const {
    const StoreCore& core = *core_;
    std::lock_guard lock(core.mutex);
    StoreState state;
    state.waiting = core.waiting;
    state.since = core.since;
    state.lastError = core.lastError;
    state.stored = core.stored;
    state.notStored = core.notStored;
    state.spooled = core.spool.waiting();
    state.held = core.held.size() + (core.spoolRefuses ? core.queue.size() : 0);
    state.nearlyFull = core.spool.nearlyFull();
    return state;
}

StoreSummary SqlResultsStore::close() {
    std::lock_guard closing(closeMutex_);
    if (closed_) {
        // Rows handed in since are counted too.
        std::lock_guard lock(core_->mutex);
        summary_.notStored = core_->notStored;
        return summary_;
    }
    closed_ = true;
    StoreCore& core = *core_;
    std::unique_lock lock(core.mutex);
    core.closing = true;
    lock.unlock();
    core.wake.notify_all();
    core.work.notify_all();
    lock.lock();
    const auto deadline = std::chrono::steady_clock::now() + core.options.exitWait;
    const auto ended = [&core] { return core.writerDone && core.journalDone; };
    while (!ended() && !endWait_ && std::chrono::steady_clock::now() < deadline) {
        core.finished.wait_for(lock, kWaitSlice);
    }
    if (!ended()) {
        // The database did not take the rows in time: they stay in the spool for the next
        // program, and the writer, perhaps in a call to a server that does not answer, is
        // left to end with the program. The journal puts what is still in memory onto the
        // disk; a disk that does not answer either is waited for a moment only.
        core.abandoned = true;
        lock.unlock();
        core.wake.notify_all();
        core.work.notify_all();
        lock.lock();
        core.finished.wait_for(lock, kJournalWait, [&core] { return core.journalDone; });
        const std::size_t lost = core.queue.size() + core.held.size();
        if (!core.journalDone || lost > 0) {
            // Rows the spool never took: lost, and said so with the reason that lost them.
            core.notStored += lost;
            core.queue.clear();
            core.held.clear();
            if (lost > 0 && !core.spoolError.empty()) {
                core.lastError = core.spoolError;
            }
        }
        core.finished.wait_for(lock, kWaitSlice * 4, [&core] { return core.writerDone; });
    }
    const bool writerEnded = core.writerDone;
    const bool journalEnded = core.journalDone;
    lock.unlock();
    for (auto [thread, done] : {std::pair{&writer_, writerEnded}, {&journal_, journalEnded}}) {
        if (thread->joinable()) {
            if (done) {
                thread->join();
            } else {
                thread->detach();
            }
        }
    }
    if (journalEnded) {
        core.spool.settle();
    }
    lock.lock();
    summary_.target = core.target.shown;
    summary_.stored = core.stored;
    summary_.notStored = core.notStored;
    summary_.error = core.lastError;
    lock.unlock();
    summary_.spooled = core.spool.waiting();
    summary_.spoolFolder = core.spool.folder();
    return summary_;
}

} // namespace kestrova
