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
