#pragma once

#include <string>

#include "store/shift_figures.h"

// The shift's headline figures as lines of text, for the command line.
namespace kestrova {

// `store` names the results store as the user wrote it.
std::string shiftHeadline(const ShiftFigures& figures, const std::string& store);

// "not passed 25: failed 20, error 5", then ", refused 2" when any was: the units whose last
// run did not pass, by how it ended. An error counts against yield, never as a failure.
std::string notPassedText(const UnitTally& tally);

// "2026-01-05 to 2026-01-09", "every day", "from 2026-01-05", "to 2026-01-09"; the query's
// periodName (a shift's label) when it has one.
std::string periodText(const ShiftQuery& query);

// "no such station: bench-9 (results store STORE has no run of it)": said in place of the
// figures of a station the store never saw, which would read as a station with no unit.
std::string noSuchStationText(const std::string& station, const std::string& store);

// "25 units did not pass their last run (failed, ended in an error or refused)", and "; the
// latest 200 are listed" when there are more than a face lists.
std::string repairCountText(std::size_t units);

// A unit's history as lines of text: "results store STORE, serial KTPP1: 3 runs, times in
// Europe/Berlin", then a line per run, oldest first: "2026-12-18 14:03:12  bench-1  COM41
// operator Anna Weber  fail  at keypad cancel: REASON  firmware=01.02" (the step and the
// firmware only when there are). `firmwareKey` names the firmware capture.
std::string unitHistoryText(const UnitHistory& history, const std::string& store,
                            const std::string& firmwareKey);
// "serial KTPP1: 3 runs, times in Europe/Berlin".
std::string historyCountText(const UnitHistory& history);
// "no such unit: no run in results store STORE has serial KTPP1".
std::string noSuchUnitText(const UnitHistory& history, const std::string& store);

} // namespace kestrova
