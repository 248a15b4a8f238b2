/*
 * Feeds bytes and line events into the receive handler through a fake serial port and checks what
 * comes out: the terminal text, the ACK or NAK written back, the stored response and the
 * receive-event threshold. Most tests schedule bytes with arriveIn and let runFor pass the time,
 * while others call raise to enter the handler directly, so that a pass can be timed by the pump's
 * clock. Sources added to the pump run during a pass and serve to look in, toggle lines or close
 * the port midway. Terminal text and threshold history build up in a rig, so table-driven tests
 * build a new one for each case.
 */
#include <gtest/gtest.h>

#include "decode/decode_response.h"
#include "device_scripts.h"
#include "framing/display.h"
#include "link/receive_handler.h"

namespace kestrova::testing {
namespace {

// The last byte is the LRC, the XOR of everything after STX up to and including ETX. Here the two
// '4's cancel and the rest gives 0x48.
const std::string kResponse = Frame("44V1.02");
// Must stay below kResponse, because constants in one source file are initialised from top to
// bottom.
const std::string kShown = FormatForDisplay(kResponse, 0);
const std::string kDecoded = "Decoded response -> Firmware/Revision: V1.02\r\n";

class ReceiveHandler : public ::testing::Test {
protected:
    LinkRig rig;
    // Delivers bytes as one read and lets the event loop run.
    void receive(const std::string& bytes, double seconds = 2.0) {
        // The bytes are only scheduled here and reach the handler once runFor lets events run, so
        // a test can still set state before calling receive.
        rig.serial.arriveIn(0.0, bytes);
        rig.runFor(seconds);
    }
};

TEST(ValidResponse, ChecksTheXorOfEveryByte) {
    // STX is not covered by the LRC, so it is cut off first. The remaining bytes, LRC included,
    // must XOR to zero.
    EXPECT_TRUE(Valid_Response(std::string_view(kResponse).substr(1)));
    EXPECT_TRUE(Valid_Response(""));
    // The two '4's cancel and leave 0x03, which is not zero.
    EXPECT_FALSE(Valid_Response("44\x03"));
    // Bytes above 0x7F count in full: 0xFF ^ 0x80 is 0x7F, and XOR with 0x7F gives zero.
    EXPECT_TRUE(Valid_Response(std::string("\xff\x80\x7f", 3)));
}

TEST_F(ReceiveHandler, AckAndFrameInOneReadAreTwoItemsInOrder) {
    receive(kAck + kResponse);
    EXPECT_EQ(rig.terminal.text(),
              " (ACK rcvd)\r\nRcvd <--  " + kShown + " (ACK sent)\r\n" + kDecoded);
    // One write for two items: the frame is acknowledged, the received ACK is not answered.
    EXPECT_EQ(rig.serial.writes, std::vector<std::string>{kAck});
    EXPECT_TRUE(rig.state.bAckRcvd);
    EXPECT_TRUE(rig.state.bResponseValid);
    EXPECT_TRUE(rig.state.bResponseReady);
    EXPECT_EQ(rig.state.sResponse, kResponse);
    EXPECT_EQ(rig.state.sRxBuffer, "");
    // The threshold must end at 1, or later bytes would raise no receive event.
    EXPECT_EQ(rig.serial.thresholdHistory.back(), 1);
}

TEST_F(ReceiveHandler, FrameWaitsForItsLrcFromALaterRead) {
    const double start = rig.pump.now();
    // Everything but the LRC comes at once and the LRC 0.9 s later, so the look at 0.8 s falls
    // while the frame is still incomplete.
    rig.serial.arriveIn(0.0, kResponse.substr(0, kResponse.size() - 1));
    rig.serial.arriveIn(0.9, kResponse.substr(kResponse.size() - 1));
    // Look in from inside the running pass, just before the LRC comes.
    std::string seenEarly = "not looked";
    // A count that cannot be right by chance: if the look never happens, the check for 0 fails
    // instead of passing unnoticed.
    std::size_t writesEarly = 99;
    rig.pump.addSource([&] {
        // The first look replaces "not looked", so later rounds of the pump leave the early
        // picture alone.
        if (seenEarly == "not looked" && rig.pump.now() - start > 0.8) {
            seenEarly = rig.terminal.text();
            writesEarly = rig.serial.writes.size();
        }
    });
    rig.runFor(2.0);
    EXPECT_EQ(seenEarly, "");
    EXPECT_EQ(writesEarly, 0u);
    EXPECT_EQ(rig.terminal.text(), "Rcvd <--  " + kShown + " (ACK sent)\r\n" + kDecoded);
    EXPECT_EQ(rig.serial.writes, std::vector<std::string>{kAck});
}

TEST_F(ReceiveHandler, WrongLrcGetsExactlyOneNakAndNoDecodedLine) {
    std::string bad = kResponse;
    // Flips one bit of the LRC, 0x48 to 0x49, so the payload stays intact and the XOR over the
    // frame leaves 0x01.
    bad.back() = static_cast<char>(bad.back() ^ 0x01);
    // Set beforehand so that the false expected below shows the handler clearing it, not just a
    // starting value.
    rig.state.bResponseValid = true;
    receive(bad);
    EXPECT_EQ(rig.terminal.text(), "Rcvd <--  " + FormatForDisplay(bad, 0) + " (NAK sent)\r\n");
    EXPECT_EQ(rig.serial.writes, std::vector<std::string>{kNak});
    EXPECT_FALSE(rig.state.bResponseValid);
    // A refused frame still counts as a response that arrived: it is marked ready and stored, and
    // only bResponseValid tells it from a good one.
    EXPECT_TRUE(rig.state.bResponseReady);
    EXPECT_EQ(rig.state.sResponse, bad);
}

TEST_F(ReceiveHandler, EotBehindAFrameIsShownOnItsLineThenTakenAlone) {
    receive(kResponse + std::string(1, EOT));
    // The decoder sees the buffer without its last byte: the frame with its LRC.
    EXPECT_EQ(rig.terminal.text(), "Rcvd <--  " + kShown + "<EOT> (ACK sent)\r\n" +
                                       DecodeResponse(kShown) + "\r\n(EOT rcvd)\r\n");
    // The EOT shown on the frame's line is not part of the stored response.
    EXPECT_EQ(rig.state.sResponse, kResponse);
    EXPECT_EQ(rig.serial.writes, std::vector<std::string>{kAck});
}

TEST_F(ReceiveHandler, SiSoFramesAreCheckedAndAcknowledgedLikeStxEtx) {
    const std::string good = Frame("44V1.02", SI, SO);
    std::string bad = good;
    bad.back() = static_cast<char>(bad.back() ^ 0x40);
    receive(good + bad);
    EXPECT_EQ(rig.serial.writes, (std::vector<std::string>{kAck, kNak}));
    EXPECT_NE(rig.terminal.text().find("Rcvd <--  <SI>44V1.02<SO>"), std::string::npos);
    // The later frame replaces the earlier one even though it was refused.
    EXPECT_EQ(rig.state.sResponse, bad);
}

TEST_F(ReceiveHandler, FramesAreShownWithNamesWhateverTheDisplayMode) {
    rig.state.ViewMode = 2;
    receive(kResponse);
    // rfind with position 0 can match only at the very start, so this is a "begins with" check.
    EXPECT_EQ(rig.terminal.text().rfind("Rcvd <--  <STX>44V1.02<ETX>", 0), 0u);
}

TEST_F(ReceiveHandler, StrayBytesBeforeAFrameAreDroppedSilently) {
    receive("xy\x01" + kResponse);
    EXPECT_EQ(rig.terminal.text(), "Rcvd <--  " + kShown + " (ACK sent)\r\n" + kDecoded);
    EXPECT_EQ(rig.state.sRxBuffer, "");
}

TEST_F(ReceiveHandler, ReceiveEventWithNothingWaitingChangesNothing) {
    const double start = rig.pump.now();
    rig.serial.raise(kCommEvReceive);
    // With nothing to read, the handler returns without waiting, so the clock has not moved.
    EXPECT_EQ(rig.pump.now(), start);
    EXPECT_EQ(rig.terminal.text(), "");
    // Receive events go off on entry and back on at exit, even when there was nothing to do.
    EXPECT_EQ(rig.serial.thresholdHistory, (std::vector<int>{0, 1}));
}

TEST_F(ReceiveHandler, PassesEndSoonAfterTheLastItemAndNotBeforeHalfASecond) {
    rig.serial.arriveIn(0.0, kAck);
    // With receive events off, processEvents brings the ACK in without starting a pass. The raise
    // below then runs the whole pass inside the call, which makes its length measurable.
    rig.serial.setRThreshold(0);
    rig.pump.processEvents();
    const double start = rig.pump.now();
    rig.serial.raise(kCommEvReceive);
    const double took = rig.pump.now() - start;
    EXPECT_GE(took, 0.2);
    EXPECT_LE(took, 0.41);

    rig.serial.arriveIn(0.0, "z"); // no item at all: the entry deadline holds it
    const double again = rig.pump.now();
    rig.serial.raise(kCommEvReceive);
    EXPECT_GE(rig.pump.now() - again, 0.5);
}

TEST_F(ReceiveHandler, EmptyReadWhileBytesAreReportedShowsTheBox) {
    rig.serial.reportPhantomByte();
    rig.serial.raise(kCommEvReceive);
    // Asserted because the lines below index the first box. The number of boxes is left open.
    ASSERT_FALSE(rig.prompts.shown.empty());
    EXPECT_EQ(rig.prompts.shown[0].text, "didn't get input");
    EXPECT_EQ(rig.prompts.shown[0].title, "");
    EXPECT_EQ(rig.state.sRxBuffer, "");
}

TEST_F(ReceiveHandler, LineEventsReportInTheirExactTexts) {
    struct Case {
        bool cts;
        bool dsr;
        int code;
        const char* text;
    };
    // A CTS change is worded by both lines: with DSR on it is about the dock, with DSR off about
    // the cable. The last two codes must print nothing.
    const Case cases[] = {
        {true, false, kCommEvCts, "\r\nEvent_Cts -> True Cable connected\r\n"},
        {true, true, kCommEvCts, "\r\nEvent_Cts -> True Placed in dock\r\n"},
        {false, true, kCommEvCts, "\r\nEvent_Cts -> False Removed from dock\r\n"},
        {false, false, kCommEvCts, "\r\nEvent_Cts -> False Cable disconnected\r\n"},
        {false, true, kCommEvDsr, "\r\nEvent_Dsr -> True (Cable connected)\r\n"},
        {true, false, kCommEvDsr, "\r\nEvent_Dsr -> False (Cable disconnected)\r\n"},
        {false, false, kCommEvSend, "\r\nEvent_Send\r\n"},
        {false, false, kCommEvCd, "\r\nEvent_Carrier\r\n"},
        {false, false, kCommEvEof, "\r\nEvent_Eof\r\n"},
        {false, false, kCommEvTransfer, "\r\nEvent_Transfer\r\n"},
        {false, false, kCommEvRing, ""},
        {false, false, 42, ""},
    };
    for (const Case& c : cases) {
        LinkRig fresh;
        // The events that setLines itself causes wait for the pump, which is not run here, so the
        // text comes from the raised code alone.
        fresh.serial.setLines(c.cts, c.dsr);
        fresh.serial.raise(c.code);
        EXPECT_EQ(fresh.terminal.text(), c.text) << c.code;
        EXPECT_EQ(fresh.serial.thresholdHistory, (std::vector<int>{0, 1})) << c.code;
    }
}

TEST_F(ReceiveHandler, LineChangesRaisedByTheComponentAreReported) {
    rig.serial.setLines(true, true);
    rig.pump.processEvents();
    // Both lines changed in one call, yet each gets its own report, CTS first.
    EXPECT_EQ(
        rig.terminal.text(),
        "\r\nEvent_Cts -> True Placed in dock\r\n\r\nEvent_Dsr -> True (Cable connected)\r\n");
}

TEST_F(ReceiveHandler, OverflowShowsTheCommErrorBoxAndKeepsTheBuffer) {
    // Half a frame is already waiting; the overflow report must not throw it away.
    rig.state.sRxBuffer = std::string(1, STX) + "44";
    rig.serial.raise(kCommErRxOver);
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].text, "Comm Error # 1008\rInBuffer Overflow");
    EXPECT_EQ(rig.prompts.shown[0].title, "OnComm");
    EXPECT_EQ(rig.state.sRxBuffer, std::string(1, STX) + "44");
    EXPECT_EQ(rig.terminal.text(), "");
}

TEST_F(ReceiveHandler, UdvLinesFollowTheDisplayModeAndWaitForTheirLineFeed) {
    rig.state.bUdvMode = true;
    rig.state.ViewMode = 1;
    rig.serial.arriveIn(0.0, "V1.02 Kes");
    // The first part has no line feed and must wait. This part completes it and adds a second
    // line, and both are taken together as one item.
    rig.serial.arriveIn(0.3, "trova\r\nsecond\n");
    rig.runFor(2.0);
    EXPECT_EQ(rig.terminal.text(), "\r\nUDV Rcvd <--  V1.02 Kestrova<0x0D><0x0A>second<0x0A>\r\n");
    // The view mode changes only what is shown; the stored response keeps the raw control
    // characters.
    EXPECT_EQ(rig.state.sResponse, "V1.02 Kestrova\r\nsecond\n");
    EXPECT_TRUE(rig.state.bResponseValid);
    EXPECT_TRUE(rig.serial.writes.empty()); // no ACK or NAK in UDV mode
}

TEST_F(ReceiveHandler, UdvLineThatNeverEndsIsTakenAfterTheGraceTime) {
    rig.state.bUdvMode = true;
    rig.serial.arriveIn(0.0, "partial");
    const double start = rig.pump.now();
    rig.serial.setRThreshold(0);
    rig.pump.processEvents();
    rig.serial.raise(kCommEvReceive);
    EXPECT_GE(rig.pump.now() - start, kUdvLineGraceSeconds);
    // The lower bound shows the line got its full grace time, the upper one that the pass does not
    // linger much beyond it.
    EXPECT_LT(rig.pump.now() - start, kUdvLineGraceSeconds + 0.5);
    EXPECT_EQ(rig.terminal.text(), "\r\nUDV Rcvd <--  partial\r\n");
    EXPECT_EQ(rig.state.sRxBuffer, "");
}

TEST_F(ReceiveHandler, PartialFrameIsForgottenWhenThePortCloses) {
    rig.serial.arriveIn(0.0, std::string(1, STX) + "44");
    // Closes the port from inside the pass, as soon as the partial frame has reached the handler's
    // buffer.
    rig.pump.addSource([this] {
        if (!rig.state.sRxBuffer.empty()) {
            rig.serial.setPortOpen(false);
        }
    });
    rig.runFor(3.0);
    // Bytes of a closed connection must not be glued to the next one's answers.
    EXPECT_EQ(rig.state.sRxBuffer, "");
    // A pass cut off by the closing port must still turn receive events back on, or the next
    // connection would hear nothing.
    EXPECT_EQ(rig.serial.thresholdHistory.back(), 1);
}

// Line events during a pass re-enable receive events, so passes nest. Every frame must be
// shown and acknowledged exactly once, however deep the nesting goes.
TEST_F(ReceiveHandler, NestedPassesNeitherLoseNorRepeatBytes) {
    bool ctsLevel = false;
    // Toggles CTS each time the pump runs its sources, so line events keep arriving while a pass
    // is under way.
    rig.pump.addSource([&] {
        ctsLevel = !ctsLevel;
        rig.serial.setLines(ctsLevel, false);
    });
    constexpr int kFrames = 12;
    for (int i = 0; i < kFrames; ++i) {
        // The first read carries the start byte and "44", the rest follows 0.02 s later. Frame 3,
        // for example, comes at 0.15 s and 0.17 s.
        const std::string frame = Frame("44V" + std::to_string(i));
        // Split each frame over two reads so partial frames meet nested passes.
        rig.serial.arriveIn(0.05 * i, frame.substr(0, 3));
        rig.serial.arriveIn(0.05 * i + 0.02, frame.substr(3));
    }
    rig.runFor(10.0);
    const std::string text = rig.terminal.text();

    for (int i = 0; i < kFrames; ++i) {
        // Each frame's own line starts with it; bytes behind it show on that line too.
        const std::string line = "Rcvd <--  <STX>44V" + std::to_string(i) + "<ETX>";
        std::size_t count = 0;
        for (std::size_t at = text.find(line); at != std::string::npos;
             at = text.find(line, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 1u) << "frame " << i;
    }
    EXPECT_EQ(rig.serial.writes, std::vector<std::string>(kFrames, kAck));
    EXPECT_EQ(rig.state.sRxBuffer, "");
    // Every nested entry must have been matched by an exit.
    EXPECT_EQ(rig.link.receivePassDepth, 0);
}

TEST_F(ReceiveHandler, LostPortIsReportedAsOneLine) {
    // Makes the base's loss report callable from the test.
    struct LosingSerial : FakeSerial {
        using FakeSerial::FakeSerial;
        void lose() { reportPortLost("Port COM1 lost (device removed)"); }
    };
    LinkRig fresh;
    LosingSerial losing(fresh.pump);
    // Same state, terminal and pump as the rig, but with the losing port in place of the rig's own
    // serial.
    LinkContext link{fresh.state,   losing,       fresh.terminal, fresh.pump,
                     fresh.prompts, fresh.window, nullptr};
    AttachReceiveHandler(link);
    losing.lose();
    EXPECT_EQ(fresh.terminal.text(), "\r\nPort COM1 lost (device removed)\r\n");
}

// A stray start byte (or a frame cut short by an unplug) used to hold every later answer
// behind it forever.
TEST_F(ReceiveHandler, LoneStartByteIsDroppedWithOneLineAndTheNextAnswerIsTaken) {
    for (const char start : {SI, STX}) {
        LinkRig fresh;
        fresh.serial.arriveIn(0.0, std::string(1, start));
        // Comes 3 s after the lone start byte, late enough for that byte to have been given up;
        // the expected text has the drop line before the answer.
        fresh.serial.arriveIn(3.0, kAck + kResponse);
        fresh.runFor(6.0);
        EXPECT_EQ(fresh.terminal.text(),
                  "\r\n(Dropped 1 byte of a frame that never ended)\r\n (ACK rcvd)\r\nRcvd <--  " +
                      kShown + " (ACK sent)\r\n" + kDecoded);
        EXPECT_EQ(fresh.serial.writes, std::vector<std::string>{kAck});
        EXPECT_EQ(fresh.state.sResponse, kResponse);
    }
}

TEST_F(ReceiveHandler, CutFrameFollowedByANewFrameIsNotGluedToIt) {
    // The dropped 4 bytes are STX, '4', '4' and 'V'; the second STX marks where the new frame
    // begins.
    receive(std::string(1, STX) + "44V" + kResponse);
    EXPECT_EQ(rig.terminal.text(), "\r\n(Dropped 4 bytes of a frame cut short by a new start)\r\n"
                                   "Rcvd <--  " +
                                       kShown + " (ACK sent)\r\n" + kDecoded);
    EXPECT_EQ(rig.state.sResponse, kResponse);
}

TEST_F(ReceiveHandler, JunkInFrontOfAnItemGoesInTheSamePass) {
    const double start = rig.pump.now();
    // Negative means nothing shown yet, so only the first appearance of text is timed.
    double shownAt = -1;
    rig.pump.addSource([&] {
        if (shownAt < 0 && !rig.terminal.text().empty()) {
            shownAt = rig.pump.now();
        }
    });
    receive(std::string(300, 'z') + kAck);
    EXPECT_EQ(rig.terminal.text(), " (ACK rcvd)\r\n"); // junk is never shown
    // 300 junk bytes must not each cost a wait, or the ACK would miss this limit.
    EXPECT_LT(shownAt - start, 0.5);
}

// 60 s of random bytes at 960 B/s used to leave the link dead for over an hour.
TEST_F(ReceiveHandler, AnswerAfterLongNoiseIsTakenSoonAfterTheNoiseEnds) {
    // A fixed seed gives the same noise on every run, and unsigned arithmetic wraps without
    // undefined behaviour.
    unsigned seed = 7;
    for (int tick = 0; tick < 600; ++tick) {
        std::string chunk;
        for (int i = 0; i < 96; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Takes higher bits, because the low bits of such a generator repeat after short
            // cycles.
            chunk.push_back(static_cast<char>(seed >> 16));
        }
        rig.serial.arriveIn(0.1 * tick, chunk);
    }
    const double noiseEnd = rig.pump.now() + 60.0;
    // Sent 1 s after the noise ends, so the 3 s limit below leaves about 2 s for taking it.
    rig.serial.arriveIn(61.0, kAck + kResponse);
    double takenAt = -1;
    rig.pump.addSource([&] {
        if (takenAt < 0 && rig.state.sResponse == kResponse) {
            takenAt = rig.pump.now();
        }
    });
    // Runs well past that limit, so a late answer fails on its time and a missing one on the
    // assertion.
    rig.runFor(75.0);
    ASSERT_GT(takenAt, 0) << "the answer after the noise was never taken";
    EXPECT_LT(takenAt - noiseEnd, 3.0);
    EXPECT_TRUE(rig.state.bResponseValid);
}

} // namespace
} // namespace kestrova::testing
