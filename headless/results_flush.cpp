#include "headless/results_flush.h"

#include <QCoreApplication>

#include <chrono>

#include "headless/headless_run.h"
#include "headless/stop_signals.h"
#include "runner/results_target.h"

namespace kestrova {

int FlushResults(const HeadlessOptions& options, StopSignals& stopSignals) {
    std::string error;
    std::unique_ptr<ResultsSink> sink = OpenResultsSink(
        options.flushTarget, error, [](const std::string& message) { PrintRunProblem(message); },
        QCoreApplication::instance(), options.stationName,
        std::chrono::seconds(options.resultsWaitSeconds));
    if (!sink) {
        PrintRunProblem(error);
        return kRunUnusable;
    }
    ResultsSink* waiting = sink.get();
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &stopSignals,
                     [waiting](const std::string&) { waiting->endWait(); });
    std::string report;
    const bool kept = sink->close(report);
    PrintRunProblem(report);
    return kept && sink->rowsInSpool() == 0 ? kRunAllPassed : kRunUnusable;
}

} // namespace kestrova
