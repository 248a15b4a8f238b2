// Why a unit did not pass, in brief for a tile and whole for its tool tip; the operator's
// words first; a label the unit contradicts with both values whole.

#include <gtest/gtest.h>

#include "station/unit_reason.h"

namespace kestrova {
namespace {

StepResult failed(const char* name, const char* command, const char* reason,
                  const char* expected, const char* got) {
    StepResult step;
    step.fileName = "unit.txt";
    step.line = 4;
    step.name = name;
    step.command = command;
    step.verdict = StepVerdict::Fail;
    step.reason = reason;
    step.expected = expected;
    step.gotShown = got;
    return step;
}

StepResult erred(const char* command, const char* reason) {
    StepResult step = failed("", command, reason, "", "");
    step.verdict = StepVerdict::Error;
    return step;
}

TEST(UnitReason, TheFirstFailedStepByNameWithExpectedAndGotInBrief) {
    const struct {
        UnitVerdict verdict;
        std::vector<StepResult> failures;
        const char* error;
        const char* brief;
    } cases[] = {
        {UnitVerdict::Pass, {}, "", ""},
        {UnitVerdict::Fail,
         {failed("", "44", "the device refused the command", "ACK", "NAK"),
          failed("", "72", "no response within 3000 ms", "<STX>72*", "nothing")},
         "", "44: expected ACK, got NAK"},
        {UnitVerdict::Fail, {failed("key check", "55", "wrong key", "<STX>55*", "<STX>55v")}, "",
         "key check: expected <STX>55*, got <STX>55v"},
        // Nothing expected or got to show: the reason.
        {UnitVerdict::Fail, {failed("", "99", "label says KT1, unit says KT2", "", "")}, "",
         "99: label says KT1, unit says KT2"},
        {UnitVerdict::Fail,
         {failed("", "44", "r", "<STX>44KT-PP 01.02.03 and a long tail of text",
                 "<STX>44KT-PP 09.09.09")},
         "", "44: expected <STX>44KT-PP 01.02.03 and a long tail of text, got <STX>44KT-PP 09.09.09"},
        {UnitVerdict::Error, {}, "Port COM41 lost (device hung up)",
         "Port COM41 lost (device hung up)"},
        // An error outranks an earlier failure: the error step, or what ended the unit
        // between steps.
        {UnitVerdict::Error,
         {failed("", "44", "the device refused the command", "ACK", "NAK"),
          erred("72", "stopped by SIGTERM")},
         "stopped by SIGTERM", "72: stopped by SIGTERM"},
        {UnitVerdict::Error, {failed("", "44", "the device refused the command", "ACK", "NAK")},
         "Port COM41 lost (device hung up)", "Port COM41 lost (device hung up)"},
    };
    for (const auto& c : cases) {
        UnitEnd end;
        end.verdict = c.verdict;
        end.summary.failures = c.failures;
        end.error = c.error;
        const UnitReason reason = UnitReasonOf(end);
        // Whole: the tile fits it to its width, not a count of characters.
        EXPECT_EQ(reason.brief, c.brief);
        EXPECT_TRUE(reason.advice.empty());
        if (c.verdict == UnitVerdict::Fail) {
            EXPECT_EQ(reason.whole, RunStepLine(c.failures.front()));
        } else if (c.verdict == UnitVerdict::Error) {
            EXPECT_NE(reason.whole.find(c.error), std::string::npos) << reason.whole;
        }
    }
}

TEST(UnitReason, TheOperatorsWordsComeFirstAndAMismatchKeepsBothValues) {
    StepResult cancel = failed("keypad cancel", "72", "no response within 3000 ms", "<STX>720*",
                               "<STX>721<ETX>");
    cancel.advice = "Cancel key does not answer: change the keypad";
    StepResult label =
        failed("serial number", "99",
               "label says KTPP000000000999, unit says KTPP000000000123", "", "");
    const struct {
        StepResult step;
        const char* advice;
        const char* label;
        const char* unit;
    } cases[] = {
        {cancel, "Cancel key does not answer: change the keypad", "", ""},
        {label, "", "KTPP000000000999", "KTPP000000000123"},
        {failed("", "44", "the device refused the command", "ACK", "NAK"), "", "", ""},
    };
    for (const auto& c : cases) {
        UnitEnd end;
        end.verdict = UnitVerdict::Fail;
        end.summary.failures = {c.step};
        const UnitReason reason = UnitReasonOf(end);
        EXPECT_EQ(reason.advice, c.advice);
        EXPECT_EQ(reason.label, c.label);
        EXPECT_EQ(reason.unit, c.unit);
        // The tool tip holds the operator's words and the whole technical line.
        EXPECT_EQ(reason.whole.find(c.advice), 0u) << reason.whole;
        EXPECT_NE(reason.whole.find(RunStepLine(c.step)), std::string::npos) << reason.whole;
    }
}

// The history keeps the operator's words before the reason, in the one reason text.
TEST(UnitReason, TheStoredReasonPutsTheAdviceFirst) {
    StepResult step = failed("keypad cancel", "72", "no response within 3000 ms", "", "");
    EXPECT_EQ(ReasonWithAdvice(step), "no response within 3000 ms");
    step.advice = "Tecla cancelar n\xC3\xA3o responde";
    EXPECT_EQ(ReasonWithAdvice(step),
              "Tecla cancelar n\xC3\xA3o responde -- no response within 3000 ms");
    step.reason.clear();
    EXPECT_EQ(ReasonWithAdvice(step), "Tecla cancelar n\xC3\xA3o responde");
}

} // namespace
} // namespace kestrova
