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

// What the callers of a results store, its journal thread and its writer thread share: the
// rows waiting, the counts, the state, the spool. The threads hold it too, so a writer stuck
// in a call to a hung server can be left behind at the exit without anything it touches
// going away.
//
// Every row goes onto the spool's disk first (the journal thread, a synced append per batch,
// so a killed program or a power cut loses no step that was handed in a moment before) and
// the writer forwards the spool's rows to the database in order. A database that hangs or is
// away therefore never keeps rows in memory only; the callers never wait for either disk.
namespace kestrova {

class SqlRowWriter;

struct StoreCore {
    StoreCore(StoreTarget target, StoreOptions options);

    const StoreTarget target;
    const StoreOptions options;
    ResultsSpool spool;

    mutable std::mutex mutex;
    std::condition_variable wake;     // rows queued, or closing / giving up (the journal waits)
    std::condition_variable work;     // rows on disk or held, or the journal ended (the writer)
    std::condition_variable finished; // a thread ended
    // Handed in, not on the spool's disk yet.
    std::deque<StoreRow> queue;
    // The spool refused them (a full disk): in memory only, every one after every row in the
    // spool; the writer sends them straight to the database.
    std::deque<StoreRow> held;
    bool writingHeld = false; // the writer is sending the first rows of `held`
    bool movingHeld = false;  // the journal is putting `held` into the spool
    bool closing = false;
    bool abandoned = false; // close() stopped waiting: the writer touches no row any more
    bool journalDone = false;
    bool writerDone = false;
    std::uint64_t stored = 0;
    std::uint64_t notStored = 0;
    bool waiting = false; // the database takes no rows; they wait in the spool
    std::string since;
    std::string lastError;
    bool spoolRefuses = false; // the last append to the spool failed
    std::string spoolError;    // why it failed last
    bool overflowSaid = false; // the queue's bound was met and said so
    // Writer thread only: when not empty, the station's unfinished runs that started before
    // this time are marked once the spool an earlier program left is forwarded.
    std::string markAfterForward;
    std::uint64_t unreadableCounted = 0; // writer thread only: damaged lines counted so far
    std::uint64_t cutShortCounted = 0;   // writer thread only: rows cut short counted so far

    // Under `mutex`: the message of a change of state, made once; sent by tell() after the
    // lock is released.
    std::string waitingMessage(const std::string& error) const;
    void tell(const std::string& message) const;

    // The journal thread's work: every row handed in goes onto the spool's disk first.
    void journalLoop();
    // The writer thread's work once the database is open; returns when closed or abandoned.
    void writerLoop(SqlRowWriter& writer);

private:
    // One try at the database: the spool's rows in order, then the held ones. Empty when
    // everything there was at the start is stored; else the failure.
    std::string attempt(SqlRowWriter& writer);
    bool forwardSpool(SqlRowWriter& writer, std::string& error);
    // Damaged lines the spool passed over and last rows cut short are rows lost: counted and
    // said; so is a mark it did not trust.
    void countUnreadable();
    bool writeHeld(SqlRowWriter& writer, std::string& error);
    // Journal thread, under `mutex` (released around the disk): puts rows onto the spool, or
    // into `held` when it refuses them.
    void journal(std::unique_lock<std::mutex>& lock, std::vector<StoreRow> rows);
    void moveHeldToSpool(std::unique_lock<std::mutex>& lock);
};

} // namespace kestrova
