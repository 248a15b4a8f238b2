#pragma once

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
    // Waits until what was handed over is stored (or given up); true when every row was
    // stored. `report` says how many rows were stored and how many not.
    virtual bool close(std::string& report) = 0;
};

// Opens the store TARGET names (a database file, or postgresql://USER@HOST:PORT/DB) and
// checks it can be written, before the run sends anything; null with `error` set when not.
// `onFailure` hears once, on `context`'s thread, that the store stopped writing mid-run (the
// run goes on). `station`: the name this station's units are stored under, whose runs left
// running are closed (empty: the host name).
std::unique_ptr<ResultsSink> OpenResultsSink(const std::string& target, std::string& error,
                                             std::function<void(const std::string&)> onFailure,
                                             QObject* context, const std::string& station = {});

} // namespace kestrova
