/*
 * Turns step results and run summaries into one-line texts, and decides how steps that never ran
 * are judged. Both step lines start with linePrefix; RunStepLine also puts file name, command and
 * details through PrintableForm, the details by way of FailureDetails. The stop texts share one
 * test of how the reason begins, so "stopped" is not said twice.
 */
#include "runner/step_result.h"

#include <cmath>

#include "framing/display.h"

namespace kestrova {

namespace {

std::string linePrefix(const StepResult& result, const std::string& fileName,
                       const std::string& command) {
    return "[" + std::to_string(result.index) + "/" + std::to_string(result.total) + "] " +
           StepVerdictCaps(result.verdict) + " " +
           std::to_string(std::llround(result.elapsedMs)) + " ms  " + fileName + ":" +
           std::to_string(result.line) + "  " + command;
}

} // namespace

std::string StepResultLine(const StepResult& result) {
    std::string line = linePrefix(result, result.fileName, FormatForDisplay(result.command, 0));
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
    std::string line = linePrefix(result, PrintableForm(result.fileName),
                                  PrintableForm(result.command));
    if (result.verdict != StepVerdict::Pass) {
        line += FailureDetails(result, {"  -- ", "; expected ", "; got ", "; "});
    }
    return line;
}

std::string FailureDetails(const StepResult& result, const FailureJoints& joints) {
    // The shown form wins when there is one; got is the fallback.
    const std::string& got = result.gotShown.empty() ? result.got : result.gotShown;
    const std::pair<const char*, const std::string*> parts[] = {
        {joints.reason, &result.reason},
        {joints.expected, &result.expected},
        {joints.got, &got},
        {joints.hint, &result.hint},
    };
    std::string out;
    for (const auto& [joint, text] : parts) {
        // A joint goes in only with its text, so a missing part leaves no empty label behind.
        if (!text->empty()) {
            out += joint + PrintableForm(*text);
        }
    }
    return out;
}

StepVerdict NotRunVerdict(const RunSummary& summary, std::size_t k) {
    // An interrupted run with no counted error must still show one: with three steps left, k = 0
    // gives Error, k = 1 and 2 give Skip. With an error already counted, or no interruption, all
    // three are Skip.
    const bool errorShown = !summary.interrupted || summary.counts.errors > 0;
    return k == 0 && !errorShown ? StepVerdict::Error : StepVerdict::Skip;
}

namespace {

bool saysHowItStopped(const std::string& reason) {
    // Searching back from position 0 can match only at the start, so this is a prefix test.
    return reason.rfind("stopped", 0) == 0;
}

} // namespace

std::string StoppedText(const std::string& reason) {
    return saysHowItStopped(reason) ? reason : "stopped: " + reason;
}

std::string RunStoppedLine(const RunSummary& summary) {
    const std::string reason = PrintableForm(summary.stopReason);
    const std::string after = " after " + std::to_string(summary.counts.run()) + " of " +
                              std::to_string(summary.planned) + " steps";
    // After 3 of 10 steps, "stopped by user" reads "run stopped by user after 3 of 10 steps" and
    // "port lost" reads "run stopped (port lost) after 3 of 10 steps".
    if (saysHowItStopped(reason)) {
        return "run " + reason + after;
    }
    return "run stopped (" + reason + ")" + after;
}

std::string SummaryLine(const RunSummary& summary) {
    const StepCounts& counts = summary.counts;
    std::string line = std::to_string(counts.passed) + " passed, " +
                       std::to_string(counts.failed) + " failed";
    // The words of old runs stay as they were; an error is never folded into a failure.
    if (counts.errors > 0) {
        line += ", " + std::to_string(counts.errors) + " error" + (counts.errors == 1 ? "" : "s");
    }
    return line;
}

} // namespace kestrova
