#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runner/run_listener.h"

class QObject;

// The results store a run writes its units into (--results TARGET, the station's setting):
// the run's listener over the store of store/results_store.h.
namespace kestrova {

class ResultsSink : public RunListener {
public:
    // Waits until what was handed over is stored, at most the wait OpenResultsSink was given
    // (or until endWait()); the event loop of the calling thread keeps turning meanwhile.
    // False when rows were lost (neither stored nor kept in the spool). `report` says how many
    // rows were stored, lost, and left waiting in the spool (and where).
    virtual bool close(std::string& report) = 0;
    // Ends close()'s wait at once (Ctrl+C, SIGTERM): what is not stored stays in the spool.
    virtual void endWait() = 0;
    // "stored" / "waiting since 10:02:03: 120 rows in the spool (...)": for a status line.
    virtual std::string stateText() const = 0;
    // Rows of this target in the spool now, not yet in the database (every row passes
    // through it on its way).
    virtual std::uint64_t rowsInSpool() const = 0;
    // True while the database takes no rows and they wait: a unit that ends now is not in it.
    virtual bool storeWaits() const = 0;
    // False while the spool is nearly full: a station starts no new unit, so none is lost.
    virtual bool takesNewUnits() const = 0;
};

// Why a station takes no new unit while the spool is nearly full, with the store's state:
// "no new unit: the results spool is nearly full (...); the units go on once it drains".
std::string StoreFullText(const std::string& stateText);

// Opens the store TARGET names (a database file, or postgresql://USER@HOST:PORT/DB) and
// checks it can be written, before the run sends anything; null with `error` set when not.
// `onChange` hears, on `context`'s thread, each change of the store's state mid-run (rows
// begin to wait in the spool, are stored again, are lost); the run goes on. `station`: the
// name this station's units are stored under, whose runs left running are closed (empty: the
// host name). close() waits at most `exitWait` for the database.
std::unique_ptr<ResultsSink> OpenResultsSink(
    const std::string& target, std::string& error,
    std::function<void(const std::string&)> onChange, QObject* context,
    const std::string& station = {},
    std::chrono::milliseconds exitWait = std::chrono::milliseconds(10000));

} // namespace kestrova
