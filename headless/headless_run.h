#pragma once

#include <string>

// The program's unattended face: a test run with a QCoreApplication only, so it needs no
// display and no platform plugin and works over SSH.
namespace kestrova {

// Exit codes of a test run.
inline constexpr int kRunAllPassed = 0;
inline constexpr int kRunStepFailed = 1;
inline constexpr int kRunUnusable = 2;

// Runs `kestrova-tester --run ...` (see HeadlessUsage) and returns the exit code. Prints one
// line per step and the closing "N passed, M failed" on standard output; problems with the
// script, the port or the report on standard error.
// `program` ("Kestrova Tester 01.02.03") heads the session log and the wire trace.
int RunHeadless(int argc, char** argv, const std::string& program = {});

// A line on standard output. Standard output may be a pipe that closes (`| head`): a failed
// write is left to the stop request the closed pipe raises.
void PrintRunLine(const std::string& line);
// "kestrova-tester: " and the text on standard error.
void PrintRunProblem(const std::string& text);

} // namespace kestrova
