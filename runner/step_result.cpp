#include "runner/step_result.h"

#include <cmath>

#include "framing/display.h"

namespace kestrova {

std::string StepResultLine(const StepResult& result) {
    std::string line = "[" + std::to_string(result.index) + "/" + std::to_string(result.total) +
                       "] " + (result.verdict == Verdict::Pass ? "PASS" : "FAIL") + " " +
                       std::to_string(std::llround(result.elapsedMs)) + " ms  " + result.fileName +
                       ":" + std::to_string(result.line) + "  " +
                       FormatForDisplay(result.command, 0);
    if (result.verdict == Verdict::Fail) {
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

std::string SummaryLine(const RunSummary& summary) {
    return std::to_string(summary.passed) + " passed, " + std::to_string(summary.failed) +
           " failed";
}

} // namespace kestrova
