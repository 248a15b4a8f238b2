#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/store_rows.h"

// A row as one line of the spool (compact JSON ending in '\n') and back. A line is read back
// to the very row it was made of; one that is not such a line (cut short, damaged) gives
// nothing.
namespace kestrova {

// The version of the lines spoolLine makes. 3: a step carries its measurements (always, an
// empty list when it took none). 1 and 2: lines of earlier versions, steps without any; read
// as they were written (a version-2 line is a version-1 line with a check, the spool's matter).
constexpr int kSpoolLineVersion = 3;

std::string spoolLine(const StoreRow& row);
// A line of the spool files' `version`: a step of version 3 without its list of measurements,
// or with one that is not whole, is no such line.
std::optional<StoreRow> rowFromSpoolLine(std::string_view line, int version = kSpoolLineVersion);

} // namespace kestrova
