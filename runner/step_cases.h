#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "report/junit_report.h"
#include "runner/script.h"
#include "verdict/step_result.h"

namespace kestrova {

class DeviceRecord;

// One unit's steps as report cases, as they come: each named so the name stays when the
// script grows, and a step that did not pass with the wire trace of its bytes, from its
// command until the next step begins (the line drains after a failure). What a one-port run
// and a station's unit both keep for their suite.
class StepCases {
public:
    explicit StepCases(std::string className) : className_(std::move(className)) {}

    // A step begins: the trace of the step before is complete, and the record's starts anew.
    // `record` null: no trace is kept.
    void stepStarted(DeviceRecord* record);
    void add(const StepResult& result);
    // The run ended: the last step's trace is complete.
    void finished(const DeviceRecord* record);

    // The cases so far, then the steps the run did not get to (as NotRunVerdict judges them), named on
    // from them; the same every time it is asked.
    void appendTo(JUnitSuite& suite, const RunSummary& done,
                  const std::vector<ScriptStep>& notRun) const;
    const std::string& className() const { return className_; }

private:
    void takePendingTrace(const DeviceRecord* record);

    std::string className_;
    JUnitCaseNames names_;
    std::vector<JUnitCase> cases_;
    std::optional<std::size_t> traceFor_; // a case that did not pass whose trace still grows
};

} // namespace kestrova
