#pragma once

#include <memory>
#include <string>

#include "runner/run_listener.h"

// The results store a run writes its units into (--results TARGET, the station's setting).
namespace kestrova {

class ResultsSink : public RunListener {
public:
    // Waits until what was handed over is stored (or given up); true when every row was
    // stored, else `report` says what was not.
    virtual bool close(std::string& report) = 0;
};

// Opens the store TARGET names (a database file, or postgresql://USER@HOST:PORT/DB) and
// checks it can be written, before the run sends anything; null with `error` set when not.
std::unique_ptr<ResultsSink> OpenResultsSink(const std::string& target, std::string& error);

} // namespace kestrova
