#pragma once

// A small results store whose runs are known by name, written through the program's own
// store: one unit tested again and again yesterday by two operators at two stations (its last
// run failing a named step), one unit passed today, runs of several firmware revisions.
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <string>

#include "store/results_store.h"
#include "store/run_values.h"

namespace kestrova::test {

struct UnitRunsTruth {
    std::string retestedUnit = "KTPP-0007"; // tested yesterday, kRetestedRuns times
    std::string todayUnit = "KTPP-0008";    // passed today
    std::string failingStep = "keypad cancel";
    std::string failingReason = "expected <STX>720*, got <STX>721<ETX>";
};

inline constexpr int kRetestedRuns = 14;

// The runs' local start times: yesterday from 08:00 every 5 minutes, today at 00:30.
inline QDateTime retestedRunStart(int index) {
    return QDateTime(QDate::currentDate().addDays(-1), QTime(8, 0)).addSecs(300 * index);
}

inline QDateTime todayRunStart() {
    return QDateTime(QDate::currentDate(), QTime(0, 30));
}

// Empty when written; otherwise why not.
inline std::string writeUnitRunsStore(const std::string& target, const UnitRunsTruth& truth) {
    StoreOpening opening = openResultsStore(target);
    if (!opening.store) {
        return opening.error;
    }
    ResultsStore& store = *opening.store;
    const auto oneRun = [&store](const std::string& unit, const std::string& station,
                                 const std::string& operatorName, const std::string& firmware,
                                 const QDateTime& started, const StepRow* failed) {
        RunRow row;
        row.operatorName = operatorName;
        row.station = station;
        row.port = "COM41";
        row.script = "unit.txt";
        row.scriptSha256 = scriptSha256("44\n");
        row.started = utcTimestamp(started);
        const RunId run = store.runStarted(row);
        store.identityCaptured(run, "serial", unit);
        store.identityCaptured(run, "firmware", firmware);
        StepRow passed;
        passed.name = "unit.txt:3  44";
        store.stepFinished(run, passed);
        if (failed != nullptr) {
            store.stepFinished(run, *failed);
        }
        row.ended = utcTimestamp(started.addSecs(40));
        row.verdict = failed != nullptr ? UnitVerdict::Fail : UnitVerdict::Pass;
        store.runEnded(run, row);
    };
    StepRow failed;
    failed.name = truth.failingStep;
    failed.verdict = StepVerdict::Fail;
    failed.reason = truth.failingReason;
    for (int i = 0; i < kRetestedRuns; ++i) {
        const bool last = i == kRetestedRuns - 1;
        oneRun(truth.retestedUnit, i % 2 == 0 ? "bench-1" : "bench-2",
               i % 2 == 0 ? "Anna Weber" : "Jonas Brandt", i < 7 ? "01.02" : "01.03",
               retestedRunStart(i), last || i % 3 == 0 ? &failed : nullptr);
    }
    oneRun(truth.todayUnit, "bench-2", "Jonas Brandt", "01.03", todayRunStart(), nullptr);
    const StoreSummary summary = store.close();
    return summary.notStored == 0 && summary.spooled == 0 ? std::string()
                                                           : storeSummaryLine(summary);
}

} // namespace kestrova::test
