#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "store/results_spool.h"
#include "store/results_store.h"
#include "store/store_rows.h"
#include "store/store_target.h"

// What the callers of a results store and its writer thread share: the rows waiting, the
// counts, the state, the spool. The writer thread holds it too, so a writer stuck in a call to
// a hung server can be left behind at the exit without anything it touches going away.
namespace kestrova {

class SqlRowWriter;

struct StoreCore {
    StoreCore(StoreTarget target, StoreOptions options);

    const StoreTarget target;
    const StoreOptions options;
    ResultsSpool spool;

    mutable std::mutex mutex;
    std::condition_variable wake;     // rows came, or closing / giving up
    std::condition_variable finished; // the writer ended
    std::deque<StoreRow> queue;
    std::vector<StoreRow> inFlight; // taken by the writer, neither stored nor spooled yet
    bool closing = false;
    bool abandoned = false; // close() stopped waiting: the writer touches no row any more
    bool writerDone = false;
    std::uint64_t stored = 0;
    std::uint64_t notStored = 0;
    bool waiting = false; // the database takes no rows; they go to the spool
    std::string since;
    std::string lastError;
    bool overflowSaid = false; // the queue's bound was met and said so
    // Writer thread only: when not empty, the station's unfinished runs that started before
    // this time are marked once the spool an earlier program left is forwarded.
    std::string markAfterForward;

    // Under `mutex`: the message of a change of state, made once; sent by tell() after the
    // lock is released.
    std::string waitingMessage(const std::string& error) const;
    void tell(const std::string& message) const;

    // The writer thread's work once the database is open; returns when closed or abandoned.
    void writerLoop(SqlRowWriter& writer);

private:
    bool spoolRows(std::vector<StoreRow> rows);
    bool forwardSpool(SqlRowWriter& writer, std::string& error);
};

} // namespace kestrova
