/*
 * Finds or adds the sent text among the entries and steps to the next index, keeping no state
 * between calls.
 */
#include "link/command_list_rules.h"

#include <string_view>

namespace kestrova {

namespace {

std::string_view stripSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

int ApplyAppendRule(std::vector<std::string>& entries, const std::string& boxText) {
    const std::string_view wanted = stripSpaces(boxText);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (stripSpaces(entries[i]) == wanted) {
            return static_cast<int>(i);
        }
    }
    // Stored untrimmed: " A " keeps its spaces, and a later "A" selects it instead of adding
    // another.
    entries.push_back(boxText);
    return static_cast<int>(entries.size()) - 1;
}

std::optional<int> NextEntryIndex(int selectedIndex, int entryCount) {
    // With 3 entries, 1 gives 2 and 2 gives nothing.
    if (selectedIndex < -1 || selectedIndex + 1 >= entryCount) {
        return std::nullopt;
    }
    return selectedIndex + 1;
}

} // namespace kestrova
