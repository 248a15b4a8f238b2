#pragma once

#include <optional>
#include <string>
#include <vector>

// The rules by which a send updates the command list, over a plain list of entry texts so
// the window's combo box and the tests share one implementation.
namespace kestrova {

// Adds boxText as a new last entry unless an entry equals it once both are trimmed of
// leading and trailing spaces (exact, case-sensitive); returns the index of the first
// entry equal to it (the one to select).
int ApplyAppendRule(std::vector<std::string>& entries, const std::string& boxText);

// Index to select after "send and select next": the next entry, the first when none is
// selected (-1); nothing on the last entry or an empty list.
std::optional<int> NextEntryIndex(int selectedIndex, int entryCount);

} // namespace kestrova
