#pragma once

#include <cstddef>
#include <string>

#include "runner/run_listener.h"

// Why a unit did not pass, in the words an operator reads on a station's tile: the step that
// decided it, what it wanted and what came in short, and the whole of it for a closer look.
namespace kestrova {

struct UnitWhy {
    std::string step;  // "line 8: 72": the step that decided the verdict; empty when none did
    std::string brief; // "expected <STX>72*, got <STX>74A", each part cut to a glance
    std::string whole; // the runner's full line for that step, or the whole error
};

// Empty for a unit that passed.
UnitWhy WhyOf(const UnitEnd& end);

// `text` cut to at most `limit` bytes with "..." at the cut, never inside a UTF-8 character.
std::string Shortened(const std::string& text, std::size_t limit);

} // namespace kestrova
