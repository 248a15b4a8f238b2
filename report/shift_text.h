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

} // namespace kestrova
