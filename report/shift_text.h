#pragma once

#include <string>

#include "store/shift_figures.h"

// The shift's headline figures as lines of text, for the command line.
namespace kestrova {

// `store` names the results store as the user wrote it.
std::string shiftHeadline(const ShiftFigures& figures, const std::string& store);

// "2026-01-05 to 2026-01-09", "every day", "from 2026-01-05", "to 2026-01-09".
std::string periodText(const ShiftQuery& query);

} // namespace kestrova
