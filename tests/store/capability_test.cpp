// A shift's measurements as capability, from plain data: each figure against values worked
// out by hand (the expected numbers below are written out, not computed by the code under
// test), the limit sets kept apart, the days, the breakdown and the units nearest a limit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "store/capability.h"

namespace kestrova::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

MeasurementLimits both(double low, double high) {
    return {low, high, true, true};
}

void expectNear(std::optional<double> got, std::optional<double> want, const char* what) {
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) {
        EXPECT_NEAR(*got, *want, 1e-12) << what;
    }
}

TEST(Capability, FiguresOfOneSetAgainstItsLimits) {
    struct Case {
        const char* what;
        std::vector<double> values;
        MeasurementLimits limits;
        std::uint64_t count;
        std::uint64_t notNumbers;
        double mean;
        std::optional<double> stdDev;
        double min;
        double max;
        std::uint64_t out;
        double share;
        std::optional<double> cp;
        std::optional<double> cpk;
        bool weak;
    };
    const Case cases[] = {
        // s = sqrt(10 / 4); Cp = 6 / 6s; Cpk = 3 / 3s
        {"both limits, centred", {1, 2, 3, 4, 5}, both(0, 6), 5, 0, 3.0, 1.5811388300841898, 1,
         5, 0, 0.0, 0.6324555320336759, 0.6324555320336759, true},
        // s = 0.1; Cp = 2 / 0.6; Cpk = 1 / 0.3
        {"both limits, capable", {9.9, 10.0, 10.1}, both(9, 11), 3, 0, 10.0, 0.1, 9.9, 10.1, 0,
         0.0, 3.3333333333333335, 3.3333333333333335, false},
        // mean 9.5, s = sqrt(5 / 3); Cpk = 0.5 / 3s; 11 is out
        {"a high limit alone, inclusive", {8, 9, 10, 11}, {std::nullopt, 10.0, true, true}, 4, 0,
         9.5, 1.2909944487358056, 8, 11, 1, 0.25, std::nullopt, 0.12909944487358055, true},
        {"a high limit alone, exclusive: the limit itself is out", {8, 9, 10, 11},
         {std::nullopt, 10.0, true, false}, 4, 0, 9.5, 1.2909944487358056, 8, 11, 2, 0.5,
         std::nullopt, 0.12909944487358055, true},
        // mean 4, s = 2; Cpk = 2 / 6
        {"a low limit alone, exclusive", {2, 4, 6}, {2.0, std::nullopt, false, true}, 3, 0, 4.0,
         2.0, 2, 6, 1, 1.0 / 3.0, std::nullopt, 0.3333333333333333, true},
        {"no limits: recorded, never judged", {5, 7}, {}, 2, 0, 6.0, 1.4142135623730951, 5, 7,
         0, 0.0, std::nullopt, std::nullopt, false},
        {"one value: no spread, no index", {3}, both(0, 6), 1, 0, 3.0, std::nullopt, 3, 3, 0, 0.0,
         std::nullopt, std::nullopt, false},
        {"no spread at all: no index", {4, 4, 4}, both(0, 6), 3, 0, 4.0, 0.0, 4, 4, 0, 0.0,
         std::nullopt, std::nullopt, false},
        {"a value that is no number is counted apart", {1, kNaN, 3}, {}, 2, 1, 2.0,
         1.4142135623730951, 1, 3, 0, 0.0, std::nullopt, std::nullopt, false},
        // equality 0: mean 1/3, s = sqrt(1/3); Cp = 0; Cpk = -(1/3) / 3s
        {"equality", {0, 0, 1}, both(0, 0), 3, 0, 1.0 / 3.0, 0.5773502691896258, 0, 1, 1,
         1.0 / 3.0, 0.0, -0.19245008972987526, true},
        // around 3300 mV with a spread of 1: the digits of the spread survive
        {"far from zero, small spread", {3299.0, 3300.0, 3301.0}, both(3290, 3310), 3, 0, 3300.0,
         1.0, 3299, 3301, 0, 0.0, 3.3333333333333335, 3.3333333333333335, false},
    };
    for (const Case& c : cases) {
        const MeasurementCapability got = capabilityOf(c.values, c.limits);
        EXPECT_EQ(got.count, c.count) << c.what;
        EXPECT_EQ(got.notNumbers, c.notNumbers) << c.what;
        EXPECT_NEAR(got.mean, c.mean, 1e-12) << c.what;
        expectNear(got.stdDev, c.stdDev, c.what);
        EXPECT_EQ(got.min, c.min) << c.what;
        EXPECT_EQ(got.max, c.max) << c.what;
        EXPECT_EQ(got.outOfLimits, c.out) << c.what;
        EXPECT_NEAR(got.outShare, c.share, 1e-12) << c.what;
        expectNear(got.cp, c.cp, c.what);
        expectNear(got.cpk, c.cpk, c.what);
        EXPECT_EQ(got.weak, c.weak) << c.what;
    }
}

TEST(Capability, TheHistogramSpansTheValuesAndTheLimits) {
    struct Bin {
        double from;
        double to;
        std::uint64_t count;
    };
    struct Case {
        const char* what;
        std::vector<double> values;
        MeasurementLimits limits;
        std::vector<Bin> bins;
    };
    const Case cases[] = {
        // five values: three bins over [0, 6]
        {"limits beyond the values", {1, 2, 3, 4, 5}, both(0, 6), {{0, 2, 1}, {2, 4, 2}, {4, 6, 2}}},
        // four values: two bins over [8, 11]; the top value falls in the last bin
        {"a value beyond the limit", {8, 9, 10, 11}, {std::nullopt, 10.0}, {{8, 9.5, 2}, {9.5, 11, 2}}},
        {"no spread, no limits: one bin", {4, 4}, {}, {{4, 4, 2}}},
    };
    for (const Case& c : cases) {
        const MeasurementCapability got = capabilityOf(c.values, c.limits);
        ASSERT_EQ(got.histogram.size(), c.bins.size()) << c.what;
        for (std::size_t k = 0; k < c.bins.size(); ++k) {
            EXPECT_NEAR(got.histogram[k].from, c.bins[k].from, 1e-12) << c.what << " bin " << k;
            EXPECT_NEAR(got.histogram[k].to, c.bins[k].to, 1e-12) << c.what << " bin " << k;
            EXPECT_EQ(got.histogram[k].count, c.bins[k].count) << c.what << " bin " << k;
        }
    }
    std::vector<double> many(1000, 1.0);
    EXPECT_EQ(capabilityOf(many, both(0, 2)).histogram.size(), kMostBins);
}

RunFact runOf(std::uint64_t id, std::string unit, std::string station, std::string day,
              std::string firmware = "01.02") {
    return {id,
            std::move(station),
            day + "T12:00:00.000Z",
            day + "T12:01:00.000Z",
            UnitVerdict::Pass,
            std::move(unit),
            std::move(firmware)};
}

// The voltage's limits were narrowed on the second day: two sets, never one mixing both; the
// answer time has no limits. Figures per set, its days, the breakdown per station, and the
// units nearest a limit (within it; the one outside is counted out, not listed).
TEST(Capability, EachLimitSetApartWithItsDaysGroupsAndNearestUnits) {
    const std::vector<RunFact> runs{
        runOf(1, "SN1", "bench-1", "2026-03-02"), runOf(2, "SN2", "bench-2", "2026-03-02"),
        runOf(3, "SN3", "bench-1", "2026-03-03"), runOf(4, "SN4", "bench-2", "2026-03-03"),
        runOf(5, "SN5", "bench-1", "2026-03-03")};
    const MeasurementLimits wide = both(3.0, 3.6);
    const MeasurementLimits narrow = both(3.25, 3.5); // binary fractions: exact distances
    const std::vector<MeasurementFact> facts{
        {1, "voltage", 3.1, "V", wide},   {1, "time", 120, "ms", {}},
        {2, "voltage", 3.5, "V", wide},   {2, "time", 140, "ms", {}},
        {3, "voltage", 3.3125, "V", narrow}, {3, "time", 100, "ms", {}},
        {4, "voltage", 3.4375, "V", narrow}, {4, "time", 160, "ms", {}},
        {5, "voltage", 3.5625, "V", narrow}, {5, "time", 130, "ms", {}},
        {9, "voltage", 9.9, "V", narrow}, // a run not of the period
    };
    const CapabilityTables tables =
        measurementCapability(runs, facts, ShiftQuery::Breakdown::Station);
    ASSERT_EQ(tables.whole.size(), 3u);
    const MeasurementCapability& time = tables.whole[0];
    const MeasurementCapability& first = tables.whole[1];
    const MeasurementCapability& second = tables.whole[2];
    EXPECT_EQ(time.name, "time");
    EXPECT_EQ(time.count, 5u);
    EXPECT_NEAR(time.mean, 130.0, 1e-12);
    // squares 100 + 100 + 900 + 900 + 0 = 2000; / 4 = 500
    EXPECT_NEAR(*time.stdDev, 22.360679774997898, 1e-12);
    EXPECT_FALSE(time.cpk);
    EXPECT_TRUE(time.nearest.empty());

    EXPECT_EQ(first.name, "voltage");
    EXPECT_EQ(first.limits, wide);
    EXPECT_EQ(first.unit, "V");
    EXPECT_EQ(first.count, 2u);
    EXPECT_NEAR(first.mean, 3.3, 1e-12);
    // s = sqrt(0.08) = 0.28284271247461906; Cp = 0.6 / 6s; Cpk = 0.3 / 3s (centred)
    EXPECT_NEAR(*first.cp, 0.35355339059327373, 1e-9);
    EXPECT_NEAR(*first.cpk, 0.35355339059327373, 1e-9);
    ASSERT_EQ(first.days.size(), 1u);
    EXPECT_EQ(first.days[0].day, "2026-03-02");

    EXPECT_EQ(second.limits, narrow);
    EXPECT_EQ(second.count, 3u);
    EXPECT_NEAR(second.mean, 3.4375, 1e-12);
    EXPECT_EQ(second.outOfLimits, 1u); // 3.5625 > 3.5
    // s = sqrt(0.03125 / 2) = 0.125; Cp = 0.25 / 0.75; Cpk = (3.5 - 3.4375) / 0.375
    EXPECT_NEAR(*second.cp, 0.33333333333333333, 1e-9);
    EXPECT_NEAR(*second.cpk, 0.16666666666666666, 1e-9);
    EXPECT_TRUE(second.weak);
    ASSERT_EQ(second.days.size(), 1u);
    EXPECT_EQ(second.days[0].day, "2026-03-03");
    EXPECT_EQ(second.days[0].count, 3u);
    EXPECT_NEAR(second.days[0].min, 3.3125, 1e-12);
    EXPECT_NEAR(second.days[0].max, 3.5625, 1e-12);
    // SN3: 0.0625 above the low limit; SN4: as far below the high one (same start: by unit).
    ASSERT_EQ(second.nearest.size(), 2u);
    EXPECT_EQ(second.nearest[0].unit, "SN3");
    EXPECT_FALSE(second.nearest[0].high);
    EXPECT_NEAR(second.nearest[0].distance, 0.0625, 1e-12);
    EXPECT_EQ(second.nearest[1].unit, "SN4");
    EXPECT_TRUE(second.nearest[1].high);
    EXPECT_EQ(second.nearest[1].station, "bench-2");
    EXPECT_NEAR(second.nearest[1].value, 3.4375, 1e-12);
    EXPECT_NEAR(second.nearest[1].distance, 0.0625, 1e-12);

    // Per station: time on both, the first set on both, the second set on both.
    ASSERT_EQ(tables.byGroup.size(), 6u);
    EXPECT_EQ(tables.byGroup[4].name, "voltage");
    EXPECT_EQ(tables.byGroup[4].limits, narrow);
    EXPECT_EQ(tables.byGroup[4].group, "bench-1");
    EXPECT_EQ(tables.byGroup[4].count, 2u);
    EXPECT_NEAR(tables.byGroup[4].mean, 3.4375, 1e-12);
    EXPECT_EQ(tables.byGroup[5].group, "bench-2");
    EXPECT_EQ(tables.byGroup[5].count, 1u);

    const CapabilityTables none = measurementCapability(runs, facts, ShiftQuery::Breakdown::None);
    EXPECT_TRUE(none.byGroup.empty());
    const CapabilityTables days = measurementCapability(runs, facts, ShiftQuery::Breakdown::Day);
    ASSERT_EQ(days.byGroup.size(), 4u); // time on two days, each voltage set on its one
    EXPECT_EQ(days.byGroup[0].group, "2026-03-02");
    EXPECT_EQ(days.byGroup[1].group, "2026-03-03");
}

TEST(Capability, DistanceFromTheNearerLimitWithinThem) {
    struct Case {
        double value;
        MeasurementLimits limits;
        std::optional<double> distance;
        bool high;
    };
    const Case cases[] = {
        {1.0, both(0, 6), 1.0, false}, {5.5, both(0, 6), 0.5, true},
        {3.0, both(0, 6), 3.0, false}, {6.0, both(0, 6), 0.0, true},
        {6.5, both(0, 6), std::nullopt, false},
        {6.0, {0.0, 6.0, true, false}, std::nullopt, false},
        {2.0, {std::nullopt, 10.0}, 8.0, true}, {2.0, {}, std::nullopt, false},
        {kNaN, both(0, 6), std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto got = distanceWithin(c.value, c.limits);
        ASSERT_EQ(got.has_value(), c.distance.has_value()) << c.value;
        if (got) {
            EXPECT_NEAR(got->distance, *c.distance, 1e-12) << c.value;
            EXPECT_EQ(got->high, c.high) << c.value;
        }
    }
}

} // namespace
} // namespace kestrova::test
