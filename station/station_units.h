#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "verdict/unit_verdict.h"

// The units one station session tested, not its runs: a unit tested again is one unit, told by
// its last run; a run that named no unit is a unit of its own. Plain data for the closing line.
namespace kestrova {

class SessionUnits {
public:
    // A run ended; `unit` is its unit-key value (empty: none).
    void unitEnded(UnitVerdict verdict, const std::string& unit);
    // The units by the verdict of their last run.
    UnitCounts units() const;
    std::uint64_t runs() const { return runs_; }

private:
    std::uint64_t runs_ = 0;
    std::map<std::string, UnitVerdict> named_;
    UnitCounts unnamed_;
};

// "10 units (13 runs): 8 pass, 1 fail, 0 error, 1 refused"; the runs said only when they are
// more than the units.
std::string SessionUnitsText(const SessionUnits& session);

} // namespace kestrova
