#pragma once

#include <cstdint>
#include <string>

#include "runner/headless_options.h"
#include "runner/operator_prompt.h"
#include "runner/port_target.h"
#include "runner/run_listener.h"
#include "runner/script.h"

class QCoreApplication;

namespace kestrova {
class StopSignals;
}

// kestrova-tester --run SCRIPT --watch --port ... : a station without a window. Each unit
// that appears on a port is tested once; one line per unit; until Ctrl+C or SIGTERM.
namespace kestrova {

int RunStationHeadless(QCoreApplication& app, const HeadlessOptions& options,
                       const LineConfig& config, Script script, const UnitStart& base,
                       RunListener* listener, OperatorPrompt& prompt, StopSignals& stopSignals);

// Units tested so far, by verdict.
struct UnitCounts {
    std::uint64_t pass = 0;
    std::uint64_t fail = 0;
    std::uint64_t error = 0;
    void add(UnitVerdict verdict);
    std::uint64_t total() const { return pass + fail + error; }
};

// "COM3: unit 2 PASS  firmware=KT-PP 01.02.03  5 passed, 0 failed  1.3 s  2024-05-01T14:03:22"
// and, for an error, "  -- " and the reason. `when`: the end as local date and time.
std::string UnitLine(const std::string& port, const UnitStart& start, const UnitEnd& end,
                     const std::string& when);

// "3 units: 2 pass, 1 fail, 0 error"
std::string UnitCountsLine(const UnitCounts& counts);

} // namespace kestrova
