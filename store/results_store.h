#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/run_row.h"

class QObject;

// Every result kept: a listener of test runs that writes each device's run and its steps into
// an SQLite file or a PostgreSQL database (store/store_target.h names them).
//
// Use, from the per-device run:
//
//     auto opening = openResultsStore(target, options);   // before any run starts
//     if (!opening.store) { print opening.error; refuse to start; }
//     RunRow row;                                         // station: stationHostName(),
//     row.port = "COM3"; row.script = "smoke.txt";        // scriptSha256(bytes) and
//     row.started = utcTimestampNow();                    // times from store/run_values.h
//     RunId run = store->runStarted(row);                 // verdict Running, ended empty
//     store->identityCaptured(run, "firmware", "KT-PP 01.02");
//     store->stepFinished(run, step);                     // each step as its verdict is in
//     row.ended = utcTimestampNow(); row.verdict = ...; row.counts = ...;
//     store->runEnded(run, row);
//     StoreSummary summary = store->close();              // once, at the end
//
// The calls never wait for a disk or a server: they queue the row and return (microseconds);
// a writer thread with its own connection writes the queue in transactions. The run's row is
// written when it starts (verdict "running", no end time) and completed when it ends, so a
// station that dies leaves a visible unfinished run; steps are written as they come.
//
// Every call is one row. A row that cannot be written is counted, never dropped in silence:
// the first failure (disk full, read-only file, server stopped, connection lost) ends the
// writing for the rest of this store's life, the failure message goes once to
// StoreOptions::onFailure, the run goes on, and later rows are counted as not stored.
// close() tells how many rows were stored and how many were not. A station that wants to try
// again opens a new store for its next unit.
//
// Every method is safe to call from any thread, several runs at once. Several processes may
// write into one database at once.
namespace kestrova {

struct StoreSummary {
    std::string target;       // as the user wrote it
    std::uint64_t stored = 0; // rows written and committed
    // Rows lost to the failure, rows of a run never started, rows handed in after close.
    std::uint64_t notStored = 0;
    std::string error; // the one failure message; empty when none
};

// "results store TARGET: 57 rows stored, 12 not stored" (", 0 not stored" is left out). The
// failure message itself is in summary.error.
std::string storeSummaryLine(const StoreSummary& summary);

class ResultsStore {
public:
    virtual ~ResultsStore() = default;

    // A new run of one device. Returns the id for the calls below.
    virtual RunId runStarted(const RunRow& run) = 0;
    // A value captured from the unit; a name captured again replaces its value. Goes into
    // run_identity and into the run row's identity text.
    virtual void identityCaptured(RunId run, const std::string& name, const std::string& value) = 0;
    // One step, numbered 1, 2, 3 ... within its run in the order of these calls.
    virtual void stepFinished(RunId run, const StepRow& step) = 0;
    // Completes the run's row: of `final` only ended, verdict, counts and identity are used
    // (identity values not captured before are added).
    virtual void runEnded(RunId run, const RunRow& final) = 0;

    // Writes what is queued, ends the writer and closes the connection. Blocks until done
    // (bounded by the connection's timeouts); later calls count their rows as not stored.
    virtual StoreSummary close() = 0;
};

struct StoreOptions {
    // Called once with the failure message, e.g. "results store
    // postgresql://tester@10.0.0.5/line: connection lost (server closed the connection
    // unexpectedly); 12 rows not stored, and no more rows will be". With a context object it
    // runs on that object's thread (through its event loop) and not at all once the object
    // is gone; without one it runs on the writer thread.
    std::function<void(const std::string& message)> onFailure;
    QObject* context = nullptr;
    // The host this store writes for (stationHostName()). Its runs still "running" when the
    // store opens were left by a program that ended before them: they are marked as errors
    // (see unfinished_runs.h). Empty: nothing is marked.
    std::string station;
};

struct StoreOpening {
    std::unique_ptr<ResultsStore> store; // empty when the target cannot be used
    std::string error;                   // why not, naming the target
};

// Parses the target, connects, creates the tables on first use (or checks their version) and
// proves the database writable, all before any run starts, so a station can refuse to start.
// Blocks for that long (a server that does not answer: up to 10 s).
StoreOpening openResultsStore(std::string_view target, StoreOptions options = {});

} // namespace kestrova
