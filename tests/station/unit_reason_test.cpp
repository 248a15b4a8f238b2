// Why a unit did not pass, in brief for a tile and whole for its tool tip.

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
         "", "44: expected <STX>44KT-PP 01.02.03 and a long tail of tex..."},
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
        EXPECT_EQ(reason.brief, c.brief);
        EXPECT_LE(reason.brief.size(), kBriefReasonChars);
        if (c.verdict == UnitVerdict::Fail) {
            EXPECT_EQ(reason.whole, RunStepLine(c.failures.front()));
        } else if (c.verdict == UnitVerdict::Error) {
            EXPECT_NE(reason.whole.find(c.error), std::string::npos) << reason.whole;
        }
    }
}

} // namespace
} // namespace kestrova
