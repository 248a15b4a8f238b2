#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/capture.h"

// What a test run reports: one result per command sent, and a summary at the end. Plain data
// shared by the run engine, its driver, the headless program, the window and the report.
namespace kestrova {

enum class Verdict { Pass, Fail };

struct StepResult {
    std::uint64_t index = 0; // 1-based position in the run
    std::uint64_t total = 0; // steps the run was to take
    std::string fileName;
    int line = 0;
    std::string command; // the command as written in the script
    Verdict verdict = Verdict::Pass;
    double elapsedMs = 0.0; // from the command's send to the verdict
    // Failures only: what went wrong, what was wanted and what came (shown form, and the
    // bytes in hex where they matter).
    std::string reason;
    std::string expected;
    std::string got;
    // Values this step captured (see capture.h).
    std::vector<Captured> captured;
};

struct RunSummary {
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t planned = 0; // steps the run was to take
    double elapsedMs = 0.0;
    // The run ended before its last step (stop requested, stop on failure, port lost).
    bool stopped = false;
    std::string stopReason;
    // The failed steps, in order.
    std::vector<StepResult> failures;
};

// "PASS  12 ms  file:line  44" and, for a failure, the reason, expected and got.
std::string StepResultLine(const StepResult& result);
// "N passed, M failed"
std::string SummaryLine(const RunSummary& summary);

} // namespace kestrova
