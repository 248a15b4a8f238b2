// Measurements: the number patterns, the directive and its errors, and steps that measure,
// run against the simulated PIN-pad's model in virtual time.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "model_rig.h"
#include "runner/capture.h"
#include "runner/measure_rule.h"
#include "sim/pinpad_readings.h"
#include "verdict/measurement_text.h"

namespace kestrova {
namespace {

// numberPart returns the text the placeholder covers, not a value, so the sign of "+24.6", the
// zeros of "0042" and the letter case of "0C1f" must survive. The pattern has to fit the whole
// text: without a star at an end, that end is anchored.
TEST(NumberPattern, ReadsTheWholeNumberWhereThePlaceholderStands) {
    struct Case {
        const char* pattern;
        const char* text;
        std::optional<std::string> number;
    };
    // The placeholder takes the earliest place where a whole number lets the rest of the pattern
    // fit. In "v1.2.3" the text after "v" is "1.2.3", which is no number, so the star grows to
    // "v1." and the result is "2.3", not "3". In "12." the dot is left for the pattern's own dot,
    // while "1.;" gives nothing because a number cannot end in a dot.
    const Case cases[] = {
        {"<STX>R10V={#};*", "<STX>R10V=3.304;T=+24.6;A=0C12<ETX>", "3.304"},
        {"*T={#};*", "<STX>R10V=3.304;T=+24.6;A=0C12<ETX>", "+24.6"},
        {"*T={#};*", "<STX>R10V=3.304;T=-0.4;A=0C12<ETX>", "-0.4"},
        {"*A={#x}<ETX>", "<STX>R10V=3.304;T=+24.6;A=0C1f<ETX>", "0C1f"},
        {"*Counter={#}", "Transaction Counter=0042", "0042"},
        // Never a part of a number when the whole fits.
        {"*={#}*", "x=12.75 mV", "12.75"},
        {"{#}.", "12.", "12"},
        {"*{#}", "v1.2.3", "2.3"},
        {"t {#} ms", "t .5 ms", ".5"},
        {"\\{{#}\\}", "{7}", "7"},
        // No number where the pattern wants one.
        {"<STX>44{#}<ETX>", "<STX>44KT-PP 01.02.03<ETX>", std::nullopt},
        {"*V={#};*", "<STX>R10V=;T=+24.6<ETX>", std::nullopt},
        {"*V={#};*", "<STX>R10V=-;T=+24.6<ETX>", std::nullopt},
        {"*V={#};*", "<STX>R10V=1.;T=+24.6<ETX>", std::nullopt},
        {"*A={#x}<ETX>", "<STX>R10A=0G12<ETX>", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numberPart(c.pattern, c.text), c.number) << c.pattern << " on " << c.text;
    }
    // There is no x in this text, so no match exists, yet the stars and the number can share out
    // 3000 equal digits in a huge number of ways. A matcher that tried them all would stall here
    // instead of returning nullopt.
    const std::string longText(3000, '1');
    EXPECT_EQ(numberPart("*1*1*{#}x", longText), std::nullopt);
}

// Parses the part of a directive after its keyword. EXPECT_TRUE records a failure but does not
// stop the test, and the empty optional is still returned, so callers that read several fields
// assert it first. Pass udv as true for a rule with the line source, which the framed dialect
// refuses.
std::optional<MeasureRule> parsed(const char* rest, bool udv = false) {
    std::string error;
    std::optional<MeasureRule> rule = parseMeasureDirective(rest, udv, error);
    EXPECT_TRUE(rule.has_value()) << rest << ": " << error;
    return rule;
}

TEST(MeasureDirective, ReadsNameSourcePatternLimitsAndUnit) {
    // The blanks at both ends of the text must be skipped, and the quotes around the name must not
    // become part of it.
    const std::optional<MeasureRule> voltage =
        parsed(" \"supply voltage\" response <STX>R10V={#};* 3.0..3.6 V ");
    ASSERT_TRUE(voltage);
    EXPECT_EQ(voltage->name, "supply voltage");
    EXPECT_EQ(voltage->source, MeasureSource::Response);
    EXPECT_EQ(voltage->pattern, "<STX>R10V={#};*");
    // Limits are kept as numbers and written in their shortest form, so "3.0" comes back as "3".
    EXPECT_EQ(limitsText(voltage->limits), "3..3.6");
    EXPECT_EQ(voltage->unit, "V");

    const std::optional<MeasureRule> counter =
        parsed("counter decoded \"Transaction Counter={#}\" <=9999");
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->pattern, "Transaction Counter={#}");
    EXPECT_EQ(limitsText(counter->limits), "<=9999");
    EXPECT_EQ(counter->unit, "");

    // A single word after the pattern that does not read as limits is the unit. With a second word
    // behind it the first has to be limits, which is why "V 3..4" is an error in the next test.
    const std::optional<MeasureRule> unitOnly = parsed("adc response *A={#x}<ETX> counts");
    ASSERT_TRUE(unitOnly);
    EXPECT_FALSE(unitOnly->limits.any());
    EXPECT_EQ(unitOnly->unit, "counts");

    const std::optional<MeasureRule> time = parsed("\"answer time\" time <=300");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->source, MeasureSource::Time);
    EXPECT_EQ(time->unit, "ms");
    // Time is measured in ms whether or not the unit is written; any other unit is refused.
    EXPECT_EQ(parsed("t time")->unit, "ms");
    EXPECT_EQ(parsed("t time >=1 ms")->unit, "ms");

    // A quote inside a pattern word stays part of it.
    EXPECT_EQ(parsed("n decoded *DSN=\"KTPP{#}\"")->pattern, "*DSN=\"KTPP{#}\"");
    EXPECT_EQ(parsed("port line port_name:*COM{#} =7", true)->source, MeasureSource::Line);
}

// Compares complete error texts, since the file, the line and the wording are what a script's
// author sees. Changing a message in the parser means changing it here too.
TEST(MeasureDirective, ScriptErrorsNameTheLine) {
    struct Case {
        const char* directive;
        const char* error;
    };
    // Several cases pin down which complaint is made when more than one could be. A pattern with
    // no placeholder and one with two share a message, while "{*}" is reported as a bad brace
    // rather than as a missing placeholder.
    const Case cases[] = {
        {";@measure v response <STX>R10V={#};* 3.6..3.0 V",
         "s.txt:1: measure \"v\": limits \"3.6..3.0\" leave no value: the low limit 3.6 is not "
         "below the high limit 3"},
        {";@measure v response <STX>R10V={#};* 3.0..x V",
         "s.txt:1: measure \"v\": limits are LOW..HIGH, <=HIGH, <HIGH, >=LOW, >LOW, =VALUE or "
         "LOW,HIGH bounds (>=3,<3.6), not \"3.0..x\""},
        {";@measure v response <STX>R10V={#};* <=abc",
         "s.txt:1: measure \"v\": limits are LOW..HIGH, <=HIGH, <HIGH, >=LOW, >LOW, =VALUE or "
         "LOW,HIGH bounds (>=3,<3.6), not \"<=abc\""},
        {";@measure v response <STX>R10V=*",
         "s.txt:1: measure \"v\": the pattern needs one place for the number: {#} (decimal) or "
         "{#x} (hexadecimal)"},
        {";@measure v response *{#}*{#x}",
         "s.txt:1: measure \"v\": the pattern needs one place for the number: {#} (decimal) or "
         "{#x} (hexadecimal)"},
        {";@measure v response *{*}",
         "s.txt:1: measure \"v\": a brace in a measuring pattern is \\{ or begins {#} or {#x}"},
        {";@measure v reply *{#}",
         "s.txt:1: measure \"v\" from what? \"reply\" is none of response, decoded, line, time"},
        {";@measure v line *{#}",
         "s.txt:1: the framed dialect measures in frames: use measure NAME response or decoded"},
        {";@measure \"supply voltage response *{#}",
         "s.txt:1: measure's name has no closing double quote"},
        {";@measure t time 1..2 V", "s.txt:1: measure \"t\": time is in ms, not \"V\""},
        {";@measure v response *V={#} V 3..4",
         "s.txt:1: measure \"v\": limits are LOW..HIGH, <=HIGH, <HIGH, >=LOW, >LOW, =VALUE or "
         "LOW,HIGH bounds (>=3,<3.6), not \"V\""},
        {";@measure v response *V={#};* 3..4 V more",
         "s.txt:1: measure \"v\" takes limits and a unit after its pattern, nothing more (a "
         "pattern with blanks goes in double quotes)"},
        {";@measure", "s.txt:1: measure needs a name (in double quotes when it has blanks), then "
                      "response, decoded or line and a pattern, or time; then limits and a unit "
                      "if any; a name is printable text of up to 64 bytes"},
    };
    for (const Case& c : cases) {
        // The directive is followed by a command so that it does not also count as dangling.
        // Exactly one error then shows that a refused directive causes no follow-up error.
        const ScriptParse parse = ParseScript(std::string(c.directive) + "\nR1\n", "s.txt");
        ASSERT_EQ(parse.errors.size(), 1u) << c.directive;
        EXPECT_EQ(parse.errors[0].text(), c.error);
    }
    // The name alone makes a duplicate: the two rules differ in their limits and are still
    // refused, and the error points at the second one.
    const ScriptParse twice =
        ParseScript("44\n;@measure t time\n;@measure t time <=5\n44\n", "s.txt");
    ASSERT_EQ(twice.errors.size(), 1u);
    EXPECT_EQ(twice.errors[0].text(), "s.txt:3: measure \"t\" is measured twice for one command");
    const ScriptParse refused = ParseScript(";@measure t time <=5\n;@expect nak\n44\n", "s.txt");
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].text(), "s.txt:3: a command expected to be refused or unanswered "
                                        "cannot expect a response");
    const ScriptParse dangling = ParseScript("44\n;@measure t time <=5\n", "s.txt");
    ASSERT_EQ(dangling.errors.size(), 1u);
    EXPECT_EQ(dangling.errors[0].text(), "s.txt:2: expectation with no command after it");
}

// The first readings the simulated PIN-pad answers for `seed`, in thousandths of a volt and
// as the converter's count: what a step must measure.
struct FirstReadings {
    long millivolts = 0;
    long count = 0;
};

// Draws one reading from a fresh generator with the same seed the device under test gets, so the
// result equals what that device sends for its first R1. A test that sent R1 twice could not use
// it for the second answer.
FirstReadings firstReadings(std::uint64_t seed) {
    PinPadReadings readings;
    readings.seed = seed;
    const std::string text = nextReadings(readings);
    double volts = 0.0;
    // The temperature is scanned only to get past its field to the count, which is hexadecimal.
    float celsius = 0.0f;
    unsigned count = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "V=%lf;T=%f;A=%X", &volts, &celsius, &count), 3) << text;
    // Rounding matters: a decimal such as 3.304 times 1000 may land just below the whole number,
    // and a plain cast would then lose a millivolt.
    return {std::lround(volts * 1000.0), static_cast<long>(count)};
}

// Writes three decimals, so a step of one millivolt changes the text: 3304 gives "3.304" and 3305
// gives "3.305".
std::string volts(long millivolts) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(millivolts) / 1000.0);
    return text;
}

TEST(MeasureRun, AValueIsJudgedAgainstEachLimitEvenWhenBrokenByALittle) {
    constexpr std::uint64_t kSeed = 7;
    const FirstReadings first = firstReadings(kSeed);
    const long mv = first.millivolts;
    const std::string v = volts(mv);
    const std::string above = volts(mv + 1);
    const std::string below = volts(mv - 1);
    // As every face writes a number: the shortest text that reads back ("3.31", not "3.310").
    const auto said = [](const std::string& text) { return measurementNumber(std::stod(text)); };
    struct Case {
        std::string limits;
        std::string reason; // empty: a pass
    };
    // For a reading of 3.304 the neighbours are 3.303 and 3.305. Ranges, <= and >= include their
    // ends, so even 3.304..3.304 passes, while < fails on equality with its own wording. The two
    // cases with fixed ends need the seed's reading to lie at least a millivolt inside 3.0 to 3.6;
    // otherwise the range would leave no value and the script would not parse.
    const Case cases[] = {
        {below + ".." + above, ""},
        {v + ".." + v, ""},
        {"<=" + v, ""},
        {">=" + v, ""},
        {"=" + v, ""},
        {">" + below + ",<" + above, ""},
        {above + "..3.6", "supply voltage " + said(v) + " V below the limit " + said(above) + " V"},
        {"3.0.." + below, "supply voltage " + said(v) + " V above the limit " + said(below) + " V"},
        {"<=" + below, "supply voltage " + said(v) + " V above the limit " + said(below) + " V"},
        {">=" + above, "supply voltage " + said(v) + " V below the limit " + said(above) + " V"},
        {"<" + v, "supply voltage " + said(v) + " V at the limit " + said(v) +
                      " V, which it must stay under"},
        {"=" + above, "supply voltage " + said(v) + " V, not the required " + said(above) + " V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limits);
        // Each case gets a new device with the same seed, so its R1 is answered with the first
        // reading again.
        PinPadSettings device;
        device.readings.seed = kSeed;
        // The expectation accepts any R10 answer, which leaves the limits as the only thing that
        // can fail the step.
        ModelRig rig(";@measure \"supply voltage\" response <STX>R10V={#};* " + c.limits +
                         " V\n;@expect response <STX>R10*\nR1\n",
                     {}, device);
        rig.run();
        const StepResult& result = rig.only();
        EXPECT_EQ(result.verdict, c.reason.empty() ? StepVerdict::Pass : StepVerdict::Fail);
        EXPECT_EQ(result.reason, c.reason);
        // Kept whatever its verdict, with the value as the device wrote it.
        ASSERT_EQ(result.measurements.size(), 1u);
        // Both sides go through the shortest text form, so the comparison does not depend on the
        // last bits of a double.
        EXPECT_EQ(measurementNumber(result.measurements[0].value), measurementNumber(std::stod(v)));
        EXPECT_EQ(result.measurements[0].verdict, result.verdict);
        EXPECT_EQ(result.measurements[0].unit, "V");
    }
}

TEST(MeasureRun, AHexadecimalFieldADecodedNumberAndALineAreRead) {
    constexpr std::uint64_t kSeed = 11;
    const FirstReadings first = firstReadings(kSeed);
    PinPadSettings device;
    device.readings.seed = kSeed;
    // Both 53 steps must read 42, so this also relies on the command leaving the counter
    // unchanged.
    device.transactionCounter = 42;
    // Limits may be written in hexadecimal as well: 0xB00..0xD00 is 2816 to 3328, and the count
    // drawn from this seed has to fall inside it.
    ModelRig rig(";@measure adc response <STX>R10*;A={#x}<ETX> 0xB00..0xD00\nR1\n"
                 ";@measure counter decoded \"Transaction Counter={#}\" =42\n53\n"
                 ";@measure counter decoded \"Transaction Counter={#}\" <42\n53\n",
                 {}, device);
    rig.run();
    ASSERT_EQ(rig.results.size(), 3u);
    ASSERT_EQ(rig.results[0].measurements.size(), 1u);
    EXPECT_EQ(rig.results[0].measurements[0].value, static_cast<double>(first.count));
    EXPECT_EQ(rig.results[0].verdict, StepVerdict::Pass) << rig.results[0].reason;
    EXPECT_EQ(rig.results[1].verdict, StepVerdict::Pass) << rig.results[1].reason;
    EXPECT_EQ(rig.results[1].measurements[0].value, 42.0); // "0042"
    EXPECT_EQ(rig.results[2].reason, "counter 42 at the limit 42, which it must stay under");

    // The line source exists only in the udv dialect, so this part needs its own device and
    // script. The pattern ends with the placeholder, so "COM12" gives 12 and not 1.
    PinPadSettings udv;
    udv.dialect = Dialect::Udv;
    udv.udvPortNumber = 12;
    ModelRig line(";@dialect udv\n;@measure port line port_name:*COM{#} >=10\n/get port_name\n", {},
                  udv);
    line.run();
    EXPECT_EQ(line.only().verdict, StepVerdict::Pass) << line.only().reason;
    ASSERT_EQ(line.only().measurements.size(), 1u);
    EXPECT_EQ(line.only().measurements[0].value, 12.0);
}

TEST(MeasureRun, NoNumberWhereThePatternWantsOneIsAnAnswerThatDiffers) {
    // With an expectation the step ends on its frame; without, it waits until its timeout.
    ModelRig expected(";@measure v response <STX>44{#}*\n;@expect response <STX>44*\n44\n");
    // The answer has "KT-PP" where the placeholder stands. The expectation itself matches, so the
    // failure comes from the measurement alone, and its pattern is what the result shows as
    // expected.
    expected.run();
    EXPECT_EQ(expected.only().verdict, StepVerdict::Fail);
    EXPECT_EQ(expected.only().reason, "the response differs");
    EXPECT_EQ(expected.only().expected, "<STX>44{#}*");
    EXPECT_NE(expected.only().gotShown.find("<STX>44KT-PP 01.02.03<ETX> (LRC ok)"),
              std::string::npos)
        << expected.only().gotShown;
    // A pattern that finds no number leaves no entry at all, so code reading measurements must not
    // assume one for each rule.
    EXPECT_TRUE(expected.only().measurements.empty());

    ModelRig waited(";@timeout 500\n;@measure v response <STX>44{#}*\n44\n");
    waited.run();
    EXPECT_EQ(waited.only().reason, "the response differs");

    // Without a key serial number the decoded text has no hexadecimal digits for the pattern to
    // find. The reason and the expected text then say "decoded", so the reader knows which form of
    // the answer was compared.
    PinPadSettings noKsn;
    noKsn.ksn.clear();
    ModelRig decoded(";@measure ksn decoded \"*Key Serial Number={#x}\"\n;@expect response "
                     "<STX>55*\n55\n",
                     {}, noKsn);
    decoded.run();
    EXPECT_EQ(decoded.only().reason, "the decoded response differs");
    EXPECT_EQ(decoded.only().expected, "decoded \"*Key Serial Number={#x}\"");
    EXPECT_EQ(decoded.only().gotShown.rfind("decoded \"", 0), 0u) << decoded.only().gotShown;

    // A number with no limits is recorded only; the step passes on its answer.
    ModelRig recorded(";@measure counter response <STX>53{#}<ETX>\n53\n");
    // This step has no expectation either: the measuring pattern alone decides that the answer is
    // the right one.
    recorded.run();
    EXPECT_EQ(recorded.only().verdict, StepVerdict::Pass);
    ASSERT_EQ(recorded.only().measurements.size(), 1u);
    EXPECT_FALSE(recorded.only().measurements[0].limits.any());
}

TEST(MeasureRun, TheExchangesTimeRunsFromTheSendToTheAnswerComplete) {
    struct Case {
        double responseSeconds;
        const char* limits;
        const char* reason;
    };
    // The limit equal to the delay, 412 against 412, must pass, so a time even slightly too long
    // from floating-point error would break that case.
    const Case cases[] = {
        {0.030, "<=300", ""},
        {0.412, "<=300", "answer time 412 ms above the limit 300 ms"},
        {0.412, "<=412", ""},
        {0.200, ">=250", "answer time 200 ms below the limit 250 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limits);
        PinPadSettings slow;
        slow.responseDelay = c.responseSeconds;
        ModelRig rig(std::string(";@measure \"answer time\" time ") + c.limits +
                         "\n;@expect response <STX>44*\n44\n",
                     {}, slow);
        rig.run();
        EXPECT_EQ(rig.only().reason, c.reason);
        ASSERT_EQ(rig.only().measurements.size(), 1u);
        // Virtual time starts at 1000 seconds, where the difference of two doubles can be off by
        // more than EXPECT_DOUBLE_EQ allows, so the recorded value has to be free of that noise.
        EXPECT_DOUBLE_EQ(rig.only().measurements[0].value, c.responseSeconds * 1000.0);
        EXPECT_EQ(rig.only().measurements[0].unit, "ms");
    }
    // Without a response expected, the answer is complete at the last thing that came, not at
    // the end of the quiet time after it.
    PinPadSettings device;
    // The answer comes after 120 ms and the step ends at 320 ms or later, once the line has been
    // quiet. The limit of 150 lies between the two, so the step passes only if the quiet time is
    // left out.
    device.responseDelay = 0.120;
    ModelRig quiet(";@measure \"answer time\" time <=150\n44\n", {}, device);
    quiet.run();
    EXPECT_EQ(quiet.only().verdict, StepVerdict::Pass) << quiet.only().reason;
    EXPECT_DOUBLE_EQ(quiet.only().measurements[0].value, 120.0);
    EXPECT_GE(quiet.only().elapsedMs, 320.0);
}

TEST(MeasureRun, TheStepLineShowsEachValueWithItsUnitAndLimitsAndTheBreach) {
    PinPadSettings slow;
    slow.responseDelay = 0.412;
    // Two rules stand before one command and both apply to it. Only the time breaks its limit, yet
    // the counter's value must still be shown.
    ModelRig rig(";@measure \"answer time\" time <=300\n;@measure counter response "
                 "<STX>53{#}<ETX>\n53\n44\n",
                 {}, slow);
    rig.run();
    ASSERT_EQ(rig.results.size(), 2u);
    EXPECT_EQ(RunStepLine(rig.results[0]).substr(0, 9), "[1/2] FAI");
    const std::string line = RunStepLine(rig.results[0]);
    // The counter has neither unit nor limits, so it appears as a bare "counter=0" with no
    // parentheses. The line number is 3 because the step is named by its command, not by the
    // directives above it.
    EXPECT_NE(line.find("rig.txt:3  53  answer time=412 ms (<=300 ms), counter=0  -- answer time "
                        "412 ms above the limit 300 ms; got ACK, <STX>530000<ETX> (LRC ok)"),
              std::string::npos)
        << line;
    // The other line format is built separately but must show the measurements in the same way.
    EXPECT_NE(
        StepResultLine(rig.results[0]).find("  53  answer time=412 ms (<=300 ms), counter=0  -- "),
        std::string::npos);
    // A step with no measurement reads as it always has.
    EXPECT_EQ(RunStepLine(rig.results[1]).find("  44", 0) + 4, RunStepLine(rig.results[1]).size());
}

} // namespace
} // namespace kestrova
