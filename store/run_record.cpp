/*
 * Supplies the words for run and step verdicts, and builds the identity list and its one-line
 * text. Both verdictText overloads share one lookup, textOf, each with its own table. Identity is
 * a vector searched from the front, so the order of capture carries through to identityText.
 */
#include "store/run_record.h"

#include <algorithm>
#include <array>

namespace kestrova {
namespace {

constexpr std::array<std::pair<RunVerdict, std::string_view>, 4> kRunVerdicts{{
    {RunVerdict::Running, "running"},
    {RunVerdict::Pass, "pass"},
    {RunVerdict::Fail, "fail"},
    {RunVerdict::Error, "error"},
}};

constexpr std::array<std::pair<StepVerdict, std::string_view>, 4> kStepVerdicts{{
    {StepVerdict::Pass, "pass"},
    {StepVerdict::Fail, "fail"},
    {StepVerdict::Error, "error"},
    {StepVerdict::Skipped, "skip"},
}};

template <typename Table, typename Verdict>
std::string_view textOf(const Table& table, Verdict verdict) {
    const auto at = std::find_if(table.begin(), table.end(),
                                 [&](const auto& entry) { return entry.first == verdict; });
    // A verdict without a table entry reads as "error", so it can never pass for a good result.
    return at == table.end() ? std::string_view("error") : at->second;
}

} // namespace

std::string_view verdictText(RunVerdict verdict) {
    return textOf(kRunVerdicts, verdict);
}

std::string_view verdictText(StepVerdict verdict) {
    return textOf(kStepVerdicts, verdict);
}

// Capturing firmware=1, serial=7, firmware=2 leaves firmware=2, serial=7.
void setIdentityValue(Identity& identity, const std::string& name, const std::string& value) {
    const auto at = std::find_if(identity.begin(), identity.end(),
                                 [&](const auto& entry) { return entry.first == name; });
    if (at == identity.end()) {
        identity.emplace_back(name, value);
    } else {
        at->second = value;
    }
}

std::string identityText(const Identity& identity) {
    std::string text;
    for (const auto& [name, value] : identity) {
        // Each pair adds at least its '=', so the text is empty only before the first pair.
        if (!text.empty()) {
            text += "; ";
        }
        text += name;
        text += '=';
        text += value;
    }
    return text;
}

} // namespace kestrova
