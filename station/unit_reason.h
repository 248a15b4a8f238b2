#pragma once

#include <string>

#include "runner/run_listener.h"

// Why a unit did not pass, told where it is read at arm's length (a station tile): first the
// words the script gave the operator for the step that failed (";@advice"), then that step by
// its name with what was expected and what came, and the whole of it for a closer look. The
// tile fits the brief to its width; a label the unit contradicts keeps both values whole.
// Plain C++.
namespace kestrova {

struct UnitReason {
    std::string advice; // "Cancel key does not answer: change the keypad"; empty: none given
    std::string brief;  // "44: expected <STX>44KT-PP*, got NAK"
    // A label scanned and the unit's answer disagreed: both values, printable and whole.
    std::string label;
    std::string unit;
    std::string whole; // the advice, then the step's line with its reason, expected, got and hint
};

// Empty for a unit that passed (or is under way). An error that no step carries (the port
// lost between steps) is its own reason.
UnitReason UnitReasonOf(const UnitEnd& end);

} // namespace kestrova
