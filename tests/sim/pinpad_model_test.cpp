/*
 * Checks PinPadModel without faults: how it cuts incoming bytes into frames or lines, what it
 * answers, and when. A test passes bytes and a time in seconds to receive, then reads the queued
 * chunks with takeOutput, or with takeDue when the release time matters. In the framed dialect a
 * complete frame gets an ACK or NAK first, then a response if the command is known, and for SI
 * commands an EOT. Several expected responses also go through the host's decoder, so the model and
 * the decoder must agree. The Udv dialect, tested last, works with text lines and sends no
 * acknowledgements.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/pinpad_model.h"
#include "sim_test_support.h"

namespace kestrova {
namespace {

using namespace simtest;

std::string allBytes(const std::vector<Chunk>& chunks) {
    std::string bytes;
    for (const Chunk& chunk : chunks) {
        bytes += chunk.bytes;
    }
    return bytes;
}

TEST(PinPadModel, FrameOf44IsAcknowledgedAndAnsweredOnTime) {
    PinPadModel model;
    // The LRC is the XOR of the bytes after STX up to and including ETX: 34 ^ 34 ^ 03 = 03 in hex,
    // which is why the last two bytes are equal.
    model.receive(std::string("\x02\x34\x34\x03\x03", 5), 10.0);

    ASSERT_EQ(model.receivedFrames().size(), 1u);
    EXPECT_EQ(model.receivedFrames()[0], std::string("\x02\x34\x34\x03\x03", 5));
    const std::vector<Chunk> out = model.takeOutput();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes, std::string(1, kAck));
    EXPECT_DOUBLE_EQ(out[0].due, 10.005);
    EXPECT_EQ(out[1].bytes, framed(kStx, "44KT-PP 01.02.03"));
    EXPECT_DOUBLE_EQ(out[1].due, 10.030);
    // The host's device test wants at least 16 bytes beginning STX "44".
    EXPECT_GE(out[1].bytes.size(), 16u);
    EXPECT_EQ(model.acksSent(), 1);
}

// One command with its expected answer. The command and response bodies carry no framing; the test
// wraps both with the same start character. An empty `decoded` means the decoder has no text for
// that response.
struct CommandCase {
    const char* name;
    char start;
    std::string command;
    std::string responseBody;
    std::string decoded;
    bool thenEot;
};

class KnownCommand : public ::testing::TestWithParam<CommandCase> {};

// Checks the exact bytes before the decoded text, so a failure shows whether the model or the
// decoder disagrees with the table.
TEST_P(KnownCommand, AnswersFrameThatDecodesAsIntended) {
    const CommandCase& c = GetParam();
    PinPadModel model;
    model.receive(framed(c.start, c.command), 0.0);

    std::vector<Chunk> out = model.takeOutput();
    ASSERT_EQ(out.size(), c.thenEot ? 3u : 2u);
    EXPECT_EQ(out[0].bytes, std::string(1, kAck));
    const std::string expected = framed(c.start, c.responseBody);
    EXPECT_EQ(out[1].bytes, expected) << FormatForDisplay(out[1].bytes, 0);
    EXPECT_TRUE(FrameLrcIsValid(out[1].bytes));
    EXPECT_EQ(decodedLine(out[1].bytes), c.decoded);
    if (c.thenEot) {
        EXPECT_EQ(out[2].bytes, std::string(1, kEot));
        EXPECT_GT(out[2].due, out[1].due);
    }
}

// A separate string rather than an escape inside the literals: in "\x1CAB" the letters A and B
// would be read as more hex digits.
const std::string kFs = "\x1C";

INSTANTIATE_TEST_SUITE_P(
    Responses, KnownCommand,
    ::testing::Values(
        CommandCase{"Firmware", kStx, "44", "44KT-PP 01.02.03",
                    "Decoded response -> Firmware/Revision: KT-PP 01.02.03", false},
        CommandCase{"CancelSession", kStx, "72", "720", "", false},
        CommandCase{"Keypress", kStx, "40030", "405", "Decoded response -> Key '5' pressed", false},
        CommandCase{"Counter", kStx, "53", "530000", "Decoded response -> Transaction Counter=0000",
                    false},
        CommandCase{"CounterReset", kStx, "54", "540", "Decoded response -> '0'=no errors", false},
        CommandCase{"KeySerialNumber", kStx, "55", "550FFFF9876543210E0",
                    "Decoded response -> '0'=no errors, Key Serial Number=FFFF9876543210E0", false},
        CommandCase{"DsnRead", kStx, "99", "990KTPP000000012345",
                    "Decoded response -> '0'=no errors, DSN=\"KTPP000000012345\"", false},
        CommandCase{"DsnInvalid", kStx, "99TOO-SHORT", "99q",
                    "Decoded response -> 'q'=DSN is invalid", false},
        CommandCase{
            "PinBlock", kStx, "304000123456789012" + kFs + "AB000001000", "3003F1C9A07B2D4E685",
            "Decoded response -> '0'=no errors, Encrypted PIN Block=3F1C9A07B2D4E685", false},
        CommandCase{"PinNoSeparator", kStx, "304000123456789012AB", "30g",
                    "Decoded response -> 'g'=Missing field seperator", false},
        CommandCase{"PinBadAccount", kStx, "3040001234X" + kFs + "AB100", "30a",
                    "Decoded response -> 'a'=Account Number invalid", false},
        CommandCase{"PinMissingKey", kStx, "304000" + kFs + "A", "30s",
                    "Decoded response -> 's'=Key number invalid", false},
        CommandCase{"PinBadAmount", kStx, "304000" + kFs + "AB1.00", "30b",
                    "Decoded response -> 'b'=amount field invalid", false},
        // The decoder reads SI frames one character late, so the last key digit is not shown.
        CommandCase{"LoadMasterKey", kSi, "0210123456789ABCDEF", "0210123456789ABCDEF",
                    "Decoded response -> MMK #1 set to 0123456789ABCDE (should now receive an "
                    "EOT)",
                    true},
        CommandCase{"CheckMasterKeyAbsent", kSi, "043", "040",
                    "Decoded response -> '0'=Selected MMK not loaded (should now receive an EOT)",
                    true}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// One model is used throughout, so each answer depends on the commands before it.
TEST(PinPadModel, CommandsThatChangeTheDeviceAreRemembered) {
    PinPadModel model;
    // Returns the response that follows the ACK, or an empty string if there was none. Taking the
    // output each time keeps old answers out of the next result; the EOT after an SI response is
    // ignored.
    const auto answerTo = [&model](char start, const std::string& command) {
        model.receive(framed(start, command), 0.0);
        std::vector<Chunk> out = model.takeOutput();
        return out.size() >= 2 ? out[1].bytes : std::string();
    };

    // The digit after 02 selects the key, here 7. A query with 04 then reports F for key 7, while
    // key 6 still reports 0.
    answerTo(kSi, "027FEDCBA9876543210");
    EXPECT_EQ(answerTo(kSi, "047"), framed(kSi, "04F"));
    EXPECT_EQ(decodedLine(answerTo(kSi, "047")),
              "Decoded response -> 'F'=Selected MMK loaded (should now receive an EOT)");
    EXPECT_EQ(answerTo(kSi, "046"), framed(kSi, "040"));

    EXPECT_EQ(answerTo(kStx, "99ABCDEF0123456789"), framed(kStx, "990ABCDEF0123456789"));
    EXPECT_EQ(answerTo(kStx, "99"), framed(kStx, "990ABCDEF0123456789"));

    // Each accepted PIN request adds one to the transaction counter, so two of them give 0002
    // until command 54 resets it.
    answerTo(kStx, "301234" + kFs + "AB100");
    answerTo(kStx, "301234" + kFs + "AB100");
    EXPECT_EQ(answerTo(kStx, "53"), framed(kStx, "530002"));
    answerTo(kStx, "54");
    EXPECT_EQ(answerTo(kStx, "53"), framed(kStx, "530000"));
}

TEST(PinPadModel, SettingsShapeTheAnswers) {
    PinPadSettings settings;
    settings.ksn.clear();
    settings.keyPressed = 'C';
    // The response has room for four digits, so 12345 is reported by its last four, 2345.
    settings.transactionCounter = 12345;
    PinPadModel model(settings);
    const auto answerTo = [&model](const std::string& command) {
        model.receive(framed(kStx, command), 0.0);
        std::vector<Chunk> out = model.takeOutput();
        return out.size() >= 2 ? decodedLine(out[1].bytes) : std::string();
    };
    EXPECT_EQ(answerTo("55"), "Decoded response -> 'v'=Key Serial Number not loaded yet");
    EXPECT_EQ(answerTo("4010"), "Decoded response -> Key 'C' pressed");
    EXPECT_EQ(answerTo("53"), "Decoded response -> Transaction Counter=2345");
}

// Acknowledging only says that the LRC was right. Commands 44 and 02 are known, but each counts
// only with its own start character: STX for 44 and SI for 02.
TEST(PinPadModel, UnknownOrWronglyFramedCommandIsOnlyAcknowledged) {
    for (const std::string& frame : {framed(kStx, "Q1"), framed(kStx, "4"), framed(kStx, ""),
                                     framed(kSi, "44"), framed(kStx, "02")}) {
        PinPadModel model;
        model.receive(frame, 0.0);
        const std::vector<Chunk> out = model.takeOutput();
        ASSERT_EQ(out.size(), 1u) << FormatForDisplay(frame, 0);
        EXPECT_EQ(out[0].bytes, std::string(1, kAck));
    }
}

TEST(PinPadModel, FrameWithWrongLrcGetsNakAndNoResponse) {
    PinPadModel model;
    std::string frame = framed(kStx, "44");
    // Flipping one bit of the last byte, the LRC, leaves the command itself intact. The refused
    // frame is still recorded as received.
    frame.back() ^= 0x01;
    model.receive(frame, 0.0);
    const std::vector<Chunk> out = model.takeOutput();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes, std::string(1, kNak));
    EXPECT_EQ(model.naksSent(), 1);
    ASSERT_EQ(model.receivedFrames().size(), 1u);
    EXPECT_EQ(model.receivedFrames()[0], frame);
}

TEST(PinPadModel, FrameSplitAtAnyPointIsTakenOnceComplete) {
    const std::string frame = framed(kStx, "44");
    // The cuts run from after the STX to just before the LRC, so neither part is ever empty and
    // the first is never a whole frame.
    for (std::size_t cut = 1; cut < frame.size(); ++cut) {
        PinPadModel model;
        model.receive(frame.substr(0, cut), 0.0);
        EXPECT_TRUE(model.pending().empty()) << "cut " << cut;
        model.receive(frame.substr(cut), 0.2);
        const std::vector<Chunk> out = model.takeOutput();
        ASSERT_EQ(out.size(), 2u) << "cut " << cut;
        EXPECT_EQ(out[0].bytes, std::string(1, kAck));
        // The delay counts from the arrival of the last part, 0.2 + 0.005, not from the first.
        EXPECT_DOUBLE_EQ(out[0].due, 0.205);
    }
}

TEST(PinPadModel, SeveralFramesAndNoiseInOneWrite) {
    PinPadModel model;
    // Appending the character '\0' adds a real zero byte; appending the literal "\0" would add
    // nothing.
    const std::string bytes =
        std::string("zz\xFF", 3) + framed(kStx, "72") + '\0' + framed(kStx, "44");
    model.receive(bytes, 0.0);
    ASSERT_EQ(model.receivedFrames().size(), 2u);
    EXPECT_EQ(allBytes(model.takeOutput()),
              std::string(1, kAck) + framed(kStx, "720") + kAck + framed(kStx, "44KT-PP 01.02.03"));
}

TEST(PinPadModel, EndCharacterInsideDataEndsTheFrame) {
    // The first ETX ends the frame, as on the host side: what follows is not part of it.
    PinPadModel model;
    // The literal is split so that the digit 4 is not read as part of the hex escape before it.
    // The byte after the first ETX, the second 4, is taken as the LRC.
    model.receive(std::string("\x02"
                              "4\x03"
                              "4\x03\x03",
                              6),
                  0.0);
    ASSERT_EQ(model.receivedFrames().size(), 1u);
    EXPECT_EQ(model.receivedFrames()[0], std::string("\x02"
                                                     "4\x03"
                                                     "4",
                                                     4));
}

TEST(PinPadModel, StaleStartCharacterIsDroppedAfterTheFrameTimeout) {
    // A lone STX followed much later by a good frame: the stale STX must not swallow it.
    PinPadModel late;
    late.receive(std::string(1, kStx), 0.0);
    late.receive(framed(kStx, "44"), 2.0);
    ASSERT_EQ(late.receivedFrames().size(), 1u);
    EXPECT_EQ(late.receivedFrames()[0], framed(kStx, "44"));
    EXPECT_EQ(late.acksSent(), 1);

    // Within the timeout the bytes are one frame, whose LRC then fails.
    PinPadModel soon;
    soon.receive(std::string(1, kStx), 0.0);
    soon.receive(framed(kStx, "44"), 0.5);
    // The first STX opens the frame, so the second one counts as data: 02 ^ 34 ^ 34 ^ 03 = 01 in
    // hex, but the frame carries 03.
    EXPECT_EQ(soon.naksSent(), 1);
}

// Single ACK and NAK bytes from the host are counted outside frames, and the stray x between them
// is skipped. One ACK from the first call and two from the second make 3.
TEST(PinPadModel, CountsHostAcknowledgements) {
    PinPadModel model;
    model.receive(framed(kStx, "44"), 0.0);
    model.receive(std::string(1, kAck), 0.1);
    model.receive(std::string{kNak, kAck, 'x', kAck}, 0.2);
    EXPECT_EQ(model.hostAcks(), 3);
    EXPECT_EQ(model.hostNaks(), 1);
    EXPECT_EQ(model.receivedFrames().size(), 1u);
}

// The ACK is due at 0.005, so asking at 0.004 yields nothing. A later call returns everything due
// by then as one string, in sending order.
TEST(PinPadModel, TakeDueReleasesOnlyWhatIsDue) {
    PinPadModel model;
    model.receive(framed(kSi, "041"), 0.0);
    EXPECT_EQ(model.takeDue(0.004), "");
    EXPECT_EQ(model.takeDue(0.010), std::string(1, kAck));
    ASSERT_TRUE(model.nextDue().has_value());
    EXPECT_DOUBLE_EQ(*model.nextDue(), 0.030);
    EXPECT_EQ(model.takeDue(1.0), framed(kSi, "040") + kEot);
    EXPECT_FALSE(model.nextDue().has_value());
}

// Undocking discards answers still waiting, and bytes arriving while undocked are not even
// recorded, so the frame count stays at 1.
TEST(PinPadModel, OutOfTheDockTheLineIsDead) {
    PinPadModel model;
    model.receive(framed(kStx, "44"), 0.0);
    model.setDocked(false);
    EXPECT_TRUE(model.pending().empty());
    model.receive(framed(kStx, "44"), 1.0);
    EXPECT_TRUE(model.pending().empty());
    EXPECT_EQ(model.receivedFrames().size(), 1u);

    model.setDocked(true);
    model.receive(framed(kStx, "44"), 2.0);
    EXPECT_EQ(model.takeOutput().size(), 2u);
}

TEST(PinPadModel, DropLineForgetsPartialInputAndUnsentOutput) {
    PinPadModel model;
    model.receive(framed(kStx, "44"), 0.0);
    // These are the first two bytes of a frame for command 72.
    model.receive(std::string("\x02"
                              "7",
                              2),
                  0.0);
    model.dropLine();
    EXPECT_TRUE(model.pending().empty());
    // With the earlier bytes these would complete a valid frame, since 37 ^ 32 ^ 03 = 06 in hex.
    // After dropLine they have no start character and count as noise. The record of frames already
    // received is kept.
    model.receive(std::string("2\x03\x06", 3), 0.1);
    EXPECT_TRUE(model.pending().empty());
    EXPECT_EQ(model.receivedFrames().size(), 1u);
}

// Gives each test a fresh model that speaks the Udv dialect from the start.
class UdvModel : public ::testing::Test {
protected:
    UdvModel() : model(udvSettings()) {}
    // Static because it runs while the fixture is still being constructed, before `model` exists.
    static PinPadSettings udvSettings() {
        PinPadSettings settings;
        settings.dialect = Dialect::Udv;
        return settings;
    }
    // Empties the queue, so each result holds only the answer to the bytes just sent.
    std::string answerTo(const std::string& bytes) {
        model.receive(bytes, 0.0);
        return allBytes(model.takeOutput());
    }
    PinPadModel model;
};

TEST_F(UdvModel, IdentificationAnswersAreLinesLongEnough) {
    const std::string version = answerTo("/ver\n");
    EXPECT_EQ(version, "Kestrova PIN-pad KT-PP 01.02.03\n");
    const std::string devVersion = answerTo("/get dev_version\n");
    EXPECT_EQ(devVersion, "dev_version: KT-PP 01.02.03\n");
    // The host counts an answer under 22 characters, line feed included, as none.
    EXPECT_GE(version.size(), 22u);
    EXPECT_GE(devVersion.size(), 22u);
}

TEST_F(UdvModel, PortNameAnswerPutsTheNumberWhereTheDriverQueryReadsIt) {
    model.settings().udvPortNumber = 12;
    const std::string answer = answerTo("/get port_name\n");
    ASSERT_NE(answer.find("COM"), std::string::npos);
    // Characters 28 to 30, counted from 1.
    ASSERT_GE(answer.size(), 30u);
    // substr counts from 0, so 27 is the 28th character. The two-digit number must be followed
    // directly by the line feed.
    EXPECT_EQ(answer.substr(27, 3), "12\n");
}

TEST_F(UdvModel, LinesSplitOrEndedByCrLfAndUnknownLines) {
    // Nothing is answered until the line feed arrives, and the delay counts from then: 0.1 + 0.030
    // = 0.130.
    model.receive("/v", 0.0);
    EXPECT_TRUE(model.pending().empty());
    model.receive("er\r\n", 0.1);
    const std::vector<Chunk> out = model.takeOutput();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].due, 0.130);
    EXPECT_EQ(out[0].bytes, "Kestrova PIN-pad KT-PP 01.02.03\n");

    // An empty line gets no answer at all, unlike an unknown command, which is echoed back in an
    // error line.
    EXPECT_EQ(answerTo("\n"), "");
    EXPECT_EQ(answerTo("44\n"), "unknown command: 44\n");
    // No acknowledgements in this dialect, even for a framed command.
    EXPECT_EQ(answerTo(framed(kStx, "44") + "\n").find(kAck), std::string::npos);
    // The recorded line was joined from its two parts and has lost its CR and LF.
    EXPECT_EQ(model.receivedLines().front(), "/ver");
}

} // namespace
} // namespace kestrova
