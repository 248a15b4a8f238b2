/*
 * Sums up a unit's earlier runs and words the result for the operator. StandingOf() folds the
 * history into counts, last-run details and the retest decision; RetestText() and RefusalText()
 * only format that standing, so they must be given one already filled.
 */
#include "station/unit_standing.h"

#include <QDateTime>

#include "store/local_day.h"

namespace kestrova {

namespace {

// "10:42" in the station's own time; the store keeps UTC.
std::string localClock(const std::string& storeTime) {
    QDateTime when = QDateTime::fromString(QString::fromStdString(storeTime), Qt::ISODateWithMs);
    // A time that does not parse is shown as it was stored.
    if (!when.isValid()) {
        return storeTime;
    }
    return when.toLocalTime().toString(QStringLiteral("HH:mm")).toStdString();
}

} // namespace

UnitStanding StandingOf(const UnitHistory& history, const std::string& station,
                        const std::string& day, std::uint64_t maxRetests) {
    UnitStanding standing;
    // Each finished run overwrites the last-run fields, so the oldest-first order is what leaves
    // the newest run in them.
    for (const HistoryRun& run : history.runs) {
        if (run.verdict == UnitVerdict::Running) {
            continue; // under way (this run) or left by a program that died
        }
        // A refusal changes the last verdict and start but neither the counts nor the last step. A
        // fail followed by a refusal leaves earlierRuns at 1 and lastVerdict at Refused.
        if (run.verdict != UnitVerdict::Refused) {
            ++standing.earlierRuns;
            standing.earlierFailures += run.verdict == UnitVerdict::Fail ? 1 : 0;
            standing.earlierErrors += run.verdict == UnitVerdict::Error ? 1 : 0;
            standing.lastStep = run.step;
        }
        standing.lastVerdict = run.verdict;
        standing.lastStarted = run.started;
        if (run.station == station && !day.empty() && LocalDayOfStoreTime(run.started) == day) {
            standing.lastVerdictHereToday = run.verdict;
        }
    }
    // Passes do not reset the sum: 2 failures, a pass and 1 error reach a limit of 3.
    standing.refused =
        maxRetests > 0 && standing.earlierFailures + standing.earlierErrors >= maxRetests;
    return standing;
}

std::string RetestText(const UnitStanding& standing) {
    if (standing.earlierRuns == 0) {
        return {};
    }
    // StandingOf() sets a verdict whenever it counts a run, so the fallback serves only a standing
    // filled elsewhere.
    const UnitVerdict last = standing.lastVerdict.value_or(UnitVerdict::Error);
    const std::string verdict = last == UnitVerdict::Pass      ? "passed"
                                : last == UnitVerdict::Fail    ? "failed"
                                : last == UnitVerdict::Refused ? "refused"
                                                               : "error";
    std::string text = "retest " + std::to_string(standing.earlierRuns) + " (" + verdict + " " +
                       localClock(standing.lastStarted);
    if (!standing.lastStep.empty()) {
        text += ", " + standing.lastStep;
    }
    return text + ")";
}

std::string RefusalText(const UnitStanding& standing, std::uint64_t maxRetests) {
    std::string text = "send to repair: failed " + std::to_string(standing.earlierFailures) +
                       (standing.earlierFailures == 1 ? " time" : " times");
    if (standing.earlierErrors > 0) {
        text += ", " + std::to_string(standing.earlierErrors) +
                (standing.earlierErrors == 1 ? " error" : " errors");
    }
    return text + " (limit " + std::to_string(maxRetests) + ")";
}

} // namespace kestrova
