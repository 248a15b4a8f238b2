#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/store_rows.h"

// A row as one line of the spool (compact JSON ending in '\n') and back. A line is read back
// to the very row it was made of; one that is not such a line (cut short, damaged) gives
// nothing.
namespace kestrova {

std::string spoolLine(const StoreRow& row);
std::optional<StoreRow> rowFromSpoolLine(std::string_view line);

} // namespace kestrova
