// What the store's history of a unit makes of its next test: the retest's number and what the
// last test came to, the line's retest limit, and the station's day counted by units (a retest
// is not another unit; its last test decides the final yield).

#include <gtest/gtest.h>

#include <QDateTime>

#include <ctime>
#include <utility>
#include <vector>

#include "station/station_day.h"
#include "station/station_units.h"
#include "station/unit_standing.h"
#include "store/shift_reader.h"
#include "store/shift_tally.h"

namespace kestrova {
namespace {

HistoryRun run(const std::string& station, const std::string& started, UnitVerdict verdict,
            const std::string& step = {}) {
    HistoryRun r;
    r.station = station;
    r.started = started;
    r.verdict = verdict;
    r.step = step;
    return r;
}

TEST(UnitStanding, CountsTheFinishedRunsAndRefusesAtTheLimit) {
    UnitHistory history;
    history.runs = {run("bay", "2026-12-15T16:00:00.000Z", UnitVerdict::Pass),
                    run("bay", "2026-12-16T09:10:00.000Z", UnitVerdict::Fail, "72"),
                    run("other", "2026-12-16T10:42:00.000Z", UnitVerdict::Error, "44"),
                    // A run left by a program that died, and this run itself: neither counts.
                    run("bay", "2026-12-16T10:50:00.000Z", UnitVerdict::Running)};
    const struct {
        std::uint64_t limit;
        bool refused;
    } limits[] = {{0, false}, {3, false}, {2, true}, {1, true}};
    for (const auto& limit : limits) {
        const UnitStanding standing = StandingOf(history, "bay", "2026-12-16", limit.limit);
        EXPECT_EQ(standing.earlierRuns, 3u);
        EXPECT_EQ(standing.earlierFailures, 1u); // the error is no failure...
        EXPECT_EQ(standing.earlierErrors, 1u);   // ...yet it counts toward the limit
        EXPECT_EQ(standing.refused, limit.refused) << limit.limit;
        EXPECT_EQ(standing.lastStep, "44");
        // The last test here today was the failure at 09:10; the error was another station's.
        EXPECT_EQ(standing.lastVerdictHereToday, UnitVerdict::Fail);
    }
    const UnitStanding standing = StandingOf(history, "bay", "2026-12-16", 2);
    const std::string text = RetestText(standing);
    EXPECT_EQ(text.rfind("retest 3 (error ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 5), ", 44)") << text;
    EXPECT_EQ(RefusalText(standing, 2), "send to repair: failed 1 time, 1 error (limit 2)");

    EXPECT_EQ(RetestText(StandingOf(UnitHistory{}, "bay", "2026-12-16", 0)), "");
    EXPECT_EQ(StandingOf(history, "bay", "2026-12-17", 0).lastVerdictHereToday, std::nullopt);
}

// A refused run was no test: not a retest, not a failure; the unit stays refused, and the
// step its last test failed at is still the one told.
TEST(UnitStanding, ARefusedRunIsNeitherATestNorAFailure) {
    UnitHistory history;
    history.runs = {run("bay", "2026-12-16T09:10:00.000Z", UnitVerdict::Fail, "72"),
                    run("bay", "2026-12-16T09:20:00.000Z", UnitVerdict::Fail, "72"),
                    run("bay", "2026-12-16T09:30:00.000Z", UnitVerdict::Refused),
                    run("bay", "2026-12-16T09:40:00.000Z", UnitVerdict::Refused)};
    const UnitStanding standing = StandingOf(history, "bay", "2026-12-16", 2);
    EXPECT_EQ(standing.earlierRuns, 2u);
    EXPECT_EQ(standing.earlierFailures, 2u);
    EXPECT_EQ(standing.earlierErrors, 0u);
    EXPECT_TRUE(standing.refused);
    EXPECT_EQ(standing.lastVerdict, UnitVerdict::Refused);
    EXPECT_EQ(standing.lastStep, "72");
    EXPECT_EQ(RefusalText(standing, 2), "send to repair: failed 2 times (limit 2)");
}

TEST(StationDay, ARetestIsNoNewUnitAndItsLastTestDecidesTheFinalYield) {
    UnitTally seed;
    seed.runs = 3;
    seed.units = 3;
    seed.firstPassed = 2;
    seed.finalPassed = 2;
    seed.finalFailed = 1;
    StationDay day;
    day.seed(seed);
    UnitStanding failedHere;
    failedHere.lastVerdictHereToday = UnitVerdict::Fail;
    UnitStanding passedHere;
    passedHere.lastVerdictHereToday = UnitVerdict::Pass;
    const UnitStanding newUnit;

    day.unitEnded(UnitVerdict::Pass, &failedHere); // the failed unit passes on retest
    day.unitEnded(UnitVerdict::Fail, &newUnit);
    day.unitEnded(UnitVerdict::Error, &passedHere); // a passed unit ends in an error
    day.unitEnded(UnitVerdict::Pass, nullptr);      // no serial: counted apart
    const UnitTally& tally = day.tally();
    EXPECT_EQ(tally.runs, 7u);
    EXPECT_EQ(tally.units, 4u);
    EXPECT_EQ(tally.firstPassed, 2u);
    EXPECT_EQ(tally.finalPassed, 2u);
    EXPECT_EQ(tally.retests, 2u);
    EXPECT_EQ(tally.unidentifiedRuns, 1u);
    // The error did not pass, yet is no failure.
    EXPECT_EQ(StationDayText(tally),
              "Today here: 4 units, first pass 2 (50 %), passed 2 (50 %), failed 1, error 1, "
              "2 retests; 1 run named no unit");
    EXPECT_EQ(StationDayText(UnitTally{}),
              "Today here: 0 units, first pass 0 (0 %), passed 0 (0 %), failed 0, error 0, "
              "0 retests");

    // A unit refused after failing here: no retest, and it waits for repair.
    UnitStanding refusedHere;
    refusedHere.lastVerdictHereToday = UnitVerdict::Fail;
    day.unitEnded(UnitVerdict::Refused, &refusedHere);
    EXPECT_EQ(day.tally().retests, 2u);
    EXPECT_EQ(day.tally().finalFailed, 0u);
    EXPECT_EQ(day.tally().finalRefused, 1u);
    EXPECT_NE(StationDayText(day.tally()).find(", refused 1, 2 retests"), std::string::npos);
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

// The line's day is its local day; the store keeps UTC. Set for one test and put back.
class LocalZone {
public:
    explicit LocalZone(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone() {
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

TEST(StationDay, TheDayIsTheLinesLocalDayReadFromTheStoresUtcTimes) {
    const LocalZone auckland("Pacific/Auckland"); // UTC+13 in December
    // 12:00 UTC on the 16th is 01:00 on the 17th there.
    UnitHistory history;
    history.runs = {run("bay", "2026-12-16T12:00:00.000Z", UnitVerdict::Fail, "72")};
    EXPECT_EQ(StandingOf(history, "bay", "2026-12-17", 0).lastVerdictHereToday, UnitVerdict::Fail);
    EXPECT_EQ(StandingOf(history, "bay", "2026-12-16", 0).lastVerdictHereToday, std::nullopt);

    const LocalDay day = LocalDayOf(QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
    EXPECT_EQ(day.day, "2026-12-17");
    EXPECT_EQ(day.from, "2026-12-16T11:00:00.000Z");
    EXPECT_EQ(day.before, "2026-12-17T11:00:00.000Z");
}

// The report's period and its days are the same local days: a run at 12:00 UTC on the 16th is
// on the 17th in Auckland, counted there, and the zone is named.
TEST(LocalDays, TheReportsPeriodAndDaysAreTheLinesLocalDays) {
    const LocalZone auckland("Pacific/Auckland");
    const std::optional<StartedBounds> bounds = startedBounds("2026-12-17", "2026-12-17");
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->from, "2026-12-16T11:00:00.000Z");
    EXPECT_EQ(bounds->to, "2026-12-17T11:00:00.000Z");
    EXPECT_FALSE(startedBounds("2026-12-32", ""));
    const std::vector<RunFact> runs = {
        {1, "bay", "2026-12-16T10:59:59.999Z", "2026-12-16T11:00:30.000Z", UnitVerdict::Pass,
         "A", ""},
        {2, "bay", "2026-12-16T12:00:00.000Z", "2026-12-16T12:01:00.000Z", UnitVerdict::Pass,
         "B", ""}};
    const ShiftFigures figures = shiftFigures({}, runs, {});
    ASSERT_EQ(figures.days.size(), 2u);
    EXPECT_EQ(figures.days[0].name, "2026-12-16");
    EXPECT_EQ(figures.days[1].name, "2026-12-17");
    EXPECT_EQ(figures.zone, "Pacific/Auckland");
}

// A refused unit was not tested: neither a failure nor a retest of the day. A unit tested
// earlier in this session is a retest though the store did not know it (its rows still in
// the spool, or no store at all).
TEST(StationDay, ARefusalIsNoFailureNorRetestAndTheSessionsUnitsAreKnownWithoutTheStore) {
    StationDay day;
    const UnitStanding newUnit;
    UnitStanding failedHere;
    failedHere.lastVerdictHereToday = UnitVerdict::Fail;
    day.unitEnded(UnitVerdict::Fail, &newUnit, "KT1");
    day.unitEnded(UnitVerdict::Refused, &failedHere, "KT1");
    day.unitEnded(UnitVerdict::Refused, &newUnit, "KT2"); // failed elsewhere, refused here
    day.unitEnded(UnitVerdict::Fail, nullptr, "KT3");
    day.unitEnded(UnitVerdict::Pass, nullptr, "KT3");
    day.unitEnded(UnitVerdict::Pass, &newUnit, "KT3"); // the store has not the runs yet
    const UnitTally& tally = day.tally();
    // KT2 came here only to be refused: a unit of the day that waits for repair.
    EXPECT_EQ(tally.units, 3u);
    EXPECT_EQ(tally.retests, 2u);
    EXPECT_EQ(tally.firstPassed, 0u);
    EXPECT_EQ(tally.finalPassed, 1u);
    EXPECT_EQ(tally.finalFailed, 0u);
    EXPECT_EQ(tally.finalRefused, 2u);
    EXPECT_EQ(tally.unidentifiedRuns, 0u);
    EXPECT_EQ(StationDayText(tally),
              "Today here: 3 units, first pass 0 (0 %), passed 1 (33 %), failed 0, error 0, "
              "refused 2, 2 retests");
}

// A station's session counts units, not runs: a unit tested again is one unit, told by its
// last run; runs without a serial are each a unit of their own.
TEST(SessionUnits, CountsUnitsByTheirLastRunAndSaysTheRunsApart) {
    SessionUnits session;
    const std::vector<std::pair<UnitVerdict, std::string>> runs = {
        {UnitVerdict::Fail, "KT1"},  {UnitVerdict::Pass, "KT1"},    {UnitVerdict::Pass, "KT2"},
        {UnitVerdict::Fail, "KT3"},  {UnitVerdict::Fail, "KT3"},    {UnitVerdict::Refused, "KT3"},
        {UnitVerdict::Error, "KT4"}, {UnitVerdict::Pass, ""},       {UnitVerdict::Pass, ""}};
    for (const auto& [verdict, unit] : runs) {
        session.unitEnded(verdict, unit);
    }
    EXPECT_EQ(session.runs(), 9u);
    EXPECT_EQ(session.units().total(), 6u);
    EXPECT_EQ(SessionUnitsText(session), "6 units (9 runs): 4 pass, 0 fail, 1 error, 1 refused");
    SessionUnits once;
    once.unitEnded(UnitVerdict::Pass, "KT1");
    EXPECT_EQ(SessionUnitsText(once), "1 unit: 1 pass, 0 fail, 0 error");
}

} // namespace
} // namespace kestrova
