#pragma once

#include <cstdint>
#include <string>

#include "verdict/step_counts.h"

// What became of one unit (one device on one port for one pass of the script).
namespace kestrova {

enum class UnitVerdict { Running, Pass, Fail, Error };

// "running", "pass", "fail", "error": the words the reports and the store use.
const char* UnitVerdictWord(UnitVerdict verdict);
// "RUNNING", "PASS", "FAIL", "ERROR".
const char* UnitVerdictCaps(UnitVerdict verdict);

// The unit's verdict from its steps and from what ended its run: an error when a step was an
// error or something other than the device's answers ended the run (`interruption` set), else
// a failure when a step failed, else a pass. The one place a unit's verdict is worked out.
UnitVerdict UnitVerdictOf(const StepCounts& counts, const std::string& interruption);

// Units counted by verdict (a station's, or a run's over several ports).
struct UnitCounts {
    std::uint64_t pass = 0;
    std::uint64_t fail = 0;
    std::uint64_t error = 0;
    void add(UnitVerdict verdict);
    std::uint64_t total() const { return pass + fail + error; }
};

// "3 units: 2 pass, 1 fail, 0 error"
std::string UnitCountsText(const UnitCounts& counts);

} // namespace kestrova
