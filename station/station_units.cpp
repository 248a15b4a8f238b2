/*
 * Tallies finished runs, keeping one verdict per named unit and adding unnamed runs straight to a
 * count; the totals are built when asked for.
 */
#include "station/station_units.h"

namespace kestrova {

void SessionUnits::unitEnded(UnitVerdict verdict, const std::string& unit) {
    if (verdict == UnitVerdict::Running) {
        return;
    }
    ++runs_;
    if (unit.empty()) {
        unnamed_.add(verdict);
    } else {
        // Overwrites the earlier verdict: a fail then a pass of one unit gives two runs, one unit,
        // one pass.
        named_[unit] = verdict;
    }
}

UnitCounts SessionUnits::units() const {
    UnitCounts counts = unnamed_;
    for (const auto& [unit, verdict] : named_) {
        counts.add(verdict);
    }
    return counts;
}

std::string SessionUnitsText(const SessionUnits& session) {
    const UnitCounts units = session.units();
    std::string text = UnitCountsText(units);
    if (session.runs() > units.total()) {
        const std::size_t colon = text.find(':');
        text.insert(colon == std::string::npos ? text.size() : colon,
                    " (" + std::to_string(session.runs()) + " runs)");
    }
    return text;
}

} // namespace kestrova
