/*
 * Switches on one fault at a time in a PinPadModel and checks how its queued answers change in
 * content, number or due time. Each test sets the fault first, feeds bytes to receive with a
 * made-up time in seconds, then empties the queue with takeOutput. No real clock is involved, so
 * due times follow from the receive time: an ACK comes 5 ms after it and a response 30 ms after
 * it, before any fault is added.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/pinpad_model.h"
#include "sim_test_support.h"

namespace kestrova {
namespace {

using namespace simtest;

// The intact answer to command 44, which the tests compare with the spoiled or delayed ones.
const std::string kFirmwareResponse = framed(kStx, "44KT-PP 01.02.03");

std::string allBytes(const std::vector<Chunk>& chunks) {
    std::string bytes;
    for (const Chunk& chunk : chunks) {
        bytes += chunk.bytes;
    }
    return bytes;
}

// The fault counts down once per refused frame: two NAKs use up the 2, and the third identical
// frame gets its normal answer.
TEST(PinPadFaults, NakNextRefusesThatManyGoodFramesThenRecovers) {
    PinPadModel model;
    model.faults().nakNext = 2;
    std::vector<std::string> answers;
    for (int k = 0; k < 3; ++k) {
        model.receive(framed(kStx, "44"), k);
        answers.push_back(allBytes(model.takeOutput()));
    }
    EXPECT_EQ(answers[0], std::string(1, kNak));
    EXPECT_EQ(answers[1], std::string(1, kNak));
    EXPECT_EQ(answers[2], kAck + kFirmwareResponse);
    EXPECT_EQ(model.faults().nakNext, 0);
}

// The same bytes count as one input in either dialect: a frame followed by noise when framed, or a
// single line ending at the line feed in Udv.
TEST(PinPadFaults, SilentDeviceRecordsButAnswersNothing) {
    for (const Dialect dialect : {Dialect::Framed, Dialect::Udv}) {
        PinPadSettings settings;
        settings.dialect = dialect;
        PinPadModel model(settings);
        model.faults().silent = true;
        model.receive(framed(kStx, "44") + "/ver\n", 0.0);
        EXPECT_TRUE(model.pending().empty());
        EXPECT_EQ(model.receivedFrames().size() + model.receivedLines().size(), 1u);
    }
}

TEST(PinPadFaults, BadLrcSpoilsOnlyTheNextResponses) {
    PinPadModel model;
    model.faults().badLrcNext = 1;
    model.receive(framed(kStx, "44"), 0.0);
    std::vector<Chunk> out = model.takeOutput();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes, std::string(1, kAck));
    EXPECT_FALSE(FrameLrcIsValid(out[1].bytes));
    // The LRC is the last byte, so everything before it must match the good response.
    EXPECT_EQ(out[1].bytes.substr(0, out[1].bytes.size() - 1),
              kFirmwareResponse.substr(0, kFirmwareResponse.size() - 1));

    model.receive(framed(kStx, "44"), 1.0);
    out = model.takeOutput();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].bytes, kFirmwareResponse);
}

TEST(PinPadFaults, SplitResponseGoesOutInSpacedPieces) {
    PinPadModel model;
    model.faults().splitResponse = {3, 0.050};
    model.receive(framed(kSi, "041"), 0.0);
    const std::vector<Chunk> out = model.takeOutput();
    // ACK, three pieces of the response, EOT after the last piece.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].bytes, std::string(1, kAck));
    // The first piece leaves at the usual 30 ms and the others follow 50 ms apart. The EOT is
    // counted from the last piece: 0.130 + 0.005 = 0.135.
    const double dues[] = {0.030, 0.080, 0.130};
    std::string response;
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(out[1 + k].bytes.empty());
        EXPECT_DOUBLE_EQ(out[1 + k].due, dues[k]);
        response += out[1 + k].bytes;
    }
    EXPECT_EQ(response, framed(kSi, "040"));
    EXPECT_EQ(out[4].bytes, std::string(1, kEot));
    EXPECT_DOUBLE_EQ(out[4].due, 0.135);
}

// The response is 6 bytes long, so asking for 100 parts gives 6 pieces and no empty ones; with the
// ACK that makes 7 chunks.
TEST(PinPadFaults, SplitIntoMorePartsThanBytesSendsOneByteEach) {
    PinPadModel model;
    model.faults().splitResponse = {100, 0.001};
    model.receive(framed(kStx, "72"), 0.0);
    const std::vector<Chunk> out = model.takeOutput();
    ASSERT_EQ(out.size(), 1u + framed(kStx, "720").size());
    for (const Chunk& chunk : out) {
        EXPECT_EQ(chunk.bytes.size(), 1u);
    }
}

TEST(PinPadFaults, GarbageGoesBeforeEveryResponseFrameOnly) {
    PinPadModel model;
    // The explicit length is needed because the garbage contains a zero byte, which would
    // otherwise end the string.
    model.faults().garbageBeforeStx = std::string("\xFF\x00x", 3);
    model.receive(framed(kStx, "44"), 0.0);
    const std::vector<Chunk> out = model.takeOutput();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes, std::string(1, kAck));
    EXPECT_EQ(out[1].bytes, std::string("\xFF\x00x", 3) + kFirmwareResponse);
}

TEST(PinPadFaults, LateDelaysTheResponseButNotTheAck) {
    PinPadModel model;
    model.faults().lateMs = 700;
    model.receive(framed(kStx, "44"), 1.0);
    const std::vector<Chunk> out = model.takeOutput();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[0].due, 1.005);
    // 1.0 received + 0.030 usual delay + 0.700 fault = 1.730.
    EXPECT_DOUBLE_EQ(out[1].due, 1.730);
}

TEST(PinPadFaults, OutputKeepsLineOrderWhenAnswersOverlap) {
    // The second command's ACK would be due before the first, slow response has left; a
    // serial line sends it afterwards.
    PinPadModel model;
    // The first response is due at 0.530, while the second ACK would by itself be due at 0.105.
    model.faults().lateMs = 500;
    model.receive(framed(kStx, "44"), 0.0);
    model.receive(framed(kStx, "72"), 0.1);
    const std::vector<Chunk> out = model.takeOutput();
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].bytes, kFirmwareResponse);
    EXPECT_EQ(out[2].bytes, std::string(1, kAck));
    for (std::size_t k = 1; k < out.size(); ++k) {
        EXPECT_GE(out[k].due, out[k - 1].due);
    }
}

} // namespace
} // namespace kestrova
