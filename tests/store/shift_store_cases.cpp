// The figures read from a generated store are the ones the generator planned: units, yields,
// retests, days, firmware, stations, the Pareto, unit times, units to repair and a history;
// a period and a station narrow them; values reach the database only as parameters.
#include "shift_store_cases.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "shift_store_generator.h"
#include "store/capability.h"
#include "store/results_store.h"
#include "store/shift_reader.h"
#include "store/store_target.h"

namespace kestrova::test {
namespace {

// Takes the nearest rank: the smallest value with at least the given share of the values at or
// below it, with no averaging. For four values and a share of 0.5 the rank is 2, so the second
// smallest; for five it is ceil(2.5) = 3, the middle one. The rank is held at 1 or more, and an
// empty list makes at() throw. The list is taken by value because it is sorted here.
double sortedRank(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values.at(std::max<std::size_t>(rank, 1) - 1);
}

// What the generator planned, next to a reader on the store it wrote. The reader stays null when
// generate returns an error before opening it.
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
    // The fields not set here keep the plan's defaults, and the counts of failing and retested
    // units that the tests expect depend on them too.
    ShiftPlan plan;
    plan.units = 2000;
    plan.stepsPerRun = 8;
    plan.unidentifiedEvery = 400;
    // The store has to be written before the reader opens it; this call also fills in the truth
    // the tests compare with.
    const std::string problem = writeShiftStore(*target.target, plan, generated.truth);
    if (!problem.empty()) {
        return problem;
    }
    ShiftReaderOpening opening = ShiftReader::open(*target.target);
    // Only the reader is moved out, so the error returned next is still intact; its text is empty
    // when the store opened.
    generated.reader = std::move(opening.reader);
    return opening.error;
}

// The figures of the generator's own values, worked out here with sums of their own (long
// double, the plain formulas), not by the program's code.
struct Expected {
    std::uint64_t count = 0;
    double mean = 0.0;
    double stdDev = 0.0;
    double min = 0.0;
    double max = 0.0;
    // Cp needs both limits, Cpk at least one; a measurement without limits has neither. The tests
    // compare whether they are present as well as their values.
    std::optional<double> cp;
    std::optional<double> cpk;
};

// Needs at least two values: the minimum and maximum of an empty list cannot be read, and the
// spread divides by n - 1.
Expected expectedOf(const MeasurementTruth& truth) {
    Expected e;
    long double sum = 0.0L;
    long double squares = 0.0L;
    e.count = truth.values.size();
    e.min = *std::min_element(truth.values.begin(), truth.values.end());
    e.max = *std::max_element(truth.values.begin(), truth.values.end());
    for (const double v : truth.values) {
        sum += v;
        // One factor is widened first so that the product itself is formed in long double;
        // widening the result would come after the rounding.
        squares += static_cast<long double>(v) * v;
    }
    const auto n = static_cast<long double>(e.count);
    e.mean = static_cast<double>(sum / n);
    // The sample standard deviation from running sums. For 1, 2, 3 the sum is 6 and the squares
    // add up to 14, so (14 - 36 / 3) / 2 = 1, and its root is 1.
    e.stdDev = static_cast<double>(std::sqrt((squares - sum * sum / n) / (n - 1.0L)));
    const MeasurementLimits& limits = truth.limits;
    if (limits.low && limits.high) {
        e.cp = (*limits.high - *limits.low) / (6.0 * e.stdDev);
        // The limit nearer to the mean decides. With limits 0 and 10, mean 6 and deviation 1, Cp
        // is 10 / 6 = 1.67 and Cpk is min(4, 6) / 3 = 1.33.
        e.cpk = std::min(*limits.high - e.mean, e.mean - *limits.low) / (3.0 * e.stdDev);
    } else if (limits.high) {
        // With one limit there is just one distance to measure, and Cp stays empty.
        e.cpk = (*limits.high - e.mean) / (3.0 * e.stdDev);
    } else if (limits.low) {
        e.cpk = (e.mean - *limits.low) / (3.0 * e.stdDev);
    }
    return e;
}

// Each measurement and limit set of the generated store as planned: the values of finished
// runs only (the unit under test has some too), the supply voltage as two sets (its limits
// were narrowed half way), the values out of limits, the days and the stations.
void expectPlannedMeasurements(Generated& generated) {
    const ShiftTruth& truth = generated.truth;
    ASSERT_EQ(truth.measurements.size(), 6u);
    ShiftQuery query;
    // Asks for the capability per station as well, which is checked below through
    // capabilityByGroup.
    query.capabilityBy = ShiftQuery::Breakdown::Station;
    const Reading<ShiftFigures> reading = generated.reader->figures(query);
    ASSERT_TRUE(reading.value) << reading.error;
    const ShiftFigures& figures = *reading.value;
    ASSERT_EQ(figures.capability.size(), truth.measurements.size());
    std::uint64_t outOfLimits = 0;
    // Planned and read entries are paired by position, so the reader's order is part of what is
    // tested. The sizes were asserted equal above, which keeps the index in range.
    for (std::size_t k = 0; k < truth.measurements.size(); ++k) {
        const MeasurementTruth& want = truth.measurements[k];
        const MeasurementCapability& got = figures.capability[k];
        SCOPED_TRACE(want.name);
        const Expected e = expectedOf(want);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.unit, want.unit);
        EXPECT_EQ(got.limits, want.limits);
        EXPECT_EQ(got.count, e.count);
        // The tolerance is relative for means above 1 in size and an absolute 1e-9 below that, so
        // a mean near zero does not demand an impossible match.
        EXPECT_NEAR(got.mean, e.mean, 1e-9 * std::max(1.0, std::abs(e.mean)));
        ASSERT_TRUE(got.stdDev);
        EXPECT_NEAR(*got.stdDev, e.stdDev, 1e-7 * e.stdDev);
        // Compared exactly: the extremes are stored values picked out and not computed, so they
        // must come back from the database unchanged.
        EXPECT_EQ(got.min, e.min);
        EXPECT_EQ(got.max, e.max);
        EXPECT_EQ(got.outOfLimits, want.plannedOut);
        outOfLimits += got.outOfLimits;
        // Has to be fatal: when just one side had a value, the comparison below would read an
        // empty optional.
        ASSERT_EQ(got.cp.has_value(), e.cp.has_value());
        if (e.cp) {
            EXPECT_NEAR(*got.cp, *e.cp, 1e-7 * std::abs(*e.cp));
        }
        ASSERT_EQ(got.cpk.has_value(), e.cpk.has_value());
        if (e.cpk) {
            EXPECT_NEAR(*got.cpk, *e.cpk, 1e-7 * std::abs(*e.cpk));
            // A measurement counts as weak when its Cpk is below 1.33; one without a Cpk is not
            // checked for it.
            EXPECT_EQ(got.weak, *e.cpk < 1.33);
        }
        // The bins together must hold each value once, the largest value and those out of limits
        // included.
        std::uint64_t binned = 0;
        for (const HistogramBin& bin : got.histogram) {
            binned += bin.count;
        }
        EXPECT_EQ(binned, e.count);
        ASSERT_EQ(got.days.size(), want.perDay.size());
        for (const MeasurementDay& day : got.days) {
            // at() throws for a day the plan does not have. Together with the equal sizes this
            // catches a wrong day as well as a wrong count.
            EXPECT_EQ(day.count, want.perDay.at(day.day)) << day.day;
        }
        for (const MeasurementCapability& group : figures.capabilityByGroup) {
            // The name alone is not enough: the supply voltage occurs with two limit sets, and its
            // groups would be compared with the counts of the wrong one.
            if (group.name == want.name && group.limits == want.limits) {
                EXPECT_EQ(group.count, want.perStation.at(group.group)) << group.group;
            }
        }
        if (want.limits.any()) {
            // The list must be full, and its first entry may not lie farther from a limit than its
            // last.
            ASSERT_EQ(got.nearest.size(), kNearestListed);
            EXPECT_LE(got.nearest.front().distance, got.nearest.back().distance);
        }
    }
    // Makes sure the plan holds values out of limits at all; otherwise the comparisons in the loop
    // could pass with zero against zero.
    EXPECT_GT(outOfLimits, 0u);
    // One row for each pair of limit set and station, so each station must have measured all six
    // sets.
    EXPECT_EQ(figures.capabilityByGroup.size(),
              truth.measurements.size() * truth.unitsPerStation.size());
}

TEST_P(ShiftStore, TheFiguresAreThePlannedOnes) {
    TestDatabase db(GetParam());
    // The same test runs for each database given as parameter; one that cannot be used here is
    // reported as skipped, with its reason, and not as failed.
    if (!db.skipReason().empty()) {
        GTEST_SKIP() << db.skipReason();
    }
    Generated generated;
    ASSERT_EQ(generate(db, generated), "");
    const ShiftTruth& truth = generated.truth;
    // Checks the plan before the program: 2000 - 100 failing first leaves 1900, and the 50 that
    // pass on retest bring it to 1950. If these fail, the generator has changed and not the
    // reader.
    ASSERT_EQ(truth.total.units, 2000u);
    ASSERT_EQ(truth.total.firstPassed, 1900u);
    ASSERT_EQ(truth.total.finalPassed, 1950u);

    // An empty query narrows nothing: the whole store, all stations.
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
    // 1900 / 2000 and 1950 / 2000.
    EXPECT_DOUBLE_EQ(total.firstPassYield(), 0.95);
    EXPECT_DOUBLE_EQ(total.finalYield(), 0.975);

    ASSERT_EQ(figures.days.size(), truth.unitsPerDay.size());
    for (const GroupTally& day : figures.days) {
        // Looked up by name with at(), so the order of the groups does not matter, but a name the
        // plan lacks throws. With the sizes equal, the sets of names must agree.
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
            // Checks just that the counts do not rise from row to row; steps that failed equally
            // often may stand in either order here.
            EXPECT_GE(figures.pareto[i - 1].failures, row.failures);
        }
        failures += row.failures;
    }
    EXPECT_EQ(figures.stepFailures, failures);
    // Holds as long as the generator lists its most frequently failing step first.
    EXPECT_EQ(figures.pareto.front().step, shiftFailingSteps().front().first);
    // The last row's running share must reach the whole, so no failure is left out of the table.
    EXPECT_DOUBLE_EQ(figures.pareto.back().cumulative, 1.0);

    ASSERT_EQ(figures.unitTime.size(), truth.runSeconds.size());
    for (const StationTime& time : figures.unitTime) {
        const std::vector<double>& seconds = truth.runSeconds.at(time.station);
        EXPECT_EQ(time.runs, seconds.size()) << time.station;
        // The median is the time of a real run, by nearest rank. Averaging the two middle runs of
        // an even number would not match.
        EXPECT_DOUBLE_EQ(time.medianSeconds, sortedRank(seconds, 0.5)) << time.station;
        EXPECT_DOUBLE_EQ(time.p90Seconds, sortedRank(seconds, 0.9)) << time.station;
    }

    std::vector<std::string> toRepair;
    for (const UnitToRepair& unit : figures.toRepair) {
        toRepair.push_back(unit.unit);
        EXPECT_FALSE(unit.step.empty()) << unit.unit;
    }
    // The planned list is in sorted order, so the names are sorted before comparing; the order the
    // reader lists them in is not tested here.
    std::sort(toRepair.begin(), toRepair.end());
    EXPECT_EQ(toRepair, truth.toRepair);
    expectPlannedMeasurements(generated);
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

    // Both ends of a period count: the same day as start and end gives that whole day.
    ShiftQuery lastDay;
    lastDay.fromDay = truth.lastDay;
    lastDay.toDay = truth.lastDay;
    Reading<ShiftFigures> reading = reader.figures(lastDay);
    ASSERT_TRUE(reading.value) << reading.error;
    EXPECT_EQ(reading.value->total.units, truth.unitsPerDay.at(truth.lastDay));
    ASSERT_EQ(reading.value->days.size(), 1u);

    ShiftQuery untilTheDayBefore;
    // The second last day on which units were tested, found from the end of the ordered map. With
    // no start given, the period reaches back to the first run, so the last day's units are all
    // that is missing.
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
    EXPECT_TRUE(reading.value->stationKnown);
    // A station the store knows, over days it tested nothing, is known all the same.
    station.fromDay = "2020-01-01";
    station.toDay = "2020-01-01";
    reading = reader.figures(station);
    ASSERT_TRUE(reading.value) << reading.error;
    EXPECT_EQ(reading.value->total.units, 0u);
    EXPECT_TRUE(reading.value->stationKnown);

    // Another capture as the unit: the firmware revision makes two "units".
    ShiftQuery byFirmware;
    // Units are told apart by the value of the chosen capture. The store holds two firmware
    // revisions, so 2000 devices fall into two units.
    byFirmware.unitKey = "firmware";
    reading = reader.figures(byFirmware);
    ASSERT_TRUE(reading.value) << reading.error;
    EXPECT_EQ(reading.value->total.units, 2u);

    const Reading<UnitHistory> retested = reader.history("serial", truth.retestedUnit);
    ASSERT_TRUE(retested.value) << retested.error;
    // Fatal, since both runs are read by index below. The history lists the oldest run first: the
    // failure, then the retest that passed.
    ASSERT_EQ(retested.value->runs.size(), 2u);
    EXPECT_EQ(retested.value->runs[0].verdict, UnitVerdict::Fail);
    EXPECT_FALSE(retested.value->runs[0].step.empty());
    EXPECT_EQ(retested.value->runs[0].reason, "answer differs");
    EXPECT_EQ(retested.value->runs[1].verdict, UnitVerdict::Pass);
    EXPECT_EQ(retested.value->runs[1].step, "");
    // The start times are UTC texts of one fixed form, so comparing them as text compares them in
    // time.
    EXPECT_LT(retested.value->runs[0].started, retested.value->runs[1].started);
    // Each run with its firmware capture; the generator names no operator.
    for (const HistoryRun& run : retested.value->runs) {
        EXPECT_TRUE(run.firmware == "01.02" || run.firmware == "01.03") << run.firmware;
        EXPECT_EQ(run.operatorName, "");
    }

    // A quote is a value, not SQL.
    for (const char* unit : {"KTPP' OR '1'='1", "nobody"}) {
        const Reading<UnitHistory> none = reader.history("serial", unit);
        // A unit nobody has tested is an empty history and not an error. Were the first text
        // pasted into the statement, its condition would hold for all rows and runs would come
        // back.
        ASSERT_TRUE(none.value) << none.error;
        EXPECT_TRUE(none.value->runs.empty()) << unit;
    }
    ShiftQuery quoted;
    quoted.station = "x' OR 'a'='a";
    reading = reader.figures(quoted);
    ASSERT_TRUE(reading.value) << reading.error;
    EXPECT_EQ(reading.value->total.runs, 0u);
    // Finding no runs is not enough to tell an idle station from an unknown one; this flag does.
    EXPECT_FALSE(reading.value->stationKnown);

    ShiftQuery badDay;
    badDay.fromDay = "2026-02-30";
    // 30 February is not a day. The query is refused as a whole, where empty figures would look
    // like a day without work.
    EXPECT_FALSE(reader.figures(badDay).value);
}

} // namespace
} // namespace kestrova::test

namespace kestrova::test {
namespace {

// One run as a station hands it to the store: its captures, its steps, its end.
struct PlannedRun {
    std::string unit;
    std::string firmware; // empty: the run ended before the firmware was read
    std::string station;
    // Must have the form 2026-03-02T08:00:00.000Z, because writeRuns cuts it at a fixed position
    // to make the end time.
    std::string started;
    std::vector<std::pair<std::string, StepVerdict>> steps;
    // Stated for each run and not worked out from the steps: a run with a failed step may still
    // end in Error.
    UnitVerdict verdict;
};

// Sends the runs through the program's own store in the order a station would: start, captures,
// steps, end. Returns an empty text on success and a reason otherwise.
std::string writeRuns(const std::string& target, const std::vector<PlannedRun>& runs) {
    StoreOpening opening = openResultsStore(target);
    if (!opening.store) {
        return opening.error;
    }
    for (const PlannedRun& planned : runs) {
        RunRow row;
        row.station = planned.station;
        row.port = "COM3";
        row.script = "unit.txt";
        row.scriptSha256 = std::string(64, '0');
        row.started = planned.started;
        // The id ties the captures, the steps and the end to this run, so the start has to come
        // first.
        const RunId run = opening.store->runStarted(row);
        opening.store->identityCaptured(run, "serial", planned.unit);
        if (!planned.firmware.empty()) {
            opening.store->identityCaptured(run, "firmware", planned.firmware);
        }
        for (const auto& [name, verdict] : planned.steps) {
            StepRow step;
            step.name = name;
            step.verdict = verdict;
            step.reason = verdict == StepVerdict::Pass ? "" : "why";
            opening.store->stepFinished(run, step);
            // The counts gather in the same row that opened the run and are handed over with its
            // end.
            row.counts.add(verdict);
        }
        // Keeps the first 17 characters, up to the minute and its colon, and sets the seconds:
        // 08:10:00.000Z becomes 08:10:59.000Z. A run that starts on the full minute thus lasts 59
        // seconds.
        row.ended = planned.started.substr(0, 17) + "59.000Z";
        row.verdict = planned.verdict;
        opening.store->runEnded(run, row);
    }
    const StoreSummary summary = opening.store->close();
    // Known only after closing. Rows that were spooled count as a failure too, because the tests
    // need all of them in the database they read next.
    return summary.notStored == 0 && summary.spooled == 0 ? std::string() : "rows not stored";
}

// Adds up the units of a table's groups. A unit counted in two groups would push the sum above the
// number of units.
std::uint64_t unitsOf(const std::vector<GroupTally>& groups) {
    std::uint64_t units = 0;
    for (const GroupTally& group : groups) {
        units += group.tally.units;
    }
    return units;
}

// Returns a pointer into the given list, valid as long as that list is, or null when no group has
// the name. Callers assert on it before reading.
const GroupTally* groupNamed(const std::vector<GroupTally>& groups, const std::string& name) {
    for (const GroupTally& group : groups) {
        if (group.name == name) {
            return &group;
        }
    }
    return nullptr;
}

// A line's morning: units pulled before their firmware was read, a station stopped, nobody
// to answer an operator check. Errors are no failures, and no unit is counted twice.
TEST_P(ShiftStore, ErrorsAreNoFailuresAndEachUnitCountsOnceInEveryTable) {
    TestDatabase db(GetParam());
    if (!db.skipReason().empty()) {
        GTEST_SKIP() << db.skipReason();
    }
    constexpr auto kPass = StepVerdict::Pass;
    constexpr auto kFail = StepVerdict::Fail;
    constexpr auto kError = StepVerdict::Error;
    // Four units in seven runs. SN1 fails, stops with an error at the other station and passes the
    // next day; SN3 passes after an error; SN2 has nothing but an error; SN5 has an error and a
    // failed step in one run.
    const std::vector<PlannedRun> runs{
        {"SN1", "F1", "bay-1", "2026-03-02T08:00:00.000Z",
         {{"ask serial", kPass}, {"keys", kFail}}, UnitVerdict::Fail},
        {"SN1", "", "bay-2", "2026-03-02T08:10:00.000Z",
         {{"ask serial", kPass}, {"ask firmware", kError}}, UnitVerdict::Error},
        {"SN2", "F1", "bay-1", "2026-03-02T08:20:00.000Z",
         {{"ask serial", kError}}, UnitVerdict::Error},
        {"SN3", "", "bay-1", "2026-03-02T08:30:00.000Z",
         {{"ask serial", kPass}, {"ask firmware", kError}}, UnitVerdict::Error},
        {"SN3", "F2", "bay-1", "2026-03-02T08:40:00.000Z",
         {{"ask serial", kPass}, {"keys", kPass}}, UnitVerdict::Pass},
        {"SN5", "F2", "bay-2", "2026-03-02T08:50:00.000Z",
         {{"ask operator", kError}, {"display", kFail}}, UnitVerdict::Error},
        {"SN1", "F1", "bay-1", "2026-03-03T09:00:00.000Z",
         {{"ask serial", kPass}, {"keys", kPass}}, UnitVerdict::Pass},
    };
    ASSERT_EQ(writeRuns(db.target(), runs), "");
    const TargetParse target = parseStoreTarget(db.target());
    ASSERT_TRUE(target.target);
    ShiftReaderOpening opening = ShiftReader::open(*target.target);
    ASSERT_TRUE(opening.reader) << opening.error;
    const Reading<ShiftFigures> reading = opening.reader->figures(ShiftQuery{});
    ASSERT_TRUE(reading.value) << reading.error;
    const ShiftFigures& figures = *reading.value;

    EXPECT_EQ(figures.total.runs, 7u);
    EXPECT_EQ(figures.total.units, 4u);
    // No unit passed its first run: SN1 failed and the other three ended in Error. An error first
    // and a pass later is still no first pass.
    EXPECT_EQ(figures.total.firstPassed, 0u);
    // SN1 and SN3, whose last runs passed.
    EXPECT_EQ(figures.total.finalPassed, 2u);
    // The runs after a unit's first: two for SN1 and one for SN3, or 7 - 4.
    EXPECT_EQ(figures.total.retests, 3u);

    // Only the device's wrong answers are failures.
    EXPECT_EQ(figures.pareto.size(), 2u);
    // The size was checked with EXPECT, so this guard keeps the indexing in range while the rest
    // of the test still runs.
    if (figures.pareto.size() == 2) {
        // Both steps failed once, so the count cannot decide the order; display is expected before
        // keys.
        EXPECT_EQ(figures.pareto[0].step, "display");
        EXPECT_EQ(figures.pareto[0].failures, 1u);
        EXPECT_EQ(figures.pareto[1].step, "keys");
    }
    EXPECT_EQ(figures.stepFailures, 2u);
    ASSERT_EQ(figures.stepErrors.size(), 3u);
    EXPECT_EQ(figures.stepErrors[0].step, "ask firmware");
    EXPECT_EQ(figures.stepErrors[0].errors, 2u);
    // Two at ask firmware, one at ask serial and one at ask operator.
    EXPECT_EQ(figures.stepErrorCount, 4u);
    // SN2 and SN5. The last run of SN5 ended in Error, so it is not counted as finally failed even
    // though its display step failed.
    EXPECT_EQ(figures.total.finalErrors, 2u);
    EXPECT_EQ(figures.total.finalFailed, 0u);

    // Each table counts the four units once: by the last firmware known of the unit, its
    // last station and its last day.
    EXPECT_EQ(unitsOf(figures.firmware), 4u);
    // SN1 and SN3 each have a run without firmware, but another run of the same unit supplies it,
    // so no group without a name appears.
    EXPECT_EQ(groupNamed(figures.firmware, ""), nullptr);
    ASSERT_NE(groupNamed(figures.firmware, "F1"), nullptr);
    // SN1 and SN2; the other two were last known with F2.
    EXPECT_EQ(groupNamed(figures.firmware, "F1")->tally.units, 2u);
    EXPECT_EQ(unitsOf(figures.stations), 4u);
    ASSERT_NE(groupNamed(figures.stations, "bay-1"), nullptr);
    // SN1, SN2 and SN3. The visit of SN1 to bay-2 does not count there, since its last run was
    // back at bay-1.
    EXPECT_EQ(groupNamed(figures.stations, "bay-1")->tally.units, 3u);
    EXPECT_EQ(unitsOf(figures.days), 4u);
    ASSERT_NE(groupNamed(figures.days, "2026-03-03"), nullptr);
    // Only SN1 was tested again on the 3rd, which takes it out of the count for the 2nd.
    EXPECT_EQ(groupNamed(figures.days, "2026-03-03")->tally.units, 1u);

    // The unit to repair is named by the step it failed, not the one nobody answered.
    ASSERT_EQ(figures.toRepair.size(), 2u);
    EXPECT_EQ(figures.toRepair[0].unit, "SN5");
    EXPECT_EQ(figures.toRepair[0].step, "display");
    EXPECT_EQ(figures.toRepair[1].unit, "SN2");
    // Nothing failed on SN2, its one step ended in an error, so this list leaves the step empty.
    EXPECT_EQ(figures.toRepair[1].step, "");
    EXPECT_EQ(figures.toRepair[0].verdict, UnitVerdict::Error);

    // Its history names the failed step too, and the error where nothing failed.
    const Reading<UnitHistory> sn5 = opening.reader->history("serial", "SN5");
    ASSERT_TRUE(sn5.value) << sn5.error;
    ASSERT_EQ(sn5.value->runs.size(), 1u);
    EXPECT_EQ(sn5.value->runs[0].verdict, UnitVerdict::Error);
    EXPECT_EQ(sn5.value->runs[0].step, "display");
    EXPECT_EQ(sn5.value->runs[0].stepVerdict, StepVerdict::Fail);
    const Reading<UnitHistory> sn2 = opening.reader->history("serial", "SN2");
    ASSERT_TRUE(sn2.value) << sn2.error;
    ASSERT_EQ(sn2.value->runs.size(), 1u);
    // Unlike the repair list, the history does name the step that ended in an error; stepVerdict
    // tells the reader which of the two kinds it is.
    EXPECT_EQ(sn2.value->runs[0].step, "ask serial");
    EXPECT_EQ(sn2.value->runs[0].stepVerdict, StepVerdict::Error);
}

} // namespace
} // namespace kestrova::test
