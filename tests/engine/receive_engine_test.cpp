/*
 * Feeds bytes with made-up arrival times into a ReceiveEngine and checks what it takes out of
 * them. The test owns the buffer and the engine works on it, so both the items and the bytes left
 * behind can be compared. received() adds bytes; takeFramed() and takeLine() then hand out at most
 * one item per call, judged against the time passed in. drain() repeats the framed call until no
 * item comes, while the tests about timing call the engine directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framing/control_chars.h"
#include "framing/display.h"
#include "link/receive_engine.h"

namespace kestrova {
namespace {

// Builds a frame the way it looks on the wire: start, body, end, then one LRC byte. With goodLrc
// false the last byte is wrong and all others stay as they are.
std::string frame(char start, const std::string& body, char end, bool goodLrc = true) {
    std::string f(1, start);
    f += body;
    f.push_back(end);
    unsigned char lrc = 0;
    // The LRC is the XOR of everything after the start character, the end character included. For
    // the body "72" with ETX that is 0x37 ^ 0x32 ^ 0x03 = 0x06.
    for (std::size_t i = 1; i < f.size(); ++i) {
        lrc ^= static_cast<unsigned char>(f[i]);
    }
    // XOR with a non-zero mask always changes the byte, so the bad LRC can never match by
    // accident.
    f.push_back(static_cast<char>(goodLrc ? lrc : lrc ^ 0x55));
    return f;
}

const std::string kVersion = frame(STX, "44V1.02", ETX);
const std::string kSiFrame = frame(SI, "02OK", SO);

// Takes every item the buffer holds at `now`; returns them rendered compactly.
std::vector<std::string> drain(ReceiveEngine& engine, double now, std::string* junk = nullptr) {
    std::vector<std::string> out;
    while (true) {
        RxTake take = engine.takeFramed(now);
        // Junk is collected before the check for an item, because the last take may carry junk and
        // no item, as it does when the buffer holds nothing else.
        if (junk != nullptr) {
            *junk += take.junk;
        }
        if (!take.item) {
            return out;
        }
        const RxItem& item = *take.item;
        switch (item.kind) {
        case RxItemKind::Ack:
            out.push_back("ACK");
            break;
        case RxItemKind::Eot:
            out.push_back("EOT");
            break;
        case RxItemKind::Nak:
            out.push_back("NAK");
            break;
        case RxItemKind::Frame:
            // Shows the verdict and the reply side by side, so a good LRC answered with a NAK
            // would be seen. kVersion has the LRC 0x48 and reads "good <STX>44V1.02<ETX>H ACK".
            out.push_back(std::string(item.lrcValid ? "good " : "bad ") +
                          FormatForDisplay(item.bytes, 0) + (item.reply == ACK ? " ACK" : " NAK"));
            break;
        case RxItemKind::Dropped:
            // Only the number of bytes is kept, the start character included: STX and "44" cut by
            // a new start give "dropped 3 cut".
            out.push_back("dropped " + std::to_string(item.bytes.size()) +
                          (item.cause == DropCause::CutFrame ? " cut" : " stale"));
            break;
        case RxItemKind::Line:
            out.push_back("line");
            break;
        }
    }
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits,
// without spaces.
struct FramedCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> items;
    std::string junk;
    std::string left; // what stays in the buffer for later
};

class FramedRules : public ::testing::TestWithParam<FramedCase> {};

// Bytes arrive and are taken at the same moment, so no timeout plays a part here: an unfinished
// frame has to stay in the buffer and not be dropped.
TEST_P(FramedRules, TakeItemsFromTheFront) {
    const FramedCase& c = GetParam();
    std::string buffer;
    ReceiveEngine engine(buffer);
    engine.received(c.bytes, 10.0);
    std::string junk;
    EXPECT_EQ(drain(engine, 10.0, &junk), c.items);
    EXPECT_EQ(junk, c.junk);
    EXPECT_EQ(buffer, c.left);
}

// A frame is complete only with the LRC behind its end, so nine of the ten bytes of kVersion still
// wait. Either start character inside an unfinished frame cuts it off, whichever of the two began
// it. A start after the LRC simply opens the next frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramedRules,
    ::testing::Values(
        FramedCase{"AckThenFrame",
                   std::string(1, ACK) + kVersion,
                   {"ACK", "good " + FormatForDisplay(kVersion, 0) + " ACK"},
                   "",
                   ""},
        FramedCase{"WrongLrcIsNaked",
                   frame(STX, "44V1.02", ETX, false),
                   {"bad " + FormatForDisplay(frame(STX, "44V1.02", ETX, false), 0) + " NAK"},
                   "",
                   ""},
        FramedCase{"SiSoFrameThenEot",
                   kSiFrame + std::string(1, EOT),
                   {"good " + FormatForDisplay(kSiFrame, 0) + " ACK", "EOT"},
                   "",
                   ""},
        FramedCase{"NakAlone", std::string(1, NAK), {"NAK"}, "", ""},
        FramedCase{"JunkGoesInOneTakeBeforeTheItem",
                   "xyz\xff" + std::string(1, ACK),
                   {"ACK"},
                   "xyz\xff",
                   ""},
        FramedCase{
            "OnlyJunkEmptiesTheBuffer", std::string(4000, 'j'), {}, std::string(4000, 'j'), ""},
        FramedCase{"FrameWithoutLrcWaits",
                   kVersion.substr(0, kVersion.size() - 1),
                   {},
                   "",
                   kVersion.substr(0, kVersion.size() - 1)},
        FramedCase{"FrameWithoutEndWaits",
                   std::string(1, STX) + "44V",
                   {},
                   "",
                   std::string(1, STX) + "44V"},
        FramedCase{"ARepeatedStartCutsTheEarlierFrame",
                   std::string(1, STX) + "44" + kVersion,
                   {"dropped 3 cut", "good " + FormatForDisplay(kVersion, 0) + " ACK"},
                   "",
                   ""},
        FramedCase{"ALoneSiBeforeASiFrameIsCut",
                   std::string(1, SI) + kSiFrame,
                   {"dropped 1 cut", "good " + FormatForDisplay(kSiFrame, 0) + " ACK"},
                   "",
                   ""},
        FramedCase{"AStraySiBeforeAnStxFrameIsCut",
                   std::string(1, SI) + "0" + kVersion,
                   {"dropped 2 cut", "good " + FormatForDisplay(kVersion, 0) + " ACK"},
                   "",
                   ""},
        FramedCase{"AStartAfterTheEndIsTheNextFrame",
                   kVersion + kVersion,
                   {"good " + FormatForDisplay(kVersion, 0) + " ACK",
                    "good " + FormatForDisplay(kVersion, 0) + " ACK"},
                   "",
                   ""}),
    [](const ::testing::TestParamInfo<FramedCase>& info) { return info.param.name; });

TEST(ReceiveEngine, AnUnfinishedFrameIsDroppedOnlyAfterTheTimeoutWithoutNewBytes) {
    std::string buffer;
    ReceiveEngine engine(buffer);
    const std::string partial = std::string(1, SI) + "02";
    engine.received(partial, 5.0);
    EXPECT_FALSE(engine.takeFramed(5.0 + kPartialFrameTimeoutSeconds - 0.01).item);
    engine.received("O", 5.5); // a new byte restarts the wait
    // This is 1.2 s after the first bytes but only 0.7 s after the last one. The check shows the
    // restart only while the timeout lies above 0.7 s and is no longer than 1.2 s.
    EXPECT_FALSE(engine.takeFramed(6.2).item);
    // Exactly at the limit the frame counts as stale; no additional time is needed.
    const RxTake take = engine.takeFramed(5.5 + kPartialFrameTimeoutSeconds);
    ASSERT_TRUE(take.item);
    EXPECT_EQ(take.item->kind, RxItemKind::Dropped);
    EXPECT_EQ(take.item->cause, DropCause::StaleFrame);
    // The dropped item holds all that had arrived, from both pieces: SI, '0', '2' and 'O', the 4
    // bytes named in the text below.
    EXPECT_EQ(take.item->bytes, partial + "O");
    EXPECT_EQ(DroppedLineText(*take.item), "(Dropped 4 bytes of a frame that never ended)");
    EXPECT_TRUE(engine.empty());

    // The next answer is taken at once.
    engine.received(kVersion, 7.0);
    EXPECT_EQ(drain(engine, 7.0).size(), 1u);
}

TEST(ReceiveEngine, EachItemCarriesTheTimeItsLastByteArrivedNotTheTimeItWasTaken) {
    std::string buffer;
    ReceiveEngine engine(buffer);
    // ACK at 1.005, the answer in two pieces (its end at 1.040), junk and an EOT behind it.
    engine.received(std::string(1, ACK), 1.005);
    engine.received(kVersion.substr(0, 3), 1.030);
    engine.received(kVersion.substr(3) + "zz", 1.040);
    engine.received(std::string(1, EOT), 1.050);
    engine.received(frame(STX, "72", ETX), 0.5); // a time from before counts as the last
    std::vector<double> times;
    // The time passed to the takes is 2.0 throughout, so any item stamped with it instead of its
    // arrival would stand out in the list.
    for (RxTake take = engine.takeFramed(2.0); take.item; take = engine.takeFramed(2.0)) {
        times.push_back(take.item->arrivedAt);
    }
    // The last frame's LRC is 0x06, the same value as ACK. It belongs to the frame by its position
    // and yields no item of its own, so there are four times and not five.
    EXPECT_EQ(times, (std::vector<double>{1.005, 1.040, 1.050, 1.050}));

    // A frame cut short by a new start, and one that never ends.
    engine.received(std::string(1, STX) + "44", 3.0);
    engine.received(std::string(1, STX) + "4", 3.5);
    RxTake cut = engine.takeFramed(3.6);
    ASSERT_TRUE(cut.item);
    EXPECT_EQ(cut.item->kind, RxItemKind::Dropped);
    // The cut frame keeps the time of its own last byte, not 3.5, when the start that cut it
    // arrived.
    EXPECT_EQ(cut.item->arrivedAt, 3.0);
    RxTake stale = engine.takeFramed(5.0);
    ASSERT_TRUE(stale.item);
    EXPECT_EQ(stale.item->arrivedAt, 3.5);

    // The buffer changed behind the engine's back: the last time known stands for its bytes.
    buffer = std::string(1, NAK);
    // The buffer now holds the NAK put there directly, followed by this ACK. The new time must go
    // to the ACK alone and not spread to the byte in front of it.
    engine.received(std::string(1, ACK), 6.0);
    RxTake nak = engine.takeFramed(7.0);
    ASSERT_TRUE(nak.item);
    EXPECT_EQ(nak.item->arrivedAt, 3.5);
    RxTake ack = engine.takeFramed(7.0);
    ASSERT_TRUE(ack.item);
    EXPECT_EQ(ack.item->arrivedAt, 6.0);

    // The line dialect too.
    engine.clear();
    engine.received("/ver ", 8.0);
    engine.received("1.2\n", 8.2);
    RxTake line = engine.takeLine(9.0);
    ASSERT_TRUE(line.item);
    // The line came in two pieces, and the one with the line feed sets its time.
    EXPECT_EQ(line.item->arrivedAt, 8.2);
}

TEST(ReceiveEngine, FrameLineShowsWhatWaitsBehindTheFrameUpToABound) {
    std::string buffer;
    ReceiveEngine engine(buffer);
    engine.received(kVersion + std::string(1, EOT), 1.0);
    RxTake take = engine.takeFramed(1.0);
    ASSERT_TRUE(take.item);
    EXPECT_EQ(FrameLineText(*take.item),
              "Rcvd <--  " + FormatForDisplay(kVersion, 0) + "<EOT> (ACK sent)");
    // The decoder sees the shown bytes but their last: here the frame with its LRC.
    EXPECT_EQ(DecodedLineText(*take.item).rfind("Decoded response -> Firmware/Revision: V1.02", 0),
              0u);
    // The EOT was shown along with the frame but not consumed; the next take still has to deliver
    // it.
    EXPECT_EQ(buffer, std::string(1, EOT));

    // Without this the waiting EOT would come out first, in place of the frame.
    engine.clear();
    const std::string flood(100000, 'x');
    engine.received(kVersion + flood, 2.0);
    take = engine.takeFramed(2.0);
    ASSERT_TRUE(take.item);
    // The copy for display is the frame plus a limited tail, while the buffer keeps all 100000
    // bytes of the flood.
    EXPECT_EQ(take.item->buffered.size(), kVersion.size() + kShownTailBytes);
    EXPECT_EQ(buffer.size(), flood.size());
}

// Covers both ways a line can end. "V1.0" waits until "2" and a line feed arrive and is then taken
// at once, with the line feed kept in its bytes. "cut" never gets one and is handed out as it is
// when the grace has passed.
TEST(ReceiveEngine, LinesWaitForTheirLineFeedOrTheGrace) {
    std::string buffer;
    ReceiveEngine engine(buffer);
    EXPECT_FALSE(engine.takeLine(0.0).item);
    engine.received("V1.0", 1.0);
    EXPECT_FALSE(engine.takeLine(1.5).item);
    engine.received("2\n", 1.6);
    RxTake take = engine.takeLine(1.6);
    ASSERT_TRUE(take.item);
    EXPECT_EQ(take.item->kind, RxItemKind::Line);
    EXPECT_EQ(take.item->bytes, "V1.02\n");
    engine.received("cut", 3.0);
    take = engine.takeLine(3.0 + kUdvLineGraceSeconds);
    ASSERT_TRUE(take.item);
    EXPECT_EQ(take.item->bytes, "cut");
    EXPECT_TRUE(engine.empty());
}

TEST(ReceiveEngine, RandomNoiseNeverStallsAndTheNextAnswerIsTaken) {
    std::string buffer;
    ReceiveEngine engine(buffer);
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    unsigned state = 12345;
    std::string noise;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23 of the state, as the lowest bits of such a generator repeat after
        // very few steps.
        noise.push_back(static_cast<char>(state >> 16));
    }
    engine.received(noise, 1.0);
    // That this call returns at all is part of the test: drain() ends only when a take yields no
    // item.
    drain(engine, 1.0);
    // Whatever unfinished frame the noise ended in is given up once it goes stale.
    drain(engine, 1.0 + kPartialFrameTimeoutSeconds);
    EXPECT_TRUE(engine.empty());
    engine.received(std::string(1, ACK) + kVersion, 3.0);
    const std::vector<std::string> items = drain(engine, 3.0);
    // The two indexed reads below need both items to exist, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], "ACK");
    EXPECT_EQ(items[1], "good " + FormatForDisplay(kVersion, 0) + " ACK");
}

} // namespace
} // namespace kestrova
