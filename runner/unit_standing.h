#pragma once

#include <cstdint>
#include <string>

#include "store/shift_figures.h"

// What the results store already knows of a unit when its identity turns up at a station: how
// often it was tested before, how its last test went, and whether the line's retest rule lets
// it be tested again. Plain data over the unit's history; the station asks, the faces tell it.
namespace kestrova {

struct UnitStanding {
    std::uint64_t earlierRuns = 0;     // finished runs before this one, at any station
    std::uint64_t earlierFailures = 0; // of them, failed or ended in an error
    std::string lastVerdict;           // "pass", "fail" or "error"; empty for none
    std::string lastStarted;           // the store's UTC time of the last run's start
    std::string lastStep;              // the step the last run failed at; empty when none
    // Its last run at this station on this day (the line's local day), which this run follows in the day's
    // tally: a retest, not another unit. Empty verdict: not tested here that day.
    std::string lastVerdictHereToday;
    // The unit has failed `maxRetests` times or more: it goes to repair, not to the test.
    bool refused = false;
};

// `history` oldest first; runs still "running" (this one among them) are not counted. `day`
// is the line's local YYYY-MM-DD; the store's UTC times are read in the system's time zone. `maxRetests` 0: no limit.
UnitStanding StandingOf(const UnitHistory& history, const std::string& station,
                        const std::string& day, std::uint64_t maxRetests);

// "retest 2 (failed 10:42, 72)", the time the station's local one; empty for a unit
// never tested before.
std::string RetestText(const UnitStanding& standing);
// "send to repair: failed 3 times (limit 3)".
std::string RefusalText(const UnitStanding& standing, std::uint64_t maxRetests);

} // namespace kestrova
