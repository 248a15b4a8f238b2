#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Searching the terminal pane's text (one byte per character, Latin-1 on screen).
namespace kestrova {

enum class FindDirection { Forward, Backward };

struct FindHit {
    std::size_t position = 0;
    bool wrapped = false; // found only after going round the end (or the start)
};

// Forward: the first match starting at or after `from`; else, wrapping, the first match of
// the text. Backward: the last match starting before `from`; else, wrapping, the last match
// of the text. Without `matchCase` the letters of Latin-1 match their other case. Nothing
// for an empty needle or no match at all; `from` beyond the text counts as its end.
std::optional<FindHit> FindText(std::string_view text, std::string_view needle, std::size_t from,
                                FindDirection direction, bool matchCase);

} // namespace kestrova
