#pragma once

#include <cstdint>
#include <string>

#include "headless/headless_options.h"
#include "record/record_header.h"
#include "runner/operator_prompt.h"
#include "runner/port_target.h"
#include "runner/run_listener.h"
#include "runner/script.h"

class QCoreApplication;

namespace kestrova {
class ResultsSink;
class StopSignals;
}

// kestrova-tester --run SCRIPT --watch --port ... : a station without a window. Each unit
// that appears on a port is tested once; one line per unit; until Ctrl+C or SIGTERM. `sink`
// null: no results store.
namespace kestrova {

// With --log each port's units go to a session log of their own (DeviceLogPath), each unit's
// part under `header` and ending with its unit line.
int RunStationHeadless(QCoreApplication& app, const HeadlessOptions& options,
                       const PortConfig& config, const RecordHeader& header, Script script,
                       const UnitStart& base,
                       ResultsSink* sink, OperatorPrompt& prompt, StopSignals& stopSignals);

// "COM3: unit 2 PASS  firmware=KT-PP 01.02.03  5 passed, 0 failed, 0 errors, 0 skipped  1.3 s  2024-05-01T14:03:22"
// then a retest's "retest 2 (failed 10:42, 72)", and for an error or a refusal "  -- " and why.
// `when`: the end as local date and time.
std::string UnitLine(const std::string& port, const UnitStart& start, const UnitEnd& end,
                     const std::string& when, const std::string& retest = {});

} // namespace kestrova
