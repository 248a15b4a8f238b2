// Which unit it was: the capture patterns, the directive, and captures and operator checks in
// runs against the simulated PIN-pad's model.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model_rig.h"
#include "runner/asked_value.h"
#include "runner/capture.h"

namespace kestrova {
namespace {

// Checks the capture, prompt and ask directives in two stages. Pattern matching and directive
// parsing are called directly, with a table of inputs and the result or error fragment each must
// give. Whole scripts then go through ModelRig, which plays them against the simulated device and
// leaves one result per step in rig.results. A rig takes all its settings before run(): device
// settings through the constructor, then faults, the operator's answer or the typed values.
TEST(CapturePattern, TakesTheBracedPartLeftmostAndAsLongAsItCanBe) {
    struct Case {
        const char* pattern;
        const char* text;
        // nullopt means no capture at all, an empty string a match whose braces took nothing:
        // "<STX>44{*}" on "<STX>44" gives "".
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
    // The text has no b, so the match must fail, but only after the search is exhausted. Choosing
    // three a's in order out of 3000 can be done in about 4.5 billion ways. No time is measured
    // here: a matcher that tried them all would show as a test that hangs.
    EXPECT_EQ(CapturePart("*a*a*a*{b}*", longText), std::nullopt);
}

TEST(CaptureDirective, ReadsNameSourceAndPatternAndRefusesWhatCannotWork) {
    std::string error;
    // The blank before the name and the two blanks after it are skipped and do not end up in the
    // fields. The false selects the framed dialect, in which response is an allowed source.
    const std::optional<CaptureRule> rule =
        ParseCaptureDirective(" fw  response <STX>44{*}<ETX> ", false, error);
    ASSERT_TRUE(rule) << error;
    EXPECT_EQ(rule->name, "fw");
    EXPECT_EQ(rule->source, CaptureSource::Response);
    EXPECT_EQ(rule->pattern, "<STX>44{*}<ETX>");

    const struct {
        const char* rest;
        // True parses for the line dialect, false for the framed one. Each refuses the other's
        // source: line fails with false, decoded with true.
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
        // The string is shared by all the cases, so a message left from the case before could
        // satisfy the search below.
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

// Three commands make three steps, as directives are not steps of their own. The second command
// has both a capture and an expectation, which must hold together in one step.
constexpr const char* kIdentityScript = ";@capture firmware response <STX>44{*}<ETX>\n"
                                        "44\n"
                                        ";@capture ksn decoded *Key Serial Number={*}\n"
                                        ";@expect response <STX>550*\n"
                                        "55\n"
                                        ";@capture serial decoded *DSN=\"{*}\"\n"
                                        "99\n";

TEST(CaptureRun, TheUnitsIdentityComesFromItsAnswers) {
    // Version and serial number differ from the values the other tests here get from a device with
    // default settings, so a match shows that they came from this device's answers. The key serial
    // number is left at its default.
    PinPadSettings device;
    device.versionText = "KT-PP 07.00.01";
    device.dsn = "KTPP000000099999";
    ModelRig rig(kIdentityScript, {}, device);
    rig.run();
    ASSERT_EQ(rig.results.size(), 3u);
    // In the order of the commands in the script, since the loop below pairs entry k with step k.
    const std::pair<const char*, const char*> want[] = {
        {"firmware", "KT-PP 07.00.01"},
        {"ksn", "FFFF9876543210E0"},
        {"serial", "KTPP000000099999"},
    };
    for (std::size_t k = 0; k < 3; ++k) {
        const StepResult& result = rig.results[k];
        EXPECT_EQ(result.verdict, StepVerdict::Pass) << result.reason;
        // Stops the test before captured[0] is read from an empty list.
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
    // Set before run(), so that it hits the answer to the only command. The text of that answer
    // would fit the pattern; the wrong check byte alone must keep it from being captured.
    badLrc.model.faults().badLrcNext = 1;
    badLrc.run();
    EXPECT_EQ(badLrc.only().verdict, StepVerdict::Fail);
    EXPECT_TRUE(badLrc.only().captured.empty());
}

TEST(CaptureRun, TheLineDialectCapturesFromLines) {
    PinPadSettings udv;
    udv.dialect = Dialect::Udv;
    // The dialect is given twice, in the script for the runner and in the settings for the device,
    // and the two must agree for the device to understand /ver.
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
        // The prompt stands between two commands, so that the steps before and after it can be
        // checked too.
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
        // A check has no command line, so it is placed by the line of its directive. It still
        // counts as a step, which makes the total 3 for two commands.
        EXPECT_EQ(check.line, 2);
        EXPECT_EQ(check.command, "prompt: Does the display show HELLO?");
        EXPECT_EQ(check.total, 3u);
        // The check sends nothing; the commands around it run as usual.
        EXPECT_EQ(rig.model.receivedFrames().size(), 2u);
        // Holds for all three answers: neither a failed check nor a missing operator ends the run.
        EXPECT_EQ(rig.results[2].verdict, StepVerdict::Pass) << rig.results[2].reason;
    }
    const ScriptParse bad = ParseScript(";@prompt\n;@expect nak\n;@prompt Ok?\n44\n", "p.txt");
    ASSERT_EQ(bad.errors.size(), 2u);
    EXPECT_EQ(bad.errors[0].text(), "p.txt:1: prompt needs the question for the operator");
    EXPECT_NE(bad.errors[1].text().find("p.txt:2: expectation with no command"),
              std::string::npos);
}

TEST(AskDirective, ReadsNameQuestionAndPatternAndRefusesWhatCannotWork) {
    const struct {
        const char* rest;
        const char* name;
        const char* question;
        const char* pattern;
    } good[] = {
        {" serial \"Scan the unit's label\" KTPP*", "serial", "Scan the unit's label", "KTPP*"},
        {"Lot Lot?", "Lot", "Lot?", ""},
        {"sn \"Serial?\"", "sn", "Serial?", ""},
        {"sn Serial? KT ??  *", "sn", "Serial?", "KT ??  *"},
    };
    for (const auto& c : good) {
        std::string error;
        const std::optional<AskRule> rule = ParseAskDirective(c.rest, error);
        ASSERT_TRUE(rule) << c.rest << ": " << error;
        EXPECT_EQ(rule->name, c.name);
        EXPECT_EQ(rule->question, c.question);
        EXPECT_EQ(rule->pattern, c.pattern);
    }
    // A closing quote must be followed by a blank, or the end of the question and the start of the
    // pattern would run together as in "Scan it"KT*.
    const struct {
        const char* rest;
        const char* fragment;
    } bad[] = {
        {"", "ask needs a name"},
        {"serial", "ask needs a name, a question"},
        {"se/rial Serial?", "a name is letters"},
        {"serial \"Scan it", "no closing double quote"},
        {"serial \"Scan it\"KT*", "needs a blank after it"},
    };
    for (const auto& c : bad) {
        std::string error;
        EXPECT_FALSE(ParseAskDirective(c.rest, error)) << c.rest;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.rest << ": " << error;
    }
    // The single error also shows what is accepted: a name directive in front of an ask is no
    // mistake, while an expectation there is, even with a command further down.
    const ScriptParse script = ParseScript(";@name label\n;@ask serial \"Scan it\" KT*\n44\n"
                                           ";@expect nak\n;@ask serial Again?\n44\n",
                                           "a.txt");
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0].text(),
              "a.txt:4: expectation with no command after it (a question sends none)");
}

// A label scanned before the unit answers (or after): the value is the unit's, asked again
// until it matches, and the two must agree.
TEST(AskRun, TheOperatorsValueIsTheUnitsAskedAgainUntilItMatchesAndMustAgreeWithTheUnit) {
    constexpr const char* kLabelFirst = ";@ask serial \"Scan the label\" KTPP*\n"
                                        ";@capture serial decoded *DSN=\"{*}\"\n99\n";
    constexpr const char* kUnitFirst = ";@capture serial decoded *DSN=\"{*}\"\n99\n"
                                       ";@ask serial \"Scan the label\" KTPP*\n";
    // In the first case the empty answer and AB12 are not taken, and the third loses its leading
    // blank and trailing carriage return before it is compared: three questions, no failed step.
    const struct {
        const char* script;
        // One entry for each question asked, repeats included, in that order.
        std::vector<std::string> typed;
        std::size_t questions;
        std::size_t failedStep; // 0: none
        const char* reason;
    } cases[] = {
        {kLabelFirst, {"", "AB12", " KTPP000000012345\r"}, 3, 0, ""},
        {kLabelFirst, {"KTPP000000099999"}, 1, 2,
         "label says KTPP000000099999, unit says KTPP000000012345"},
        {kUnitFirst, {"KTPP000000012345"}, 1, 0, ""},
        {kUnitFirst, {"KTPP000000099999"}, 1, 2,
         "label says KTPP000000099999, unit says KTPP000000012345"},
    };
    for (const auto& c : cases) {
        ModelRig rig(c.script);
        rig.typed = c.typed;
        rig.run();
        ASSERT_EQ(rig.results.size(), 2u) << c.script;
        EXPECT_EQ(rig.questions.size(), c.questions);
        UnitIdentity identity;
        for (std::size_t k = 0; k < 2; ++k) {
            const StepResult& step = rig.results[k];
            // failedStep counts from 1 and k from 0. The disagreement can only show once both
            // values are there, so it falls on step 2 in either order.
            const bool failed = c.failedStep == k + 1;
            EXPECT_EQ(step.verdict, failed ? StepVerdict::Fail : StepVerdict::Pass) << step.reason;
            EXPECT_EQ(step.reason, failed ? c.reason : "");
            // Merged in the order of the run, the failed step included, so that the check below
            // covers a label that comes first as well as one that comes last.
            MergeIdentity(identity, step.captured);
        }
        // Label or not, the identity holds what the unit says of itself.
        EXPECT_EQ(identity, (UnitIdentity{{"serial", "KTPP000000012345"}}));
    }
    // Each value not taken is said with the question asked again.
    ModelRig retried(kLabelFirst);
    retried.typed = {"", "AB12", "KTPP000000012345"};
    retried.run();
    EXPECT_EQ(retried.questions,
              (std::vector<std::string>{"Scan the label",
                                        "Scan the label (nothing was given: again)",
                                        "Scan the label (\"AB12\" does not match KTPP*: again)"}));
    EXPECT_EQ(retried.results[0].captured[0].value, "KTPP000000012345");
    EXPECT_EQ(retried.results[0].command, "ask serial: Scan the label");

    // Nobody to answer: an error, and no value is made up.
    ModelRig nobody(kLabelFirst);
    nobody.run();
    ASSERT_FALSE(nobody.results.empty());
    EXPECT_EQ(nobody.results[0].verdict, StepVerdict::Error);
    EXPECT_EQ(nobody.results[0].reason, "no operator to answer");
    EXPECT_TRUE(nobody.results[0].captured.empty());
}

} // namespace
} // namespace kestrova
