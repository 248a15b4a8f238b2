#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "verdict/unit_identity.h"
#include "verdict/measurement.h"
#include "verdict/step_counts.h"
#include "verdict/step_verdict.h"

// What a test run reports: one result per command sent, and a summary at the end. Plain data
// shared by the run engine, its driver, the headless program, the window and the report.
namespace kestrova {

struct StepResult {
    std::uint64_t index = 0; // 1-based position in the run
    std::uint64_t total = 0; // steps the run was to take
    std::string fileName;
    int line = 0;
    std::string command; // the command as written in the script
    std::string name;    // given by ";@name"; empty when none was
    std::string advice;  // given by ";@advice": the operator's words for a failure
    StepVerdict verdict = StepVerdict::Pass;
    double elapsedMs = 0.0; // from the command's send to the verdict
    // Failures and errors only: what went wrong, what was wanted and what came (shown form, and the
    // bytes in hex where they matter), as the window's pane shows them.
    std::string reason;
    std::string expected;
    std::string got;
    // The same "got" for the runner's texts: every byte printable, a frame without its LRC
    // (as patterns see it) with the LRC's verdict and the bytes beside it.
    std::string gotShown;
    // A note when a pattern missed only by the frame's LRC or end character.
    std::string hint;
    // Values this step captured (see capture.h).
    std::vector<Captured> captured;
    // Numbers this step measured, each judged against its limits (see measurement.h).
    std::vector<Measurement> measurements;
};

// The failed steps a summary keeps; a run with more keeps the first ones and counts them all.
inline constexpr std::size_t kKeptFailures = 1000;

struct RunSummary {
    StepCounts counts; // the steps run (nothing skipped is counted here)
    std::uint64_t planned = 0; // steps the run was to take
    double elapsedMs = 0.0;
    // The run ended before its last step (stop requested, stop on failure, port lost, a
    // port that did not come back, a script that could not be read again).
    bool stopped = false;
    std::string stopReason;
    // Stopped by the operator, a lost port or an unreadable script rather than by a step's
    // verdict.
    bool interrupted = false;
    // The steps that failed or were errors, in order (at most kKeptFailures of them).
    std::vector<StepResult> failures;
};

// "PASS  12 ms  file:line  44" and, for a failure, the reason, expected and got, as the
// window's pane shows them.
std::string StepResultLine(const StepResult& result);
// The same line for the runner's output: every byte printable, "got" as a pattern would be
// written, with the LRC's verdict, the bytes and any hint. A step that did not pass and was
// named (";@name") is told by its name with its place beside it:
// "[3/5] FAIL 12 ms  keypad cancel (unit.txt:18)  72  -- ...".
std::string RunStepLine(const StepResult& result);
// The reason as the unit's history keeps it: the operator's words (";@advice") first, then
// " -- " and the technical reason; the reason alone for a step without advice. Printable
// (the advice's UTF-8 kept).
std::string ReasonWithAdvice(const StepResult& result);
// What joins the parts of a failure in a text of the runner's.
struct FailureJoints {
    const char* reason;
    const char* expected;
    const char* got;
    const char* hint;
};
// A failure's reason, expected, got (the runner's form) and hint, each printable, each after
// its joint; a part that is empty is left out with its joint.
std::string FailureDetails(const StepResult& result, const FailureJoints& joints);
// The verdict of the k-th step (from 0) a stopped run did not get to: skipped, but when the
// run was ended by something other than a step (a stop or a lost port between steps) and no
// step run was an error, the first of them is the error that tells why the unit was not
// tested to the end. Every face (the report, the store) takes it from here.
StepVerdict NotRunVerdict(const RunSummary& summary, std::size_t k);
// The run was ended by something other than a step and no step run tells it: the stop is an
// error of its own, carried by the first step not run, or, when the run lists none (only
// pauses were left, or the steps left were past what it could read), by a case of its own
// named kRunStoppedName. Never a green report for a run that was cut short.
bool StopIsAnError(const RunSummary& summary);
inline constexpr const char* kRunStoppedName = "the run was stopped";
// The steps run by verdict, with the stop's error when StopIsAnError: what the closing line,
// the window and the store count.
StepCounts RunStepCounts(const RunSummary& summary);

// The length of the well-formed UTF-8 character at `at` that is neither a control character
// nor a noncharacter; 0 when there is none there (a byte below 0x80 included).
std::size_t PrintableUtf8At(std::string_view text, std::size_t at);
// Script text as a name: UTF-8 kept (a name given as "café" reads so in every face), every
// other byte as PrintableForm writes it.
std::string NameText(std::string_view text);
// The name a step's case takes the first time it comes: its ";@name", else its command with
// the blanks around it trimmed. Later times it gets " (k)" (JUnitCaseNames).
std::string StepBaseName(const std::string& given, const std::string& command);

// A stop's reason as a step cut by it tells it: "stopped: port lost"; a reason that says how
// it stopped already ("stopped by SIGTERM") stands as it is.
std::string StoppedText(const std::string& reason);
// "run stopped (port lost) after 3 of 5 steps"; a reason that says how it stopped stands
// as it is: "run stopped by SIGTERM after 3 of 5 steps".
std::string RunStoppedLine(const RunSummary& summary);
// "N passed, M failed", and ", E errors" when a step was an error
std::string SummaryLine(const RunSummary& summary);

} // namespace kestrova
