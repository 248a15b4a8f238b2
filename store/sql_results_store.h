#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "store/results_store.h"
#include "store/store_rows.h"
#include "store/store_target.h"

// The results store over Qt SQL: callers queue rows under a short lock and return; a journal
// thread puts whatever has queued up meanwhile onto the spool's disk in one synced append, and
// one writer thread owns the connection (SqlRowWriter) and forwards the spool's rows in
// transactions, so rows reach the database as they come and a slow disk or server makes the
// batches larger, never the calls slower (store_core.h).
namespace kestrova {

struct StoreCore;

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
    void endWait() override;
    StoreState state() const override;

private:
    SqlResultsStore(StoreTarget target, StoreOptions options);
    // Hands a row to the writer; nothing: a row of a run this store does not know (counted).
    void queue(std::optional<StoreRow> row);

    // What the rows need of each run between its start and its end.
    struct Run {
        std::string uid;
        int nextSeq = 1;
        UnitIdentity identity;
    };

    std::shared_ptr<StoreCore> core_; // shared with the writer thread, which may outlive close
    std::atomic<RunId> nextRun_{1};
    std::atomic<bool> endWait_{false};
    std::mutex runsMutex_;
    std::map<RunId, Run> runs_;
    std::mutex closeMutex_; // one close() ends the writer
    std::thread writer_;
    std::thread journal_;
    bool closed_ = false;
    StoreSummary summary_;
};

} // namespace kestrova
