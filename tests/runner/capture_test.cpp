// Which unit it was: the capture patterns, the directive, and captures and operator checks in
// runs against the simulated PIN-pad's model.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model_rig.h"
#include "runner/capture.h"

namespace kestrova {
namespace {

TEST(CapturePattern, TakesTheBracedPartLeftmostAndAsLongAsItCanBe) {
    struct Case {
        const char* pattern;
        const char* text;
        std::optional<std::string> part;
    };
    const Case cases[] = {
        {"<STX>44{*}<ETX>", "<STX>44KT-PP 01.02.03<ETX>", "KT-PP 01.02.03"},
        {"*DSN=\"{*}\"", "'0'=no errors, DSN=\"KTPP000000012345\"", "KTPP000000012345"},
        {"*Number={????}*", "'0'=no errors, Key Serial Number=FFFF9876", "FFFF"},
        // Runs before the braces give way, so the braced part starts at the first chance.
        {"*={*}", "a=b=c", "b=c"},
        // Inside, as long as the rest still matches.
        {"{*} *", "a b c", "a b"},
        {"\\{{*}\\}", "{x}", "x"},
        {"<STX>44{*}", "<STX>44", ""},
        {"<STX>55{*}<ETX>", "<STX>44KT-PP<ETX>", std::nullopt},
        {"{?}", "ab", std::nullopt},
        {"no braces", "no braces", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CapturePart(c.pattern, c.text), c.part) << c.pattern << " on " << c.text;
    }
    // Many runs over a long text stay quick: each state is tried once.
    const std::string longText(3000, 'a');
    EXPECT_EQ(CapturePart("*a*a*a*{b}*", longText), std::nullopt);
}

TEST(CaptureDirective, ReadsNameSourceAndPatternAndRefusesWhatCannotWork) {
    std::string error;
    const std::optional<CaptureRule> rule =
        ParseCaptureDirective(" fw  response <STX>44{*}<ETX> ", false, error);
    ASSERT_TRUE(rule) << error;
    EXPECT_EQ(rule->name, "fw");
    EXPECT_EQ(rule->source, CaptureSource::Response);
    EXPECT_EQ(rule->pattern, "<STX>44{*}<ETX>");

    const struct {
        const char* rest;
        bool udv;
        const char* fragment;
    } bad[] = {
        {"", false, "capture needs a name"},
        {"fw? response {*}", false, "capture needs a name"},
        {"fw reply {*}", false, "is none of response, decoded, line"},
        {"fw response <STX>44*", false, "one {...}"},
        {"fw response {*}{*}", false, "one {...}"},
        {"fw response }*{", false, "one {...}"},
        {"fw line {*}", false, "the framed dialect captures from frames"},
        {"fw decoded {*}", true, "the line dialect captures from lines"},
    };
    for (const auto& c : bad) {
        error.clear();
        EXPECT_FALSE(ParseCaptureDirective(c.rest, c.udv, error)) << c.rest;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.rest << ": " << error;
    }

    const ScriptParse refused = ParseScript(";@capture fw response {*}\n;@expect nak\n44\n"
                                            ";@capture sn decoded {*}\n",
                                            "s.txt");
    ASSERT_EQ(refused.errors.size(), 2u);
    EXPECT_EQ(refused.errors[0].text(), "s.txt:3: a command expected to be refused or "
                                        "unanswered cannot expect a response");
    EXPECT_EQ(refused.errors[1].text(), "s.txt:4: expectation with no command after it");
}

constexpr const char* kIdentityScript = ";@capture firmware response <STX>44{*}<ETX>\n"
                                        "44\n"
                                        ";@capture ksn decoded *Key Serial Number={*}\n"
                                        ";@expect response <STX>550*\n"
                                        "55\n"
                                        ";@capture serial decoded *DSN=\"{*}\"\n"
                                        "99\n";

TEST(CaptureRun, TheUnitsIdentityComesFromItsAnswers) {
    PinPadSettings device;
    device.versionText = "KT-PP 07.00.01";
    device.dsn = "KTPP000000099999";
    ModelRig rig(kIdentityScript, {}, device);
    rig.run();
    ASSERT_EQ(rig.results.size(), 3u);
    const std::pair<const char*, const char*> want[] = {
        {"firmware", "KT-PP 07.00.01"},
        {"ksn", "FFFF9876543210E0"},
        {"serial", "KTPP000000099999"},
    };
    for (std::size_t k = 0; k < 3; ++k) {
        const StepResult& result = rig.results[k];
        EXPECT_EQ(result.verdict, StepVerdict::Pass) << result.reason;
        ASSERT_EQ(result.captured.size(), 1u) << k;
        EXPECT_EQ(result.captured[0].name, want[k].first);
        EXPECT_EQ(result.captured[0].value, want[k].second);
    }
}

TEST(CaptureRun, NothingToCaptureFailsTheStepAndABadFrameCapturesNothing) {
    PinPadSettings noKsn;
    noKsn.ksn.clear(); // answers "55v": no key serial number loaded
    ModelRig missing(";@capture ksn decoded *Key Serial Number={*}\n55\n", {}, noKsn);
    missing.run();
    EXPECT_EQ(missing.only().verdict, StepVerdict::Fail);
    // It waits for what it is to capture until its timeout, not just for quiet.
    EXPECT_EQ(missing.only().reason, "nothing to capture as ksn within 3000 ms");
    EXPECT_EQ(missing.only().expected, "*Key Serial Number={*}");
    EXPECT_NE(missing.only().got.find("<STX>55v"), std::string::npos) << missing.only().got;
    EXPECT_TRUE(missing.only().captured.empty());

    // With expectations the step ends with its last expected frame: what it has not captured
    // by then is missing.
    ModelRig early(";@capture ksn decoded *Number={*}\n;@expect response <STX>44*\n44\n");
    early.run();
    EXPECT_EQ(early.only().reason, "nothing to capture as ksn");

    ModelRig badLrc(";@capture firmware response <STX>44{*}<ETX>\n44\n");
    badLrc.model.faults().badLrcNext = 1;
    badLrc.run();
    EXPECT_EQ(badLrc.only().verdict, StepVerdict::Fail);
    EXPECT_TRUE(badLrc.only().captured.empty());
}

TEST(CaptureRun, TheLineDialectCapturesFromLines) {
    PinPadSettings udv;
    udv.dialect = Dialect::Udv;
    ModelRig rig(";@dialect udv\n;@capture firmware line Kestrova PIN-pad {*}\n/ver\n", {}, udv);
    rig.run();
    ASSERT_EQ(rig.only().captured.size(), 1u);
    EXPECT_EQ(rig.only().captured[0].value, "KT-PP 01.02.03");
}

TEST(OperatorCheck, TheAnswerIsTheVerdictAndNobodyToAskIsNeverAPass) {
    const struct {
        OperatorAnswer answer;
        StepVerdict verdict;
        const char* reason;
        bool error; // not the unit's answer
    } cases[] = {
        {OperatorAnswer::Pass, StepVerdict::Pass, "", false},
        {OperatorAnswer::Fail, StepVerdict::Fail, "the operator answered fail", false},
        {OperatorAnswer::NoOperator, StepVerdict::Error, "no operator to answer", true},
    };
    for (const auto& c : cases) {
        ModelRig rig("44\n;@prompt Does the display show HELLO?\n72\n");
        rig.operatorAnswer = c.answer;
        rig.run();
        ASSERT_EQ(rig.results.size(), 3u);
        EXPECT_EQ(rig.questions, std::vector<std::string>{"Does the display show HELLO?"});
        const StepResult& check = rig.results[1];
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.reason, c.reason);
        // The step line says it as the unit line, the report and the store do.
        EXPECT_EQ(RunStepLine(check).find("] ERROR ") != std::string::npos, c.error)
            << RunStepLine(check);
        EXPECT_EQ(check.line, 2);
        EXPECT_EQ(check.command, "prompt: Does the display show HELLO?");
        EXPECT_EQ(check.total, 3u);
        // The check sends nothing; the commands around it run as usual.
        EXPECT_EQ(rig.model.receivedFrames().size(), 2u);
        EXPECT_EQ(rig.results[2].verdict, StepVerdict::Pass) << rig.results[2].reason;
    }
    const ScriptParse bad = ParseScript(";@prompt\n;@expect nak\n;@prompt Ok?\n44\n", "p.txt");
    ASSERT_EQ(bad.errors.size(), 2u);
    EXPECT_EQ(bad.errors[0].text(), "p.txt:1: prompt needs the question for the operator");
    EXPECT_NE(bad.errors[1].text().find("p.txt:2: expectation with no command"),
              std::string::npos);
}

} // namespace
} // namespace kestrova
