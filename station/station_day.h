#pragma once

#include <QDateTime>

#include <cstdint>
#include <map>
#include <string>

#include "station/unit_standing.h"
#include "store/local_day.h"
#include "store/shift_figures.h"
#include "verdict/unit_verdict.h"

// The day's units at one station: what the results store counted when the station started,
// and each unit since. A unit tested again the same day is a retest, not another unit; its
// last test decides the final yield, its first the first-pass yield. A refused unit was not
// tested: it is neither a failure nor a retest; it waits for repair. The day is the line's
// local day; the store keeps UTC times.
namespace kestrova {

class StationDay {
public:
    void seed(const UnitTally& fromStore) { tally_ = fromStore; }
    // A unit ended; `standing` is what the store knew of it when its identity turned up,
    // null for a unit that never told it or when there is no store; `unit` is its unit-key
    // value (empty: none). A unit tested earlier this session is known as such though the
    // store did not yet know it.
    void unitEnded(UnitVerdict verdict, const UnitStanding* standing,
                   const std::string& unit = {});
    const UnitTally& tally() const { return tally_; }

private:
    UnitTally tally_;
    // The last verdict of each unit tested this session.
    std::map<std::string, UnitVerdict> tested_;
};

// "Today here: 12 units, first pass 10 (83 %), passed 11 (92 %), failed 1, error 0, 3
// retests" (a unit whose last run ended in an error did not pass, yet did not fail; a refused
// one is told when there is one), and the runs that named no unit when there were any.
std::string StationDayText(const UnitTally& tally);

} // namespace kestrova
