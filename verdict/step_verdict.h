#pragma once

// What became of one step of a run. A failure is the device's answer being wrong; an error is
// the step not being judged on the device's answer at all (the run was stopped, the port was
// lost, nobody could answer an operator check); a skipped step was never run.
namespace kestrova {

enum class StepVerdict { Pass, Fail, Error, Skip };

// "pass", "fail", "error", "skip": the words the store and the report properties hold.
const char* StepVerdictWord(StepVerdict verdict);
// "PASS", "FAIL", "ERROR", "SKIP": the words the run's lines start with.
const char* StepVerdictCaps(StepVerdict verdict);

} // namespace kestrova
