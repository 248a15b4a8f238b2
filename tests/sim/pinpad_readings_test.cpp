// The simulated PIN-pad's self-test readings: seeded, varying, drifting when told, and
// answered to R1 in a frame the runner's patterns read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "sim/pinpad_model.h"
#include "sim/sim_options.h"
#include "sim_test_support.h"

namespace kestrova {
namespace {

using namespace simtest;

// The readings come in by value, so stepping the generator here leaves the caller's copy where it
// was; that is why two calls with the same object can be compared. A text that does not parse
// records a failure and adds 0.0, so the result still has count entries.
std::vector<double> volts(PinPadReadings readings, int count) {
    std::vector<double> out;
    for (int k = 0; k < count; ++k) {
        double v = 0.0;
        EXPECT_EQ(std::sscanf(nextReadings(readings).c_str(), "V=%lf;", &v), 1);
        out.push_back(v);
    }
    return out;
}

// Averages the half-open range from..to. The caller must keep from below to, since an empty range
// divides zero by zero, and to no larger than the size.
double mean(const std::vector<double>& values, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k) {
        sum += values[k];
    }
    return sum / static_cast<double>(to - from);
}

TEST(PinPadReadings, TheSameSeedGivesTheSameReadingsAndAnotherOthers) {
    PinPadReadings seven;
    seven.seed = 7;
    PinPadReadings eight;
    eight.seed = 8;
    EXPECT_EQ(volts(seven, 50), volts(seven, 50));
    EXPECT_NE(volts(seven, 50), volts(eight, 50));
    const std::regex form("V=[0-9]\\.[0-9]{3};T=[+-][0-9]+\\.[0-9];A=[0-9A-F]{4}");
    // Here the generator itself is passed, not a copy, so the loop checks 200 successive texts.
    for (int k = 0; k < 200; ++k) {
        const std::string text = nextReadings(seven);
        EXPECT_TRUE(std::regex_match(text, form)) << text;
    }
}

TEST(PinPadReadings, SpreadAroundTheirCentreAndDriftWhenTold) {
    PinPadReadings steady;
    steady.seed = 3;
    const std::vector<double> values = volts(steady, 2000);
    const double centre = mean(values, 0, values.size());
    double squares = 0.0;
    for (const double v : values) {
        squares += (v - centre) * (v - centre);
    }
    // Dividing by one less than the count, 1999 here, gives the sample standard deviation.
    const double spread = std::sqrt(squares / static_cast<double>(values.size() - 1));
    // The mean of 2000 readings with a spread of 0.015 strays by about 0.015 / sqrt(2000) =
    // 0.0003, so 0.002 leaves ample room.
    EXPECT_NEAR(centre, 3.300, 0.002);
    EXPECT_NEAR(spread, 0.015, 0.002);

    PinPadReadings drifting = steady;
    drifting.driftSigmas = 0.01; // one spread every 100 answers
    // The two blocks compared below lie 1900 answers apart, and 1900 * 0.01 gives 19 spreads, or
    // 0.285 V.
    const std::vector<double> drifted = volts(drifting, 2000);
    // The last hundred sit about 19 spreads above the first hundred.
    EXPECT_NEAR(mean(drifted, 1900, 2000) - mean(drifted, 0, 100), 19 * 0.015, 0.01);
}

TEST(PinPadReadings, R1IsAnsweredWithTheNextReadings) {
    PinPadSettings device;
    device.readings.seed = 4;
    // Copied before the model gets its settings, so this generator and the model's start level and
    // must advance one step per R1.
    PinPadReadings expected = device.readings;
    PinPadModel model(device);
    model.receive(framed(kStx, "R1"), 0.0);
    model.receive(framed(kStx, "R1"), 1.0);
    const std::vector<Chunk> out = model.takeOutput();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].bytes, framed(kStx, "R10" + nextReadings(expected)));
    EXPECT_EQ(out[3].bytes, framed(kStx, "R10" + nextReadings(expected)));
    EXPECT_NE(out[1].bytes, out[3].bytes);
}

TEST(PinPadReadings, SeedAndDriftOptions) {
    const SimOptionsResult given = ParseSimOptions({"--seed", "42", "--drift", "-0.05"});
    ASSERT_EQ(given.error, "");
    EXPECT_TRUE(given.options.seedGiven);
    EXPECT_EQ(given.options.settings.readings.seed, 42u);
    EXPECT_DOUBLE_EQ(given.options.settings.readings.driftSigmas, -0.05);
    EXPECT_FALSE(ParseSimOptions({}).options.seedGiven);
    // The last value has twenty digits and exceeds even an unsigned 64-bit integer, so overflow
    // has to be refused rather than wrapped.
    for (const char* bad : {"-1", "x", "", "99999999999999999999"}) {
        EXPECT_NE(ParseSimOptions({"--seed", bad}).error, "") << bad;
    }
    // "1e9" is a well-formed number, so its refusal shows a range limit and not just a syntax
    // check.
    for (const char* bad : {"x", "", "nan", "1e9", "0.5x"}) {
        EXPECT_NE(ParseSimOptions({"--drift", bad}).error, "") << bad;
    }
}

} // namespace
} // namespace kestrova
