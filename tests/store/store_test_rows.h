#pragma once

// Rows as the runner would hand them in, and a collector of the store's failure message.
#include <QObject>

#include <string>
#include <vector>

#include "store/results_store.h"
#include "store/run_row.h"

namespace kestrova::test {

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

inline RunRow startedRun(const std::string& station, const std::string& port,
                         const std::string& started = "2024-05-01T10:02:03.123Z") {
    RunRow row;
    row.station = station;
    row.port = port;
    row.script = "smoke.txt";
    row.scriptSha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    row.started = started;
    return row;
}

inline RunRow endedRun(RunRow row, UnitVerdict verdict, StepCounts counts,
                       const std::string& ended = "2024-05-01T10:02:09.456Z") {
    row.ended = ended;
    row.verdict = verdict;
    row.counts = counts;
    return row;
}

inline StepRow passedStep(const std::string& name, double ms = 36.0) {
    StepRow step;
    step.name = name;
    step.ms = ms;
    return step;
}

// Step `seq` of a run with two measurements that follow from its number, so a reading can
// tell each measurement is the one of its step: a supply voltage 3.3 V + seq mV within
// [3.0, 3.6) V, and an answer time of seq ms under a high limit of 550 ms alone.
inline StepRow measuredStep(int seq) {
    StepRow step = passedStep("step " + std::to_string(seq));
    Measurement voltage{"supply voltage", 3.3 + seq * 0.001, "V", {3.0, 3.6, true, false},
                        StepVerdict::Pass};
    Measurement time{"answer time", static_cast<double>(seq), "ms", {std::nullopt, 550.0},
                     seq > 550 ? StepVerdict::Fail : StepVerdict::Pass};
    step.measurements = {voltage, time};
    return step;
}

// Per place of a measurement in its step: how many rows, and how many differ from what
// measuredStep gave their step.
inline const char* kMeasuredStepsCheck =
    "SELECT m.place, COUNT(*), SUM(CASE WHEN"
    " (m.place = 1 AND m.name = 'supply voltage' AND m.unit = 'V'"
    "  AND ABS(m.value - (3.3 + m.seq * 0.001)) < 0.000000001 AND m.low = 3.0 AND m.high = 3.6"
    "  AND m.low_inclusive = 1 AND m.high_inclusive = 0 AND m.verdict = 'pass')"
    " OR (m.place = 2 AND m.name = 'answer time' AND m.unit = 'ms' AND m.value = m.seq"
    "  AND m.low IS NULL AND m.high = 550 AND m.low_inclusive = 1 AND m.high_inclusive = 1"
    "  AND m.verdict = CASE WHEN m.seq > 550 THEN 'fail' ELSE 'pass' END)"
    " THEN 0 ELSE 1 END)"
    " FROM measurements m GROUP BY m.place ORDER BY m.place";

// The failure messages a store gave, delivered on the test's thread.
class FailureMessages {
public:
    StoreOptions options() {
        StoreOptions options;
        options.context = &context_;
        options.onStateChange = [this](const std::string& message) { messages_.push_back(message); };
        return options;
    }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    QObject context_;
    std::vector<std::string> messages_;
};

} // namespace kestrova::test
