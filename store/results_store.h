#pragma once

#include <chrono>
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
// Every call is one row, and no row is dropped. Every row goes first onto the station's own
// disk, into a spool (store/results_spool.h) synced a moment after the call by a thread of
// its own, and the writer forwards the spool to the database in order; so a program killed,
// or a machine that loses power, keeps every row handed in before that sync, whatever the
// database was doing. A database that cannot take rows for a while (locked by another
// program, a lost connection, a server restarting, a full disk) is tried again with a
// growing pause (a quarter second up to five), over a new connection; meanwhile the rows
// wait in the spool: within the run, between the units of a station, or for the next
// program that opens the same target. A spool whose disk refuses rows hands them to the
// writer in memory. A row sent again after a commit whose answer was lost is recognised by
// its run's own id and its step's number and never doubled. Each change of state (rows wait
// / stored again / the spool refuses rows / rows lost) goes once to
// StoreOptions::onStateChange; the run goes on.
//
// close() waits for the rows at most StoreOptions::exitWait (or until endWait()); what is
// left stays in the spool, and its summary says how many rows and where.
//
// Every method is safe to call from any thread, several runs at once. Several processes may
// write into one database at once.
namespace kestrova {

struct StoreSummary {
    std::string target;       // as the user wrote it
    std::uint64_t stored = 0; // rows written and committed (with rows forwarded from the spool)
    // Rows lost: refused by a full spool or its disk, rows of a run never started, rows handed
    // in after close.
    std::uint64_t notStored = 0;
    std::uint64_t spooled = 0; // rows left waiting in the spool for a later program
    std::string spoolFolder;   // where they wait
    std::string error;         // the last failure message; empty when none
};

// "results store TARGET: 57 rows stored, 12 not stored, 30 rows waiting in the spool FOLDER"
// (the parts that are 0 are left out). The failure message itself is in summary.error.
std::string storeSummaryLine(const StoreSummary& summary);

// What the store is doing, for the faces that show it.
struct StoreState {
    bool waiting = false;       // the database takes no rows now; they wait in the spool
    std::string since;          // UTC time it began waiting (utcTimestamp form); empty when not
    std::string lastError;      // why, as the message said it
    std::uint64_t stored = 0;   // rows committed so far
    std::uint64_t spooled = 0;  // rows in the spool now, not yet in the database
    // Rows the spool's disk refused, kept in memory until the database takes them: lost if
    // the program ends first.
    std::uint64_t held = 0;
    std::uint64_t notStored = 0;
    // The spool is close to its bound: a station takes no new unit until it drains, so no
    // unit's rows are lost.
    bool nearlyFull = false;
};

// "stored" / "waiting since 10:02:03: 120 rows in the spool (the database is locked by
// another program)" / "... spool nearly full", one line for a status line or a report.
std::string storeStateText(const StoreState& state);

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

    // Writes what is queued and waits for the database at most StoreOptions::exitWait (or
    // until endWait()); what is not stored by then stays in the spool. Later calls count
    // their rows as not stored.
    virtual StoreSummary close() = 0;
    // Ends a close()'s wait at once (Ctrl+C); safe from any thread.
    virtual void endWait() = 0;
    virtual StoreState state() const = 0;
};

struct StoreOptions {
    // Called once per change of state with its message, e.g. "results store
    // postgresql://tester@10.0.0.5/line: connection lost (server closed the connection
    // unexpectedly); rows wait in the spool /var/... and are tried again", later "results store
    // ...: storing again, 120 rows forwarded from the spool". With a context object it runs on
    // that object's thread (through its event loop) and not at all once the object is gone;
    // without one it runs on the writer thread.
    std::function<void(const std::string& message)> onStateChange;
    QObject* context = nullptr;
    // The host this store writes for (stationHostName()). Its runs still "running" when the
    // store opens were left by a program that ended before them: they are marked as errors
    // (see unfinished_runs.h). Empty: nothing is marked.
    std::string station;
    // The spool's folder (empty: defaultSpoolFolder()) and its bound.
    std::string spoolFolder;
    std::uint64_t spoolLimitBytes = 100ull * 1024 * 1024;
    // How long close() waits for the database at most.
    std::chrono::milliseconds exitWait{10000};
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
