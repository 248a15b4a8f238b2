// The wait for late answers after a stop must always end: on quiet, on a frame that never
// finishes, and on a device that never stops talking.
#include "app/mainwindow/late_answer_drain.h"

#include <gtest/gtest.h>

namespace kestrova::testing {
namespace {

// STX "44" ETX LRC, LRC = '4' ^ '4' ^ ETX.
const std::string kFrame = std::string("\x02") + "44\x03" + static_cast<char>('4' ^ '4' ^ 0x03);

TEST(LateAnswerDrain, EndsOnQuietOnAnUnfinishedFrameAndAtItsLimit) {
    const DrainLimits limits{200, 3000, false};

    // Quiet: a frame is answered, then the drain ends once the line has been still.
    LateAnswerDrain quiet(limits, 10.0);
    quiet.received(kFrame, 10.05);
    EXPECT_EQ(quiet.takeOutgoing(), "\x06");
    EXPECT_EQ(quiet.takeLateItems().size(), 1u);
    ASSERT_TRUE(quiet.nextDeadline());
    EXPECT_DOUBLE_EQ(*quiet.nextDeadline(), 10.25);
    quiet.tick(10.24);
    EXPECT_FALSE(quiet.done());
    quiet.tick(10.25);
    EXPECT_TRUE(quiet.done());
    EXPECT_FALSE(quiet.nextDeadline());

    // A frame that never ends holds the drain only until it is given up.
    LateAnswerDrain cut(limits, 10.0);
    cut.received("\x02" "44", 10.01);
    cut.tick(10.5);
    EXPECT_FALSE(cut.done());
    ASSERT_TRUE(cut.nextDeadline());
    cut.tick(*cut.nextDeadline());
    EXPECT_TRUE(cut.done());
    const std::vector<std::string> items = cut.takeLateItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0].find("Dropped 3 bytes"), std::string::npos) << items[0];

    // A device that keeps talking: the drain ends at its limit all the same.
    LateAnswerDrain chatty(limits, 10.0);
    double now = 10.0;
    for (; now < 13.5 && !chatty.done(); now += 0.1) {
        chatty.received(kFrame, now);
    }
    EXPECT_TRUE(chatty.done());
    EXPECT_LE(now, 13.25);
}

} // namespace
} // namespace kestrova::testing
