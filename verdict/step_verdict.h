#pragma once

#include <optional>
#include <string_view>

// What became of one step of a run. A failure is the device's answer being wrong; an error is
// the step not being judged on the device's answer at all (the run was stopped, the port was
// lost, nobody could answer an operator check); a skipped step was never run.
namespace kestrova {

enum class StepVerdict { Pass, Fail, Error, Skip };

// "pass", "fail", "error", "skip": the words the store and the report properties hold.
const char* StepVerdictWord(StepVerdict verdict);
// "PASS", "FAIL", "ERROR", "SKIP": the words the run's lines start with.
const char* StepVerdictCaps(StepVerdict verdict);
// The verdict a stored word stands for, either spelling; nullopt for any other text, so a
// reader never takes an unknown word for a pass.
std::optional<StepVerdict> StepVerdictFromWord(std::string_view word);
// "#RRGGBB": the one colour of a verdict in every window, chart and page.
const char* StepVerdictColour(StepVerdict verdict);

// Whether `step` names a run's fault in place of the step `named` so far (none yet: nullopt),
// the run's steps taken in order: the first failed step names it; a step in error names it
// only while none failed.
bool StepNamesFault(std::optional<StepVerdict> named, StepVerdict step);

} // namespace kestrova
