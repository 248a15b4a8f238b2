// The shift's figures from runs as plain data: what makes a unit, its first and last run,
// the Pareto's order and shares, the percentiles and the store's time form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/shift_tally.h"

namespace kestrova::test {
namespace {

RunFact run(std::uint64_t id, std::string unit, std::string verdict,
            std::string station = "bench-1", std::string started = "2026-03-02T08:00:00.000Z",
            std::string ended = "2026-03-02T08:01:00.000Z") {
    return {id, std::move(station), std::move(started), std::move(ended), std::move(verdict),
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
         {run(1, "SN1", "fail"), run(2, "SN1", "pass")},
         {2, 1, 0, 1, 1, 0, 0}},
        {"passed, then failed again: first-pass, not final",
         {run(1, "SN1", "pass"), run(2, "SN1", "error")},
         {2, 1, 1, 0, 1, 0, 0}},
        {"two units, one failing twice",
         {run(1, "SN1", "pass"), run(2, "SN2", "fail"), run(3, "SN2", "fail")},
         {3, 2, 1, 1, 1, 0, 0}},
        {"runs without the unit's capture are counted apart",
         {run(1, "", "pass"), run(2, "", "fail"), run(3, "SN1", "pass")},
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
        run(1, "SN1", "fail", "A", "2026-03-02T08:00:00.000Z", "2026-03-02T08:01:00.000Z"),
        run(2, "SN2", "fail", "A", "2026-03-02T08:02:00.000Z", "2026-03-02T08:04:00.000Z"),
        run(3, "SN1", "pass", "B", "2026-03-03T09:00:00.000Z", "2026-03-03T09:00:30.000Z"),
        run(4, "SN3", "error", "B", "2026-03-03T10:00:00.000Z", ""),
    };
    // Run 2 failed two steps: both count; its first is the one a repair looks at.
    const std::vector<FailingStep> failing{
        {1, "keys"}, {2, "display"}, {2, "keys"}, {4, "the run"}};
    const ShiftFigures figures = shiftFigures(ShiftQuery{}, runs, failing);

    ASSERT_EQ(figures.pareto.size(), 3u);
    EXPECT_EQ(figures.pareto[0].step, "keys");
    EXPECT_EQ(figures.pareto[0].failures, 2u);
    EXPECT_DOUBLE_EQ(figures.pareto[0].share, 0.5);
    EXPECT_DOUBLE_EQ(figures.pareto[1].cumulative, 0.75);
    EXPECT_DOUBLE_EQ(figures.pareto[2].cumulative, 1.0);
    EXPECT_EQ(figures.stepFailures, 4u);

    ASSERT_EQ(figures.days.size(), 2u);
    EXPECT_EQ(figures.days[0].name, "2026-03-02");
    EXPECT_EQ(figures.days[0].tally.units, 2u);
    EXPECT_EQ(figures.days[1].tally.firstPassed, 1u); // SN1's first run that day passed

    // A run without an end has no time.
    ASSERT_EQ(figures.unitTime.size(), 2u);
    EXPECT_EQ(figures.unitTime[0].station, "A");
    EXPECT_EQ(figures.unitTime[0].runs, 2u);
    EXPECT_DOUBLE_EQ(figures.unitTime[0].medianSeconds, 60.0);
    EXPECT_DOUBLE_EQ(figures.unitTime[0].p90Seconds, 120.0);
    EXPECT_EQ(figures.unitTime[1].runs, 1u);

    ASSERT_EQ(figures.toRepair.size(), 2u);
    EXPECT_EQ(figures.toRepair[0].unit, "SN3"); // latest first
    EXPECT_EQ(figures.toRepair[0].step, "the run");
    EXPECT_EQ(figures.toRepair[1].unit, "SN2");
    EXPECT_EQ(figures.toRepair[1].step, "display");
}

} // namespace
} // namespace kestrova::test
