/*
 * Turns step results and run summaries into text and decides how a run cut short is counted. Step
 * lines share one prefix, then add the measurements and, for a step that did not pass, its failure
 * details. RunStepLine makes its texts printable, while StepResultLine adds reason, expected and
 * got as they stand. StopIsAnError is the one rule behind NotRunVerdict and RunStepCounts, so the
 * totals and the list of steps not run tell the same stop.
 */
#include "verdict/step_result.h"

#include <cmath>

#include "framing/display.h"
#include "verdict/measurement_text.h"
#include "verdict/unit_identity.h"

namespace kestrova {

namespace {

std::string linePrefixAt(const StepResult& result, const std::string& place,
                         const std::string& command) {
    return "[" + std::to_string(result.index) + "/" + std::to_string(result.total) + "] " +
           StepVerdictCaps(result.verdict) + " " +
           std::to_string(std::llround(result.elapsedMs)) + " ms  " + place + "  " + command;
}

std::string linePrefix(const StepResult& result, const std::string& fileName,
                       const std::string& command) {
    return linePrefixAt(result, fileName + ":" + std::to_string(result.line), command);
}

// Each value with its unit and limits after the command; nothing when the step measured none,
// so a line without measurements reads as it always has.
std::string measuredPart(const StepResult& result) {
    const std::string text = measurementsText(result.measurements);
    // NameText rather than PrintableForm, so a name or unit beyond ASCII stays readable.
    return text.empty() ? text : "  " + NameText(text);
}

} // namespace

std::string StepResultLine(const StepResult& result) {
    std::string line = linePrefix(result, result.fileName, FormatForDisplay(result.command, 0)) +
                       measuredPart(result);
    if (result.verdict != StepVerdict::Pass) {
        line += "  -- " + result.reason;
        if (!result.expected.empty()) {
            line += "; expected " + result.expected;
        }
        if (!result.got.empty()) {
            line += "; got " + result.got;
        }
    }
    return line;
}

std::string RunStepLine(const StepResult& result) {
    // A failure is told by the name the script gave its step, the place beside it; other
    // lines keep their place alone, as they always read.
    const std::string place =
        PrintableForm(result.fileName) + ":" + std::to_string(result.line);
    const bool named = result.verdict != StepVerdict::Pass && !result.name.empty();
    std::string line = linePrefixAt(result, named ? NameText(result.name) + " (" + place + ")" : place,
                                    PrintableForm(result.command)) +
                       measuredPart(result);
    if (result.verdict != StepVerdict::Pass) {
        line += FailureDetails(result, {"  -- ", "; expected ", "; got ", "; "});
    }
    return line;
}

std::string ReasonWithAdvice(const StepResult& result) {
    const std::string reason = PrintableForm(result.reason);
    if (result.advice.empty()) {
        return reason;
    }
    // Written in the operator's language: UTF-8 kept, as a name's is.
    const std::string advice = NameText(result.advice);
    return reason.empty() ? advice : advice + " -- " + reason;
}

std::string FailureDetails(const StepResult& result, const FailureJoints& joints) {
    // Falls back on `got` when there is no runner's form. Both are existing strings, so this binds
    // without a copy, and its address can go into the table below.
    const std::string& got = result.gotShown.empty() ? result.got : result.gotShown;
    const std::pair<const char*, const std::string*> parts[] = {
        {joints.reason, &result.reason},
        {joints.expected, &result.expected},
        {joints.got, &got},
        {joints.hint, &result.hint},
    };
    std::string out;
    for (const auto& [joint, text] : parts) {
        if (!text->empty()) {
            out += joint + PrintableForm(*text);
        }
    }
    return out;
}

std::size_t PrintableUtf8At(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    // ASCII, continuation bytes and the leads C0 and C1, which could only begin overlong forms,
    // give 0. Leads above F4 count as 4 here and are left to the comparison with PrintableValue.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    const std::string_view character = text.substr(at, length);
    // Well-formed, as the identity's values are kept (one rule for what counts as UTF-8).
    if (PrintableValue(character) != character) {
        return 0;
    }
    // `length` is at least 2 here, so this byte exists. C2 80 to C2 9F encode the control
    // characters U+0080 to U+009F; the two literals below are U+FFFE and U+FFFF.
    const auto second = static_cast<unsigned char>(character[1]);
    const bool c1Control = lead == 0xC2 && second < 0xA0;
    const bool nonCharacter = character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF";
    return c1Control || nonCharacter ? 0 : length;
}

std::string NameText(std::string_view text) {
    std::string out;
    std::size_t plainFrom = 0;
    // `plainFrom` marks the first byte not yet written. In "café!" the é is found at 3, so "caf"
    // goes through PrintableForm, the two bytes of é are copied, and "!" is left for the call
    // after the loop.
    for (std::size_t k = 0; k < text.size();) {
        const std::size_t length = PrintableUtf8At(text, k);
        if (length == 0) {
            ++k;
            continue;
        }
        out += PrintableForm(text.substr(plainFrom, k - plainFrom));
        out.append(text.substr(k, length));
        k += length;
        plainFrom = k;
    }
    out += PrintableForm(text.substr(plainFrom));
    return out;
}

std::string StepBaseName(const std::string& given, const std::string& command) {
    std::string_view text = command;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    // Only the command was trimmed; a given name keeps its own blanks.
    return NameText(given.empty() ? text : std::string_view(given));
}

// Only the first step not run can carry the error, so one stop gives one error: with three steps
// left, Error, Skip, Skip.
StepVerdict NotRunVerdict(const RunSummary& summary, std::size_t k) {
    return k == 0 && StopIsAnError(summary) ? StepVerdict::Error : StepVerdict::Skip;
}

bool StopIsAnError(const RunSummary& summary) {
    // Tests `interrupted`, not `stopped`: a run ended by a step's verdict has that step to tell
    // it. An error already counted also tells it, and a second would count the stop twice.
    return summary.interrupted && summary.counts.errors == 0;
}

StepCounts RunStepCounts(const RunSummary& summary) {
    // The error goes into a copy. Added to the summary itself, it would make StopIsAnError answer
    // false from then on.
    StepCounts counts = summary.counts;
    if (StopIsAnError(summary)) {
        counts.add(StepVerdict::Error);
    }
    return counts;
}

namespace {

bool saysHowItStopped(const std::string& reason) {
    // True only when the text begins with the word; "port stopped" does not count.
    return reason.rfind("stopped", 0) == 0;
}

} // namespace

std::string StoppedText(const std::string& reason) {
    return saysHowItStopped(reason) ? reason : "stopped: " + reason;
}

std::string RunStoppedLine(const RunSummary& summary) {
    const std::string reason = PrintableForm(summary.stopReason);
    // Uses the summary's own counts, not RunStepCounts: the stop's error is not a step that was
    // run.
    const std::string after = " after " + std::to_string(summary.counts.run()) + " of " +
                              std::to_string(summary.planned) + " steps";
    if (saysHowItStopped(reason)) {
        return "run " + reason + after;
    }
    return "run stopped (" + reason + ")" + after;
}

std::string SummaryLine(const RunSummary& summary) {
    // With the stop's error included, a run interrupted after three passes reads "3 passed, 0
    // failed, 1 error".
    const StepCounts counts = RunStepCounts(summary);
    std::string line = std::to_string(counts.passed) + " passed, " +
                       std::to_string(counts.failed) + " failed";
    // The words of old runs stay as they were; an error is never folded into a failure.
    if (counts.errors > 0) {
        line += ", " + std::to_string(counts.errors) + " error" + (counts.errors == 1 ? "" : "s");
    }
    return line;
}

} // namespace kestrova
