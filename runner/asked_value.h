#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "verdict/unit_identity.h"

// A value the operator gives the unit's identity: a serial label typed or scanned (a
// barcode scanner types the label and Enter). Plain functions over text.
//
//   ;@ask NAME QUESTION [PATTERN]
//
// QUESTION is one word, or any text in double quotes; PATTERN (an expectation pattern: "*",
// "?", "\") is what the value must match, and when it does not the operator is asked again.
namespace kestrova {

struct AskRule {
    std::string name;
    std::string question; // printable form
    std::string pattern;  // printable form; empty: any value but an empty one
};

// Reads what follows ";@ask" (the name keeps its case). On error nothing is returned and
// `error` says what is wrong.
std::optional<AskRule> ParseAskDirective(std::string_view rest, std::string& error);

// What the operator typed, as a value: blanks and line ends around it dropped.
std::string TypedValue(std::string_view typed);

// Why `value` is not taken (nothing given, or not matching `pattern`), said so the operator
// knows to give it again; empty when it is taken.
std::string AskedValueProblem(const std::string& pattern, const std::string& value);

// A value the operator gave (`label`) and one the unit answered (`unit`) under the same
// name differ: "label says KT-1, unit says KT-2". Nothing when they agree.
std::optional<std::string> LabelConflict(const std::string& label, const std::string& unit);

// The two values of such a text, as it writes them (printable), from wherever it stands in
// `reason`; nothing when `reason` holds none.
struct LabelConflictValues {
    std::string label;
    std::string unit;
};
std::optional<LabelConflictValues> LabelConflictIn(std::string_view reason);

// The value under `name` in `identity`, or nothing.
std::optional<std::string> IdentityValue(const UnitIdentity& identity, const std::string& name);

} // namespace kestrova
