#include "store/sql_results_store.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <future>
#include <iterator>
#include <vector>

#include "store/sql_row_writer.h"

namespace kestrova {
namespace {

// Rows per transaction at most, so a long backlog still reaches the database in steps that
// others can see.
constexpr std::size_t kBatchRows = 1000;
// Rows waiting at most: beyond this the writer is stuck (a server that takes but never
// answers) and memory would grow without end.
constexpr std::size_t kMaxWaiting = 100000;

std::string rowsText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " row" : " rows");
}

} // namespace

SqlResultsStore::SqlResultsStore(StoreTarget target, StoreOptions options)
    : target_(std::move(target)), options_(std::move(options)) {}

SqlResultsStore::~SqlResultsStore() {
    close();
}

StoreOpening SqlResultsStore::open(StoreTarget target, StoreOptions options) {
    std::unique_ptr<SqlResultsStore> store(
        new SqlResultsStore(std::move(target), std::move(options)));
    std::promise<std::string> opened;
    std::future<std::string> problem = opened.get_future();
    SqlResultsStore* self = store.get();
    store->writer_ = std::thread([self, &opened] {
        SqlRowWriter writer(self->target_);
        std::string found = writer.open(self->options_.station);
        const bool ready = found.empty();
        opened.set_value(std::move(found)); // `opened` is gone after this
        if (ready) {
            self->writerLoop(writer);
        }
    });
    const std::string why = problem.get();
    StoreOpening opening;
    if (!why.empty()) {
        store->close();
        opening.error = "results store " + store->target_.shown + ": " + why;
        return opening;
    }
    opening.store = std::move(store);
    return opening;
}

RunId SqlResultsStore::runStarted(const RunRow& run) {
    const RunId id = nextRun_.fetch_add(1);
    queue(RunStartRow{id, run});
    return id;
}

void SqlResultsStore::identityCaptured(RunId run, const std::string& name,
                                       const std::string& value) {
    queue(IdentityRow{run, name, value});
}

void SqlResultsStore::stepFinished(RunId run, const StepRow& step) {
    queue(StepDoneRow{run, step});
}

void SqlResultsStore::runEnded(RunId run, const RunRow& final) {
    queue(RunEndRow{run, final});
}

void SqlResultsStore::queue(StoreRow row) {
    std::unique_lock lock(mutex_);
    if (closing_ || !failure_.empty()) {
        ++notStored_;
        return;
    }
    if (queue_.size() >= kMaxWaiting) {
        ++notStored_;
        if (fail("the database does not keep up (" + rowsText(queue_.size()) + " waiting)")) {
            const std::string message = failure_;
            lock.unlock();
            tell(message);
        }
        return;
    }
    const bool wasEmpty = queue_.empty();
    queue_.push_back(std::move(row));
    lock.unlock();
    if (wasEmpty) {
        wake_.notify_one();
    }
}

void SqlResultsStore::writerLoop(SqlRowWriter& writer) {
    // The queue is taken whole (a swap under the lock, however long it is), so a caller
    // never waits for more than that; it is then written in transactions of kBatchRows.
    std::deque<StoreRow> taken;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !queue_.empty() || closing_; });
        if (queue_.empty()) {
            return;
        }
        taken.swap(queue_);
        while (!taken.empty()) {
            const bool broken = !failure_.empty();
            lock.unlock();
            const auto size = static_cast<std::ptrdiff_t>(std::min(taken.size(), kBatchRows));
            std::vector<StoreRow> batch(std::make_move_iterator(taken.begin()),
                                        std::make_move_iterator(taken.begin() + size));
            taken.erase(taken.begin(), taken.begin() + size);
            SqlRowWriter::Outcome outcome;
            if (broken) {
                outcome.notStored = batch.size();
            } else {
                outcome = writer.write(batch);
            }
            batch.clear();

            lock.lock();
            stored_ += outcome.stored;
            notStored_ += outcome.notStored;
            if (!outcome.failure.empty() && fail(outcome.failure)) {
                const std::string message = failure_;
                lock.unlock();
                tell(message);
                lock.lock();
            }
        }
    }
}

bool SqlResultsStore::fail(const std::string& words) {
    if (!failure_.empty()) {
        return false;
    }
    failure_ = "results store " + target_.shown + ": " + words + "; " + rowsText(notStored_) +
               " not stored, and no more rows will be";
    return true;
}

void SqlResultsStore::tell(const std::string& message) const {
    if (!options_.onFailure) {
        return;
    }
    if (options_.context == nullptr) {
        options_.onFailure(message);
        return;
    }
    QMetaObject::invokeMethod(
        options_.context, [report = options_.onFailure, message] { report(message); },
        Qt::QueuedConnection);
}

StoreSummary SqlResultsStore::close() {
    std::lock_guard closing(closeMutex_);
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) {
        writer_.join();
    }
    std::lock_guard lock(mutex_);
    return StoreSummary{target_.shown, stored_, notStored_, failure_};
}

} // namespace kestrova
