/*
 * Handles a value the operator gives for a unit. ParseAskDirective turns the script's directive
 * into a rule, TypedValue cleans what was entered, and AskedValueProblem tests it against the
 * rule's pattern. LabelConflict then words a difference from what the unit answered, and
 * LabelConflictIn takes that wording apart again, so the two must keep the same phrases.
 */
#include "runner/asked_value.h"

#include <algorithm>
#include <tuple>

#include "framing/display.h"
#include "runner/capture.h"
#include "runner/match_text.h"
#include "runner/script.h"

namespace kestrova {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kBlanksAndEnds = " \t\r\n";

// The result is a view into `text`, valid only as long as the text behind it. Text made up of
// nothing but dropped characters gives an empty view.
std::string_view trimmed(std::string_view text, std::string_view drop) {
    const std::size_t first = text.find_first_not_of(drop);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(drop);
    return text.substr(first, last - first + 1);
}

// The first word of `text` (trimmed) and the rest after it, trimmed.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text) {
    text = trimmed(text, kBlanks);
    // Without a blank the search gives npos. Clamped to the size, it makes the whole text the
    // first word and leaves an empty rest.
    const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
    return {text.substr(0, end), trimmed(text.substr(end), kBlanks)};
}

} // namespace

std::optional<AskRule> ParseAskDirective(std::string_view rest, std::string& error) {
    constexpr const char* kForm = "ask needs a name, a question (in double quotes when it has "
                                  "blanks) and may have a pattern";
    // For example, serial "Scan the label" KT-* gives the name serial, the question Scan the label
    // and the pattern KT-*.
    const auto [name, afterName] = firstWord(rest);
    if (!IsIdentityName(name)) {
        error = std::string(kForm) + "; a name is letters, digits, '_', '-' or '.' (up to 64)";
        return std::nullopt;
    }
    AskRule rule;
    rule.name = std::string(name);
    std::string_view question;
    std::string_view pattern;
    if (!afterName.empty() && afterName.front() == '"') {
        // The search starts behind the opening quote. The next quote ends the question, whatever
        // stands before it, so a question cannot hold a double quote.
        const std::size_t close = afterName.find('"', 1);
        if (close == std::string_view::npos) {
            error = "ask's question has no closing double quote";
            return std::nullopt;
        }
        question = trimmed(afterName.substr(1, close - 1), kBlanks);
        pattern = afterName.substr(close + 1);
        // The pattern must stand apart from the question: "Scan"KT-* is refused, while a closing
        // quote at the end of the line just means no pattern.
        if (!pattern.empty() && pattern.front() != ' ' && pattern.front() != '\t') {
            error = "ask's question in double quotes needs a blank after it";
            return std::nullopt;
        }
        pattern = trimmed(pattern, kBlanks);
    } else {
        std::tie(question, pattern) = firstWord(afterName);
    }
    // Catches a missing question as well as "" and a quoted text of blanks only, which the
    // trimming above has emptied.
    if (question.empty()) {
        error = kForm;
        return std::nullopt;
    }
    rule.question = PrintableForm(question);
    rule.pattern = PrintableForm(pattern);
    return rule;
}

std::string TypedValue(std::string_view typed) {
    return std::string(trimmed(typed, kBlanksAndEnds));
}

std::string AskedValueProblem(const std::string& pattern, const std::string& value) {
    if (value.empty()) {
        return "nothing was given: again";
    }
    // The value goes through MatchText before it is compared. In the message the pattern is
    // written as it stands, because the rule already holds it in printable form.
    if (!pattern.empty() && !MatchesPattern(pattern, MatchText(value))) {
        return "\"" + PrintableValue(value) + "\" does not match " + pattern + ": again";
    }
    return {};
}

std::optional<std::string> LabelConflict(const std::string& label, const std::string& unit) {
    // The comparison is exact, so KT-1 and kt-1 are a conflict.
    if (label == unit) {
        return std::nullopt;
    }
    return "label says " + PrintableValue(label) + ", unit says " + PrintableValue(unit);
}

std::optional<LabelConflictValues> LabelConflictIn(std::string_view reason) {
    constexpr std::string_view kLabel = "label says ";
    constexpr std::string_view kUnit = ", unit says ";
    const std::size_t label = reason.find(kLabel);
    if (label == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t unit = reason.find(kUnit, label + kLabel.size());
    if (unit == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t from = label + kLabel.size();
    // The unit's value runs to the end of `reason`, so text added behind it would become part of
    // it. In "label says KT-1, unit says KT-2" the label starts at 11 and the second phrase at 15,
    // which gives the four characters KT-1.
    return LabelConflictValues{std::string(reason.substr(from, unit - from)),
                               std::string(reason.substr(unit + kUnit.size()))};
}

std::optional<std::string> IdentityValue(const UnitIdentity& identity, const std::string& name) {
    // The first entry of that name wins. An entry with an empty value is still found and differs
    // from no entry.
    for (const Captured& value : identity) {
        if (value.name == name) {
            return value.value;
        }
    }
    return std::nullopt;
}

} // namespace kestrova
