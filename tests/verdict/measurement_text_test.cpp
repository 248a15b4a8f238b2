// A measurement judged against its limits and told in the words every face shares.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "verdict/measurement_text.h"

namespace kestrova {
namespace {

// Turns a limit text into limits for one check. A text that does not parse is recorded as a
// failure with the parser's message, but EXPECT_TRUE does not stop the test: the caller goes on
// with limits that have no bounds, so later failures in the same case may only follow from this
// one.
MeasurementLimits limitsOf(const char* text) {
    std::string error;
    const std::optional<MeasurementLimits> limits = parseLimits(text, error);
    EXPECT_TRUE(limits.has_value()) << text << ": " << error;
    return limits.value_or(MeasurementLimits{});
}

TEST(WithinLimits, EachBoundInclusiveUnlessWrittenStrict) {
    struct Case {
        const char* limits;
        double value;
        bool within;
    };
    // The values sit on a bound or just beside it. "=5" refuses 5.0000001 and 4.9999999, so
    // equality has no tolerance. In "-5..-1" the minus signs belong to the numbers and the two
    // dots part them. "0x10..0x20" means 16 to 32, so 32 is within and 33 is not.
    const Case cases[] = {
        {"3.0..3.6", 3.0, true},
        {"3.0..3.6", 3.6, true},
        {"3.0..3.6", 2.999, false},
        {"3.0..3.6", 3.601, false},
        {"<=300", 300, true},
        {"<=300", 300.1, false},
        {"<=300", -1e9, true},
        {"<300", 300, false},
        {"<300", 299.9, true},
        {">=10", 10, true},
        {">=10", 9.99, false},
        {">10", 10, false},
        {"=5", 5, true},
        {"=5", 5.0000001, false},
        {"=5", 4.9999999, false},
        {">3,<3.6", 3, false},
        {">3,<3.6", 3.3, true},
        {">=3,<3.6", 3, true},
        {"<3.6,>=3", 3.6, false},
        {"-5..-1", -5, true},
        {"-5..-1", 0, false},
        {"0x10..0x20", 32, true},
        {"0x10..0x20", 33, false},
        {"1e3..2e3", 1500, true},
    };
    for (const Case& c : cases) {
        // std::to_string usually prints six decimals, so 5.0000001 may show as 5.000000 here; tell
        // such cases apart by their place in the table.
        SCOPED_TRACE(std::string(c.limits) + " with " + std::to_string(c.value));
        EXPECT_EQ(withinLimits(c.value, limitsOf(c.limits)), c.within);
    }
    // Limits without any bound accept even a huge value.
    EXPECT_TRUE(withinLimits(1e300, MeasurementLimits{}));
    // NaN compares false with every number, so a check that only asks whether the value is below
    // the low or above the high bound would let it through. It has to count as outside.
    EXPECT_FALSE(withinLimits(std::nan(""), limitsOf("0..1")));
}

TEST(MeasurementNumber, ShortestTextThatReadsBack) {
    struct Case {
        double value;
        const char* text;
    };
    // The text is never rounded for looks: 0.1 + 0.2 needs all 17 digits, and 2.9999999999999996
    // must not turn into 3, or a value just below a limit would read as standing on it. Negative
    // zero is the exception and loses its sign.
    const Case cases[] = {
        {3.3, "3.3"},
        {0.1 + 0.2, "0.30000000000000004"},
        {412, "412"},
        {-0.25, "-0.25"},
        {-0.0, "0"},
        {1e21, "1e+21"},
        {3072, "3072"},
        {31.2, "31.2"},
        {2.9999999999999996, "2.9999999999999996"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(measurementNumber(c.value), c.text);
    }
    // Every text reads back to the very same double.
    for (const double value : {3.3, 1.0 / 3.0, 0.1, 123456.789, -7e-9, 2.5e-320}) {
        const std::string text = measurementNumber(value);
        // The parser returns an optional, so a text it refuses fails here just like a wrong
        // number. The comparison is exact, also for 2.5e-320, which lies below the smallest normal
        // double.
        EXPECT_EQ(parseMeasurementNumber(text), value) << text;
    }
}

TEST(LimitsText, WrittenAsTheScriptWritesThem) {
    // These texts are already in the writer's own form, so parsing and writing must give them back
    // unchanged. LOW..HIGH stands for two inclusive bounds; one strict bound is enough to need the
    // comma form, as in ">3,<=3.6".
    for (const char* text : {"3..3.6", "<=300", "<300", ">=10", ">10", "=5", ">3,<3.6", ">=3,<3.6",
                             ">3,<=3.6", "-5..-1"}) {
        EXPECT_EQ(limitsText(limitsOf(text)), text);
    }
    // The limits keep numbers, not the text they came from: trailing zeros vanish, hex comes out
    // as decimal (0x10 as 16), and two equal inclusive bounds become "=3".
    EXPECT_EQ(limitsText(limitsOf("3.0..3.60")), "3..3.6");
    EXPECT_EQ(limitsText(limitsOf("0x10..0x20")), "16..32");
    EXPECT_EQ(limitsText(limitsOf("3..3")), "=3");
    EXPECT_EQ(limitsText(MeasurementLimits{}), "");
}

TEST(BreachText, SaysTheValueAndTheLimitItBroke) {
    struct Case {
        const char* name;
        double value;
        const char* unit;
        const char* limits;
        const char* text;
    };
    // A value equal to a strict bound has its own wording, because 300 is not above 300. The limit
    // is printed from its number, so "3.0..3.6" is told as 3 V. The last case keeps its limit and
    // expects an empty text.
    const Case cases[] = {
        {"answer time", 412, "ms", "<=300", "answer time 412 ms above the limit 300 ms"},
        {"supply voltage", 2.9, "V", "3.0..3.6", "supply voltage 2.9 V below the limit 3 V"},
        {"supply voltage", 3.61, "V", "3.0..3.6", "supply voltage 3.61 V above the limit 3.6 V"},
        {"count", 4, "", "=5", "count 4, not the required 5"},
        {"adc", 9, "", ">=10", "adc 9 below the limit 10"},
        {"answer time", 300, "ms", "<300",
         "answer time 300 ms at the limit 300 ms, which it must stay under"},
        {"t", 3, "C", ">3,<3.6", "t 3 C at the limit 3 C, which it must stay above"},
        {"answer time", 299, "ms", "<300", ""},
    };
    for (const Case& c : cases) {
        const Measurement m = judgedMeasurement(c.name, c.value, c.unit, limitsOf(c.limits));
        EXPECT_EQ(breachText(m), c.text);
        // An empty expected text also marks the case as a pass, so the verdict and the breach text
        // are held to agree: a reason is given exactly when the measurement failed.
        EXPECT_EQ(m.verdict, *c.text == '\0' ? StepVerdict::Pass : StepVerdict::Fail);
    }
}

TEST(MeasurementText, ValueUnitAndLimits) {
    EXPECT_EQ(
        measurementText(judgedMeasurement("supply voltage", 3.312, "V", limitsOf("3.0..3.6"))),
        "supply voltage=3.312 V (3..3.6 V)");
    // The unit stands after the value and again after the limits, inside the brackets.
    EXPECT_EQ(measurementText(judgedMeasurement("answer time", 31.2, "ms", limitsOf("<=300"))),
              "answer time=31.2 ms (<=300 ms)");
    // Without limits the brackets are left out, and without a unit there is no trailing space.
    EXPECT_EQ(measurementText(judgedMeasurement("count", 7, "", {})), "count=7");
    EXPECT_EQ(measurementText(judgedMeasurement("adc", 3072, "", limitsOf(">=0x800"))),
              "adc=3072 (>=2048)");
}

TEST(ParseLimits, RefusesWhatIsNoLimit) {
    struct Case {
        const char* text;
        const char* saying;
    };
    // Two kinds of refusal. Well-formed bounds that no number can meet "leave no value": ">3,<=3"
    // does so, while "3..3" is accepted elsewhere as "=3". The others are malformed, among them
    // nan, inf and 1e999, which is too large for a double, and a mix of the range and comma forms.
    const Case cases[] = {
        {"3.6..3.0", "leave no value"},      {">3,<3", "leave no value"},
        {">3,<=3", "leave no value"},        {"abc", "limits are LOW..HIGH"},
        {"3..x", "limits are LOW..HIGH"},    {"<=", "limits are LOW..HIGH"},
        {"=", "limits are LOW..HIGH"},       {"<=nan", "limits are LOW..HIGH"},
        {"<=inf", "limits are LOW..HIGH"},   {"1e999..2", "limits are LOW..HIGH"},
        {">=3,>=4", "one low bound"},        {"3..3.6,<4", "limits are LOW..HIGH"},
        {"0xZZ..1", "limits are LOW..HIGH"}, {"", "limits are LOW..HIGH"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseLimits(c.text, error).has_value()) << c.text;
        // Only a fragment of the message is looked for, so the wording around it may change
        // without breaking this test.
        EXPECT_NE(error.find(c.saying), std::string::npos) << c.text << ": " << error;
    }
}

TEST(ParseMeasurementNumber, DecimalSignedOrHex) {
    EXPECT_EQ(parseMeasurementNumber("+3.5"), 3.5);
    EXPECT_EQ(parseMeasurementNumber("-.5"), -0.5);
    EXPECT_EQ(parseMeasurementNumber("0x7F"), 127.0);
    EXPECT_EQ(parseMeasurementNumber("-0x10"), -16.0);
    // The whole text has to be a number, so a leading blank, a trailing letter or an exponent
    // without digits refuses it. "inf" is refused too, although measurementNumber writes it, so an
    // infinite value does not read back.
    for (const char* text : {"", "+", "-", ".", "1.2.3", "inf", "nan", "0x", "12a", " 1", "1e"}) {
        EXPECT_FALSE(parseMeasurementNumber(text).has_value()) << text;
    }
}

} // namespace
} // namespace kestrova

namespace kestrova {
namespace {

TEST(MeasurementsText, EveryValueOnOneLineAndEveryBreachInTheReason) {
    // The middle entry has no limits and cannot break any, so it must show among the values but
    // not among the breaches.
    const std::vector<Measurement> list = {
        judgedMeasurement("supply voltage", 3.7, "V", limitsOf("3.0..3.6")),
        judgedMeasurement("count", 7, "", {}),
        judgedMeasurement("answer time", 412, "ms", limitsOf("<=300")),
    };
    EXPECT_EQ(measurementsText(list),
              "supply voltage=3.7 V (3..3.6 V), count=7, answer time=412 ms (<=300 ms)");
    // The second argument caps how many measurements are written out; the rest are only counted,
    // here 3 - 1 = 2.
    EXPECT_EQ(measurementsText(list, 1), "supply voltage=3.7 V (3..3.6 V) and 2 more");
    // Breaches are joined with semicolons, values with commas.
    EXPECT_EQ(breachesText(list), "supply voltage 3.7 V above the limit 3.6 V; answer time 412 ms "
                                  "above the limit 300 ms");
    EXPECT_EQ(measurementsText({}), "");
    EXPECT_EQ(breachesText({list[1]}), "");
}

} // namespace
} // namespace kestrova
