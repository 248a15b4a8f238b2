// The figures read from a generated store are the ones the generator planned: units, yields,
// retests, days, firmware, stations, the Pareto, unit times, units to repair and a history;
// a period and a station narrow them; values reach the database only as parameters.
#include "shift_store_cases.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "shift_store_generator.h"
#include "store/shift_reader.h"
#include "store/store_target.h"

namespace kestrova::test {
namespace {

double sortedRank(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values.at(std::max<std::size_t>(rank, 1) - 1);
}

struct Generated {
    ShiftTruth truth;
    std::unique_ptr<ShiftReader> reader;
};

// 2 000 units over 250 days: 8 a day, 100 failing first, 50 of them again on retest.
std::string generate(TestDatabase& db, Generated& generated) {
    const TargetParse target = parseStoreTarget(db.target());
    if (!target.target) {
        return target.error;
    }
    ShiftPlan plan;
    plan.units = 2000;
    plan.stepsPerRun = 8;
    plan.unidentifiedEvery = 400;
    const std::string problem = writeShiftStore(*target.target, plan, generated.truth);
    if (!problem.empty()) {
        return problem;
    }
    ShiftReaderOpening opening = ShiftReader::open(*target.target);
    generated.reader = std::move(opening.reader);
    return opening.error;
}

TEST_P(ShiftStore, TheFiguresAreThePlannedOnes) {
    TestDatabase db(GetParam());
    if (!db.skipReason().empty()) {
        GTEST_SKIP() << db.skipReason();
    }
    Generated generated;
    ASSERT_EQ(generate(db, generated), "");
    const ShiftTruth& truth = generated.truth;
    ASSERT_EQ(truth.total.units, 2000u);
    ASSERT_EQ(truth.total.firstPassed, 1900u);
    ASSERT_EQ(truth.total.finalPassed, 1950u);

    const Reading<ShiftFigures> reading = generated.reader->figures(ShiftQuery{});
    ASSERT_TRUE(reading.value) << reading.error;
    const ShiftFigures& figures = *reading.value;
    const UnitTally& total = figures.total;
    EXPECT_EQ(total.runs, truth.total.runs); // the unit still under test is not among them
    EXPECT_EQ(total.units, truth.total.units);
    EXPECT_EQ(total.firstPassed, truth.total.firstPassed);
    EXPECT_EQ(total.finalPassed, truth.total.finalPassed);
    EXPECT_EQ(total.retests, truth.total.retests);
    EXPECT_EQ(total.unidentifiedRuns, truth.total.unidentifiedRuns);
    EXPECT_EQ(total.unidentifiedPassed, truth.total.unidentifiedPassed);
    EXPECT_DOUBLE_EQ(total.firstPassYield(), 0.95);
    EXPECT_DOUBLE_EQ(total.finalYield(), 0.975);

    ASSERT_EQ(figures.days.size(), truth.unitsPerDay.size());
    for (const GroupTally& day : figures.days) {
        EXPECT_EQ(day.tally.units, truth.unitsPerDay.at(day.name)) << day.name;
    }
    ASSERT_EQ(figures.stations.size(), truth.unitsPerStation.size());
    for (const GroupTally& station : figures.stations) {
        EXPECT_EQ(station.tally.units, truth.unitsPerStation.at(station.name)) << station.name;
    }
    ASSERT_EQ(figures.firmware.size(), truth.unitsPerFirmware.size());
    for (const GroupTally& firmware : figures.firmware) {
        EXPECT_EQ(firmware.tally.units, truth.unitsPerFirmware.at(firmware.name));
    }

    ASSERT_EQ(figures.pareto.size(), truth.stepFailures.size());
    std::uint64_t failures = 0;
    for (std::size_t i = 0; i < figures.pareto.size(); ++i) {
        const ParetoRow& row = figures.pareto[i];
        EXPECT_EQ(row.failures, truth.stepFailures.at(row.step)) << row.step;
        if (i > 0) {
            EXPECT_GE(figures.pareto[i - 1].failures, row.failures);
        }
        failures += row.failures;
    }
    EXPECT_EQ(figures.stepFailures, failures);
    EXPECT_EQ(figures.pareto.front().step, shiftFailingSteps().front().first);
    EXPECT_DOUBLE_EQ(figures.pareto.back().cumulative, 1.0);

    ASSERT_EQ(figures.unitTime.size(), truth.runSeconds.size());
    for (const StationTime& time : figures.unitTime) {
        const std::vector<double>& seconds = truth.runSeconds.at(time.station);
        EXPECT_EQ(time.runs, seconds.size()) << time.station;
        EXPECT_DOUBLE_EQ(time.medianSeconds, sortedRank(seconds, 0.5)) << time.station;
        EXPECT_DOUBLE_EQ(time.p90Seconds, sortedRank(seconds, 0.9)) << time.station;
    }

    std::vector<std::string> toRepair;
    for (const UnitToRepair& unit : figures.toRepair) {
        toRepair.push_back(unit.unit);
        EXPECT_FALSE(unit.step.empty()) << unit.unit;
    }
    std::sort(toRepair.begin(), toRepair.end());
    EXPECT_EQ(toRepair, truth.toRepair);
}

TEST_P(ShiftStore, APeriodAStationAndAUnitNarrowTheFigures) {
    TestDatabase db(GetParam());
    if (!db.skipReason().empty()) {
        GTEST_SKIP() << db.skipReason();
    }
    Generated generated;
    ASSERT_EQ(generate(db, generated), "");
    const ShiftTruth& truth = generated.truth;
    ShiftReader& reader = *generated.reader;

    ShiftQuery lastDay;
    lastDay.fromDay = truth.lastDay;
    lastDay.toDay = truth.lastDay;
    Reading<ShiftFigures> reading = reader.figures(lastDay);
    ASSERT_TRUE(reading.value) << reading.error;
    EXPECT_EQ(reading.value->total.units, truth.unitsPerDay.at(truth.lastDay));
    ASSERT_EQ(reading.value->days.size(), 1u);

    ShiftQuery untilTheDayBefore;
    untilTheDayBefore.toDay = std::next(truth.unitsPerDay.rbegin())->first;
    reading = reader.figures(untilTheDayBefore);
    ASSERT_TRUE(reading.value) << reading.error;
    EXPECT_EQ(reading.value->total.units,
              truth.total.units - truth.unitsPerDay.at(truth.lastDay));

    ShiftQuery station;
    station.station = "station-2";
    reading = reader.figures(station);
    ASSERT_TRUE(reading.value) << reading.error;
    EXPECT_EQ(reading.value->total.units, truth.unitsPerStation.at("station-2"));
    ASSERT_EQ(reading.value->stations.size(), 1u);

    // Another capture as the unit: the firmware revision makes two "units".
    ShiftQuery byFirmware;
    byFirmware.unitKey = "firmware";
    reading = reader.figures(byFirmware);
    ASSERT_TRUE(reading.value) << reading.error;
    EXPECT_EQ(reading.value->total.units, 2u);

    const Reading<UnitHistory> retested = reader.history("serial", truth.retestedUnit);
    ASSERT_TRUE(retested.value) << retested.error;
    ASSERT_EQ(retested.value->runs.size(), 2u);
    EXPECT_EQ(retested.value->runs[0].verdict, "fail");
    EXPECT_FALSE(retested.value->runs[0].step.empty());
    EXPECT_EQ(retested.value->runs[0].reason, "answer differs");
    EXPECT_EQ(retested.value->runs[1].verdict, "pass");
    EXPECT_EQ(retested.value->runs[1].step, "");
    EXPECT_LT(retested.value->runs[0].started, retested.value->runs[1].started);

    // A quote is a value, not SQL.
    for (const char* unit : {"KTPP' OR '1'='1", "nobody"}) {
        const Reading<UnitHistory> none = reader.history("serial", unit);
        ASSERT_TRUE(none.value) << none.error;
        EXPECT_TRUE(none.value->runs.empty()) << unit;
    }
    ShiftQuery quoted;
    quoted.station = "x' OR 'a'='a";
    reading = reader.figures(quoted);
    ASSERT_TRUE(reading.value) << reading.error;
    EXPECT_EQ(reading.value->total.runs, 0u);

    ShiftQuery badDay;
    badDay.fromDay = "2026-02-30";
    EXPECT_FALSE(reader.figures(badDay).value);
}

} // namespace
} // namespace kestrova::test
