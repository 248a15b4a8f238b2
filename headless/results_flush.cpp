/*
 * Forwards the rows waiting in the spool to their results store and runs no test. FlushResults
 * first makes sure that the store can be meant, then opens a sink on it and closes it, which
 * yields a report that is printed on success and failure alike.
 */
#include "headless/results_flush.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>

#include "headless/headless_run.h"
#include "headless/stop_signals.h"
#include "station/results_target.h"
#include "store/store_target.h"

namespace kestrova {

namespace {

// A flush only forwards: a mistyped file name must not become a new, empty store while the
// rows stay waiting for the real one.
std::string missingStore(const std::string& text) {
    const TargetParse parse = parseStoreTarget(text);
    if (!parse.target) {
        return parse.error;
    }
    // Only a database file can be looked for on disk; any other kind of target passes here and is
    // left to OpenResultsSink.
    if (parse.target->kind == StoreKind::Sqlite &&
        !QFileInfo(QString::fromStdString(parse.target->path)).isFile()) {
        return "results store " + parse.target->shown +
               ": there is no store there; nothing was created";
    }
    return {};
}

} // namespace

int FlushResults(const HeadlessOptions& options, StopSignals& stopSignals) {
    std::string error = missingStore(options.flushTarget);
    if (!error.empty()) {
        PrintRunProblem(error);
        return kRunUnusable;
    }
    std::unique_ptr<ResultsSink> sink = OpenResultsSink(
        options.flushTarget, error, [](const std::string& message) { PrintRunProblem(message); },
        QCoreApplication::instance(), options.stationName,
        std::chrono::seconds(options.resultsWaitSeconds));
    if (!sink) {
        PrintRunProblem(error);
        return kRunUnusable;
    }
    ResultsSink* waiting = sink.get();
    // Connected before close, so that a stop request can end the wait in it.
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &stopSignals,
                     [waiting](const std::string&) { waiting->endWait(); });
    std::string report;
    const bool kept = sink->close(report);
    PrintRunProblem(report);
    // A close that went well is not enough: a single row left in the spool still gives
    // kRunUnusable.
    return kept && sink->rowsInSpool() == 0 ? kRunAllPassed : kRunUnusable;
}

} // namespace kestrova
