#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runner/run_engine.h"
#include "runner/run_listener.h"
#include "runner/script.h"
#include "station/station_core.h"

// A station as a face asks for it. The headless station and the station window both open
// theirs here, so the results store is written, read (the day, the retest rule) and let hold
// new units while its spool is nearly full the same way whichever face shows it.
namespace kestrova {

class ResultsSink;

struct StationChoices {
    Script script;
    RunOptions options;
    UnitStart base;              // what every unit starts from (station, operator, script)
    ResultsSink* sink = nullptr; // not owned; null: no results store
    std::string storeTarget;     // the target the sink was opened from
    std::uint64_t maxRetests = 0; // 0: no limit
    std::string unitKey = "serial";
};

// The station, not started: the face adds its ports and listens to its signals.
std::unique_ptr<StationCore> OpenStation(StationChoices choices);

} // namespace kestrova
