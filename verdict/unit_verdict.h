#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "verdict/step_counts.h"

// What became of one unit (one device on one port for one pass of the script).
namespace kestrova {

// A refused unit was not tested: it came back over the retest limit and goes to repair. It is
// neither a failure nor a retest; its fault is the one its last tested run found.
enum class UnitVerdict { Running, Pass, Fail, Error, Refused };

// "running", "pass", "fail", "error", "refused": the words the reports and the store use.
const char* UnitVerdictWord(UnitVerdict verdict);
// "RUNNING", "PASS", "FAIL", "ERROR", "REFUSED".
const char* UnitVerdictCaps(UnitVerdict verdict);
// The verdict a stored word stands for, either spelling; nullopt for any other text.
std::optional<UnitVerdict> UnitVerdictFromWord(std::string_view word);
// "#RRGGBB", the same colours as the step verdicts' (a refusal has its own).
const char* UnitVerdictColour(UnitVerdict verdict);

// The unit's verdict from its steps and from what ended its run: an error when a step was an
// error or something other than the device's answers ended the run (`interruption` set), else
// a failure when a step failed, else a pass. The one place a unit's verdict is worked out.
UnitVerdict UnitVerdictOf(const StepCounts& counts, const std::string& interruption);

// Units counted by verdict (a station's, or a run's over several ports).
struct UnitCounts {
    std::uint64_t pass = 0;
    std::uint64_t fail = 0;
    std::uint64_t error = 0;
    std::uint64_t refused = 0;
    void add(UnitVerdict verdict);
    std::uint64_t total() const { return pass + fail + error + refused; }
};

// "3 units: 2 pass, 1 fail, 0 error", then ", 1 refused" when a unit was refused
std::string UnitCountsText(const UnitCounts& counts);

} // namespace kestrova
