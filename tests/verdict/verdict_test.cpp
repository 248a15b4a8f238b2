// The words every face shares: a unit's verdict from its steps, the counts' texts and the one
// identity text.

#include <gtest/gtest.h>

#include "verdict/step_counts.h"
#include "verdict/unit_identity.h"
#include "verdict/unit_verdict.h"

namespace kestrova {
namespace {

TEST(UnitVerdictOf, AnErrorOutranksAFailureAndAFailureAPass) {
    struct Case {
        StepCounts counts;
        const char* interruption;
        UnitVerdict want;
    };
    // The counts stand in the order passed, failed, errors, skipped. Any interruption text makes
    // the unit an error, even when all three steps passed or when four had already failed, so a
    // run that was cut short is not told as a plain pass or fail.
    const Case cases[] = {
        {{3, 0, 0, 0}, "", UnitVerdict::Pass},
        {{0, 0, 0, 5}, "", UnitVerdict::Pass}, // nothing run but skipped steps: no failure
        {{2, 1, 0, 0}, "", UnitVerdict::Fail},
        {{2, 1, 1, 0}, "", UnitVerdict::Error},
        {{3, 0, 0, 0}, "the station was stopped", UnitVerdict::Error},
        {{0, 4, 0, 0}, "Port COM3 lost", UnitVerdict::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StepCountsText(c.counts) + " / " + c.interruption);
        EXPECT_EQ(UnitVerdictOf(c.counts, c.interruption), c.want);
    }
}

TEST(StepCounts, EachVerdictIsCountedApartAndTextsNameAllFour) {
    StepCounts counts;
    for (const StepVerdict verdict : {StepVerdict::Pass, StepVerdict::Pass, StepVerdict::Fail,
                                      StepVerdict::Error, StepVerdict::Skip}) {
        counts.add(verdict);
    }
    // The second argument adds several at once: one skip from the loop and ten here make 11.
    counts.add(StepVerdict::Skip, 10);
    // Skipped steps do not count as run: 2 passed + 1 failed + 1 error = 4.
    EXPECT_EQ(counts.run(), 4u);
    EXPECT_EQ(StepCountsText(counts), "2 passed, 1 failed, 1 errors, 11 skipped");
    EXPECT_STREQ(StepVerdictCaps(StepVerdict::Error), "ERROR");
    EXPECT_STREQ(StepVerdictWord(StepVerdict::Skip), "skip");
    EXPECT_STREQ(UnitVerdictWord(UnitVerdict::Running), "running");
    // A value nobody knows is never told as a pass.
    EXPECT_STREQ(StepVerdictCaps(static_cast<StepVerdict>(42)), "ERROR");
    EXPECT_STREQ(UnitVerdictCaps(static_cast<UnitVerdict>(42)), "ERROR");
}

TEST(VerdictWords, EveryVerdictReadsBackFromItsWordsAndNothingElseReadsAsOne) {
    for (const StepVerdict verdict :
         {StepVerdict::Pass, StepVerdict::Fail, StepVerdict::Error, StepVerdict::Skip}) {
        // Both spellings, the word and the capitals, must read back to the same verdict.
        EXPECT_EQ(StepVerdictFromWord(StepVerdictWord(verdict)), verdict);
        EXPECT_EQ(StepVerdictFromWord(StepVerdictCaps(verdict)), verdict);
    }
    for (const UnitVerdict verdict : {UnitVerdict::Running, UnitVerdict::Pass, UnitVerdict::Fail,
                                      UnitVerdict::Error, UnitVerdict::Refused}) {
        EXPECT_EQ(UnitVerdictFromWord(UnitVerdictWord(verdict)), verdict);
        EXPECT_EQ(UnitVerdictFromWord(UnitVerdictCaps(verdict)), verdict);
    }
    // Only an exact, whole word is read: mixed case, a trailing blank or a line break is enough to
    // refuse it.
    for (const char* other : {"", "Pass", "passed", "pass ", "ok", "refused\n"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(StepVerdictFromWord(other));
        EXPECT_FALSE(UnitVerdictFromWord(other));
    }
    EXPECT_EQ(StepVerdictFromWord("running"), std::nullopt); // a unit's word, not a step's
    // One colour per verdict, the same for a step and a unit.
    EXPECT_STREQ(StepVerdictColour(StepVerdict::Fail), UnitVerdictColour(UnitVerdict::Fail));
    // Refused and Error must each be told apart from Fail by colour.
    EXPECT_STRNE(UnitVerdictColour(UnitVerdict::Refused), UnitVerdictColour(UnitVerdict::Fail));
    EXPECT_STRNE(UnitVerdictColour(UnitVerdict::Error), UnitVerdictColour(UnitVerdict::Fail));
}

TEST(UnitCounts, ARefusalIsCountedApartAndNamedOnlyWhenThereIsOne) {
    UnitCounts counts;
    for (const UnitVerdict verdict : {UnitVerdict::Pass, UnitVerdict::Fail, UnitVerdict::Error,
                                      UnitVerdict::Running}) {
        counts.add(verdict);
    }
    // Four verdicts went in, but the text says 3 units: one that is still running is left out
    // until it has a result. With no refusal, the text does not mention refusals at all.
    EXPECT_EQ(UnitCountsText(counts), "3 units: 1 pass, 1 fail, 1 error");
    counts.add(UnitVerdict::Refused);
    // The refusal is part of the total, which goes from 3 to 4.
    EXPECT_EQ(counts.total(), 4u);
    EXPECT_EQ(UnitCountsText(counts), "4 units: 1 pass, 1 fail, 1 error, 1 refused");
}

TEST(IdentityText, OneFormThatKeepsUtf8AndCannotBreakALine) {
    UnitIdentity identity;
    MergeIdentity(identity, {{"firmware", "KT-PP 01.02"}, {"serial", "A\r\nB\x7F"}});
    // Merging replaces the value of a name already there and adds new names behind the old ones.
    // Firmware therefore becomes 01.03 in its first place, while the serial, absent from this
    // merge, stays as it was.
    MergeIdentity(identity, {{"firmware", "KT-PP 01.03"}, {"prüfer", "Zoë"}});
    // Lone bytes from 0x80 up, a cut sequence and an overlong one are no text.
    MergeIdentity(identity, {{"raw", std::string("\xEE!\xC3\xC0\xAF\xE2\x82", 7)}});
    // Control characters are written as hex in angle brackets, so the carriage return and line
    // feed in the serial cannot split the line. Valid UTF-8 such as "Zoë" stays as it is. In the
    // raw value each bad byte is written on its own, and the "!" between them survives.
    EXPECT_EQ(IdentityText(identity), "firmware=KT-PP 01.03, serial=A<0x0D><0x0A>B<0x7F>, "
                                      "prüfer=Zoë, raw=<0xEE>!<0xC3><0xC0><0xAF><0xE2><0x82>");
}

} // namespace
} // namespace kestrova
