#pragma once

#include <cstddef>
#include <string>

#include "runner/run_listener.h"

// Why a unit did not pass, told where it is read at arm's length (a station tile): the first
// step that failed by its name, what was expected and what came, in brief, and the whole of
// it for a closer look. Plain C++.
namespace kestrova {

// A brief reason is at most this many characters; longer ones end in "...".
inline constexpr std::size_t kBriefReasonChars = 60;

struct UnitReason {
    std::string brief; // "44: expected <STX>44KT-PP*, got NAK"
    std::string whole; // the step's line with its reason, expected, got and hint
};

// Empty for a unit that passed (or is under way). An error that no step carries (the port
// lost between steps) is its own reason.
UnitReason UnitReasonOf(const UnitEnd& end);

} // namespace kestrova
