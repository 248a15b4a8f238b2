// The shift's figures from runs as plain data: what makes a unit, its first and last run,
// the Pareto's order and shares, the percentiles and the store's time form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/shift_tally.h"

namespace kestrova::test {
namespace {

constexpr auto kPass = UnitVerdict::Pass;
constexpr auto kFail = UnitVerdict::Fail;
constexpr auto kError = UnitVerdict::Error;
constexpr auto kRefused = UnitVerdict::Refused;

RunFact run(std::uint64_t id, std::string unit, UnitVerdict verdict,
            std::string station = "bench-1", std::string started = "2026-03-02T08:00:00.000Z",
            std::string ended = "2026-03-02T08:01:00.000Z") {
    return {id, std::move(station), std::move(started), std::move(ended), verdict,
            std::move(unit), "01.02"};
}

TEST(ShiftTally, AUnitCountsOnceWhateverItsRetests) {
    struct Case {
        const char* what;
        std::vector<RunFact> runs;
        UnitTally expected;
    };
    const Case cases[] = {
        {"failed, then passed: not first-pass, yet final",
         {run(1, "SN1", kFail), run(2, "SN1", kPass)},
         {2, 1, 0, 1, 1, 0, 0}},
        {"passed, then failed again: first-pass, not final",
         {run(1, "SN1", kPass), run(2, "SN1", kError)},
         {2, 1, 1, 0, 1, 0, 0}},
        {"refused after two failures: no retest, not passed",
         {run(1, "SN1", kFail), run(2, "SN1", kFail), run(3, "SN1", kRefused)},
         {3, 1, 0, 0, 1, 0, 0}},
        {"refused, never tested in the period: a unit not passed",
         {run(1, "SN1", kRefused), run(2, "SN2", kPass)},
         {2, 2, 1, 1, 0, 0, 0}},
        {"two units, one failing twice",
         {run(1, "SN1", kPass), run(2, "SN2", kFail), run(3, "SN2", kFail)},
         {3, 2, 1, 1, 1, 0, 0}},
        {"runs without the unit's capture are counted apart",
         {run(1, "", kPass), run(2, "", kFail), run(3, "SN1", kPass)},
         {3, 1, 1, 1, 0, 2, 1}},
    };
    for (const Case& c : cases) {
        const UnitTally got = tallyUnits(c.runs);
        EXPECT_EQ(got.runs, c.expected.runs) << c.what;
        EXPECT_EQ(got.units, c.expected.units) << c.what;
        EXPECT_EQ(got.firstPassed, c.expected.firstPassed) << c.what;
        EXPECT_EQ(got.finalPassed, c.expected.finalPassed) << c.what;
        EXPECT_EQ(got.retests, c.expected.retests) << c.what;
        EXPECT_EQ(got.unidentifiedRuns, c.expected.unidentifiedRuns) << c.what;
        EXPECT_EQ(got.unidentifiedPassed, c.expected.unidentifiedPassed) << c.what;
    }
    EXPECT_EQ(UnitTally{}.firstPassYield(), 0.0);
}

TEST(ShiftTally, StoreTimesAndNothingElseGiveMilliseconds) {
    EXPECT_EQ(utcMillis("1970-01-01T00:00:00.000Z"), 0);
    EXPECT_EQ(utcMillis("2024-05-01T10:02:03.123Z"), 1714557723123);
    EXPECT_EQ(utcMillis("2000-03-01T00:00:00.000Z"), 951868800000); // after a leap day
    for (const char* bad : {"", "2024-05-01", "2024-05-01T10:02:03Z", "2024-13-01T10:02:03.123Z",
                            "2024-05-01 10:02:03.123Z", "2024-05-01T1x:02:03.123Z",
                            "2024-05-01T10:02:03.123+"}) {
        EXPECT_EQ(utcMillis(bad), std::nullopt) << bad;
    }
}

TEST(ShiftTally, NearestRankPercentiles) {
    const std::vector<double> tens{10, 1, 9, 2, 8, 3, 7, 4, 6, 5};
    EXPECT_EQ(nearestRank(tens, 0.5), 5);
    EXPECT_EQ(nearestRank(tens, 0.9), 9);
    EXPECT_EQ(nearestRank(tens, 1.0), 10);
    EXPECT_EQ(nearestRank(tens, 0.0), 1);
    EXPECT_EQ(nearestRank({42}, 0.9), 42);
    EXPECT_EQ(nearestRank({}, 0.5), 0);
}

TEST(ShiftTally, ParetoUnitTimeAndUnitsToRepair) {
    const std::vector<RunFact> runs{
        run(1, "SN1", kFail, "A", "2026-03-02T08:00:00.000Z", "2026-03-02T08:01:00.000Z"),
        run(2, "SN2", kFail, "A", "2026-03-02T08:02:00.000Z", "2026-03-02T08:04:00.000Z"),
        run(3, "SN1", kPass, "B", "2026-03-03T09:00:00.000Z", "2026-03-03T09:00:30.000Z"),
        run(4, "SN3", kError, "B", "2026-03-03T10:00:00.000Z", ""),
    };
    // Run 2 failed two steps: both count; its first is the one a repair looks at.
    const std::vector<FailingStep> failing{{1, "keys", StepVerdict::Fail},
                                           {2, "display", StepVerdict::Fail},
                                           {2, "keys", StepVerdict::Fail},
                                           {4, "the run", StepVerdict::Error}};
    const ShiftFigures figures = shiftFigures(ShiftQuery{}, runs, failing);

    // The run that ended in an error is no failure: its step is counted apart.
    ASSERT_EQ(figures.pareto.size(), 2u);
    EXPECT_EQ(figures.pareto[0].step, "keys");
    EXPECT_EQ(figures.pareto[0].failures, 2u);
    EXPECT_DOUBLE_EQ(figures.pareto[0].share, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(figures.pareto[1].cumulative, 1.0);
    EXPECT_EQ(figures.stepFailures, 3u);
    ASSERT_EQ(figures.stepErrors.size(), 1u);
    EXPECT_EQ(figures.stepErrors[0].step, "the run");
    EXPECT_EQ(figures.stepErrorCount, 1u);

    // SN1 is counted on its last day, with its first run's failure.
    ASSERT_EQ(figures.days.size(), 2u);
    EXPECT_EQ(figures.days[0].name, "2026-03-02");
    EXPECT_EQ(figures.days[0].tally.units, 1u);
    EXPECT_EQ(figures.days[1].tally.units, 2u);
    EXPECT_EQ(figures.days[1].tally.firstPassed, 0u);
    EXPECT_EQ(figures.days[1].tally.finalPassed, 1u);

    // A run without an end has no time.
    ASSERT_EQ(figures.unitTime.size(), 2u);
    EXPECT_EQ(figures.unitTime[0].station, "A");
    EXPECT_EQ(figures.unitTime[0].runs, 2u);
    EXPECT_DOUBLE_EQ(figures.unitTime[0].medianSeconds, 60.0);
    EXPECT_DOUBLE_EQ(figures.unitTime[0].p90Seconds, 120.0);
    EXPECT_EQ(figures.unitTime[1].runs, 1u);

    ASSERT_EQ(figures.toRepair.size(), 2u);
    EXPECT_EQ(figures.toRepair[0].unit, "SN3"); // latest first
    EXPECT_EQ(figures.toRepair[0].verdict, kError);
    EXPECT_EQ(figures.toRepair[0].step, ""); // nothing failed: the run was cut short
    EXPECT_EQ(figures.toRepair[1].unit, "SN2");
    EXPECT_EQ(figures.toRepair[1].step, "display");
}

// How each unit's last run ended: every unit is passed, failed, in error or refused.
TEST(ShiftTally, UnitsNotPassedByHowTheirLastRunEnded) {
    const UnitTally tally = tallyUnits({run(1, "SN1", kFail), run(2, "SN2", kError),
                                        run(3, "SN3", kPass), run(4, "SN1", kRefused),
                                        run(5, "SN4", kFail), run(6, "SN4", kError)});
    EXPECT_EQ(tally.units, 4u);
    EXPECT_EQ(tally.finalPassed, 1u);
    EXPECT_EQ(tally.finalFailed, 0u);
    EXPECT_EQ(tally.finalErrors, 2u);
    EXPECT_EQ(tally.finalRefused, 1u);
    EXPECT_EQ(tally.retests, 1u);
}

// A refused run is no failure and holds no fault of its own: the unit goes to repair named
// by the step its last tested run failed.
TEST(ShiftTally, ARefusedUnitIsToRepairByItsLastTestedRunsStep) {
    const std::vector<RunFact> runs{
        run(1, "SN1", kFail, "A", "2026-03-02T08:00:00.000Z"),
        run(2, "SN1", kRefused, "A", "2026-03-02T09:00:00.000Z"),
    };
    const ShiftFigures figures = shiftFigures(
        ShiftQuery{}, runs,
        {{1, "keys", StepVerdict::Fail}, {2, "the run", StepVerdict::Error}});
    ASSERT_EQ(figures.toRepair.size(), 1u);
    EXPECT_EQ(figures.toRepair[0].verdict, kRefused);
    EXPECT_EQ(figures.toRepair[0].step, "keys");
    EXPECT_EQ(figures.toRepair[0].started, "2026-03-02T09:00:00.000Z");
    ASSERT_EQ(figures.pareto.size(), 1u);
    EXPECT_EQ(figures.stepFailures, 1u);
    EXPECT_EQ(figures.stepErrorCount, 0u);
    EXPECT_EQ(figures.total.retests, 0u);
}

} // namespace
} // namespace kestrova::test
