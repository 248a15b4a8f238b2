/*
 * Turns a unit's stored runs into a standing and into the words shown for it. StandingOf walks the
 * history once, oldest first, so the last finished run it meets leaves its verdict, start and step
 * in the result. RetestText and RefusalText only format that result, so StandingOf comes first.
 */
#include "runner/unit_standing.h"

#include <QDateTime>

namespace kestrova {

namespace {

bool isFailure(const std::string& verdict) {
    return verdict == "fail" || verdict == "error";
}

// "10:42" in the station's own time; the store keeps UTC.
std::string localClock(const std::string& storeTime) {
    QDateTime when = QDateTime::fromString(QString::fromStdString(storeTime), Qt::ISODateWithMs);
    if (!when.isValid()) {
        return storeTime;
    }
    return when.toLocalTime().toString(QStringLiteral("HH:mm")).toStdString();
}

// The line's local day of a store time; empty when it is no time.
std::string localDay(const std::string& storeTime) {
    // The zone can move the day: 23:30 UTC on the 1st is already the 2nd in a zone two hours
    // ahead, so the date is taken after toLocalTime.
    const QDateTime when =
        QDateTime::fromString(QString::fromStdString(storeTime), Qt::ISODateWithMs);
    return when.isValid() ? when.toLocalTime().date().toString(Qt::ISODate).toStdString()
                          : std::string();
}

} // namespace

UnitStanding StandingOf(const UnitHistory& history, const std::string& station,
                        const std::string& day, std::uint64_t maxRetests) {
    UnitStanding standing;
    for (const HistoryRun& run : history.runs) {
        if (run.verdict != "pass" && !isFailure(run.verdict)) {
            continue; // under way (this run) or left by a program that died
        }
        ++standing.earlierRuns;
        standing.earlierFailures += isFailure(run.verdict) ? 1 : 0;
        standing.lastVerdict = run.verdict;
        standing.lastStarted = run.started;
        standing.lastStep = run.step;
        // A later run elsewhere or on another day leaves this field alone, so it can differ from
        // lastVerdict.
        if (run.station == station && !day.empty() && localDay(run.started) == day) {
            standing.lastVerdictHereToday = run.verdict;
        }
    }
    // Failures add up over the whole history and a pass does not clear them: with a limit of 3,
    // two failures still allow the test and the third refuses it.
    standing.refused = maxRetests > 0 && standing.earlierFailures >= maxRetests;
    return standing;
}

std::string RetestText(const UnitStanding& standing) {
    if (standing.earlierRuns == 0) {
        return {};
    }
    const std::string verdict = standing.lastVerdict == "pass" ? "passed"
                                : standing.lastVerdict == "fail" ? "failed"
                                                                 : "error";
    std::string text = "retest " + std::to_string(standing.earlierRuns) + " (" + verdict + " " +
                       localClock(standing.lastStarted);
    if (!standing.lastStep.empty()) {
        text += ", " + standing.lastStep;
    }
    return text + ")";
}

std::string RefusalText(const UnitStanding& standing, std::uint64_t maxRetests) {
    return "send to repair: failed " + std::to_string(standing.earlierFailures) + " times (limit " +
           std::to_string(maxRetests) + ")";
}

} // namespace kestrova
