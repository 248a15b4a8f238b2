// What a station's tile says of a unit that did not pass: the step that decided its verdict
// (an error before a failure), what it wanted and what came in short, and the whole line.

#include <gtest/gtest.h>

#include "runner/unit_why.h"

namespace kestrova {
namespace {

// The file name is the same for each step and does not appear in the wanted step texts, which give
// line and command only. Expected and got may be left out, for a step that has nothing but a
// reason.
StepResult step(StepVerdict verdict, int line, const std::string& command,
                const std::string& reason, const std::string& expected = {},
                const std::string& got = {}) {
    StepResult result;
    result.fileName = "line.txt";
    result.verdict = verdict;
    result.line = line;
    result.command = command;
    result.reason = reason;
    result.expected = expected;
    result.got = got;
    return result;
}

TEST(UnitWhy, TellsTheStepThatDecidedTheVerdictInShortAndWhole) {
    // Fifty characters in all. The brief is to keep "<STX>" and twenty sevens, then three dots, 28
    // characters together.
    const std::string longGot = "<STX>" + std::string(40, '7') + "<ETX>";
    struct Case {
        const char* name;
        UnitVerdict verdict;
        std::vector<StepResult> failures;
        std::string error;
        std::string step;
        std::string brief;
        std::string inWhole; // the whole text holds what the brief cut
    };
    // The last two cases differ in whether a step itself errored. If one did, it is named even
    // though a failure stands before it in the list; if none did, the step stays empty, since the
    // earlier failure did not decide the verdict, and the brief is the unit's own error.
    const Case cases[] = {
        {"a pass says nothing", UnitVerdict::Pass, {}, "", "", "", ""},
        {"a failure: expected and got",
         UnitVerdict::Fail,
         {step(StepVerdict::Fail, 8, "72", "answer did not match", "<STX>72*", "<STX>74A<ETX>")},
         "",
         "line 8: 72",
         "expected <STX>72*, got <STX>74A<ETX>",
         "answer did not match"},
        {"a long got is cut, the whole keeps it",
         UnitVerdict::Fail,
         {step(StepVerdict::Fail, 3, "44", "answer did not match", "<STX>44*", longGot)},
         "",
         "line 3: 44",
         "expected <STX>44*, got <STX>" + std::string(20, '7') + "...",
         longGot},
        {"a failure with a reason only",
         UnitVerdict::Fail,
         {step(StepVerdict::Fail, 5, "Does it beep?", "the operator answered Fail")},
         "",
         "line 5: Does it beep?",
         "the operator answered Fail",
         "the operator answered Fail"},
        {"an error outranks an earlier failure",
         UnitVerdict::Error,
         {step(StepVerdict::Fail, 2, "44", "no answer"),
          step(StepVerdict::Error, 9, "72", "stopped by SIGTERM")},
         "stopped by SIGTERM",
         "line 9: 72",
         "stopped by SIGTERM",
         "stopped by SIGTERM"},
        {"an error between steps is told by what ended the unit",
         UnitVerdict::Error,
         {step(StepVerdict::Fail, 2, "44", "no answer")},
         "Port ./bay1 lost (device unplugged)",
         "",
         "Port ./bay1 lost (device unplugged)",
         "Port ./bay1 lost (device unplugged)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitEnd end;
        end.verdict = c.verdict;
        // Only verdict, failures and error are filled in; the counts keep their defaults, so these
        // cases do not depend on them.
        end.summary.failures = c.failures;
        end.error = c.error;
        const UnitWhy why = WhyOf(end);
        EXPECT_EQ(why.step, c.step);
        EXPECT_EQ(why.brief, c.brief);
        // An empty fragment is found in any text, so the search below proves nothing for a pass;
        // this line is what requires its whole text to be empty.
        EXPECT_EQ(why.whole.empty(), c.inWhole.empty());
        EXPECT_NE(why.whole.find(c.inWhole), std::string::npos) << why.whole;
    }
}

TEST(UnitWhy, ShorteningNeverSplitsACharacter) {
    // The limit counts bytes and includes the dots. Six fit in six and stay uncut; seven do not,
    // so three letters and three dots remain.
    EXPECT_EQ(Shortened("abcdef", 6), "abcdef");
    EXPECT_EQ(Shortened("abcdefg", 6), "abc...");
    // "é" is two bytes; a cut at its second byte backs up to its first.
    EXPECT_EQ(Shortened("ab\xC3\xA9" "defgh", 6), "ab...");
    // A limit smaller than the dots still gives all three, so here the result is longer than the
    // limit.
    EXPECT_EQ(Shortened("abcdef", 2), "...");
}

} // namespace
} // namespace kestrova
