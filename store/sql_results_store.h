#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "store/results_store.h"
#include "store/store_rows.h"
#include "store/store_target.h"

// The results store over Qt SQL: callers queue rows under a short lock and return; one writer
// thread owns the connection (SqlRowWriter) and writes whatever has queued up meanwhile in one
// transaction, so rows reach the database as they come and a slow disk or server makes the
// batches larger, never the calls slower.
namespace kestrova {

class SqlResultsStore final : public ResultsStore {
public:
    // Connects on the writer thread and waits for the tables to be ready.
    static StoreOpening open(StoreTarget target, StoreOptions options);
    ~SqlResultsStore() override;
    SqlResultsStore(const SqlResultsStore&) = delete;
    SqlResultsStore& operator=(const SqlResultsStore&) = delete;

    RunId runStarted(const RunRow& run) override;
    void identityCaptured(RunId run, const std::string& name, const std::string& value) override;
    void stepFinished(RunId run, const StepRow& step) override;
    void runEnded(RunId run, const RunRow& final) override;
    StoreSummary close() override;

private:
    SqlResultsStore(StoreTarget target, StoreOptions options);
    void queue(StoreRow row);
    void writerLoop(class SqlRowWriter& writer);
    // Under mutex_: the first failure becomes the one message; false when one was made before.
    bool fail(const std::string& words);
    void tell(const std::string& message) const;

    const StoreTarget target_;
    const StoreOptions options_;
    std::atomic<RunId> nextRun_{1};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<StoreRow> queue_;
    bool closing_ = false;
    std::uint64_t stored_ = 0;
    std::uint64_t notStored_ = 0;
    std::string failure_;

    std::mutex closeMutex_; // one close() joins the writer
    std::thread writer_;
};

} // namespace kestrova
