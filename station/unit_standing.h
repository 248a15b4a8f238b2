#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/shift_figures.h"

// What the results store already knows of a unit when its identity turns up at a station: how
// often it was tested before, how its last test went, and whether the line's retest rule lets
// it be tested again. Plain data over the unit's history; the station asks, the faces tell it.
namespace kestrova {

struct UnitStanding {
    // Tested runs before this one, at any station; a refused run was no test.
    std::uint64_t earlierRuns = 0;
    std::uint64_t earlierFailures = 0; // of them, failed (the device's answer was wrong)
    std::uint64_t earlierErrors = 0;   // of them, ended in an error
    std::optional<UnitVerdict> lastVerdict; // its last finished run's, refused too; none: new
    std::string lastStarted;                // the store's UTC time of the last run's start
    std::string lastStep; // the step its last tested run failed (or erred) at; empty when none
    // Its last run at this station on this day (the line's local day), which this run follows
    // in the day's tally: a retest, not another unit. None: not tested here that day.
    std::optional<UnitVerdict> lastVerdictHereToday;
    // The unit's failures and errors together reached `maxRetests`: it goes to repair, not to
    // the test. An error counts toward the limit as it always has: each one took the station's
    // time, and a unit that keeps ending in errors is not let in for ever.
    bool refused = false;
};

// `history` oldest first; runs still running (this one among them) are not counted. `day`
// is the line's local YYYY-MM-DD; the store's UTC times are read in the system's time zone.
// `maxRetests` 0: no limit.
UnitStanding StandingOf(const UnitHistory& history, const std::string& station,
                        const std::string& day, std::uint64_t maxRetests);

// "retest 2 (failed 10:42, 72)", the time the station's local one; empty for a unit
// never tested before.
std::string RetestText(const UnitStanding& standing);
// "send to repair: failed 3 times (limit 3)"; errors that count toward the limit are named:
// "send to repair: failed 2 times, 1 error (limit 3)".
std::string RefusalText(const UnitStanding& standing, std::uint64_t maxRetests);

} // namespace kestrova
