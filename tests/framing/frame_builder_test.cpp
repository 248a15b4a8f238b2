/*
 * Checks the step from typed text to the bytes that go out. ConvertToSendFormat converts escapes,
 * then modes 0 and 1 put a start and an end byte round the text and close with a check byte; the
 * udv rows come out exactly as typed. AddLRC and HeaderCaptionFor are also tested directly.
 */
#include "framing/frame_builder.h"

#include "bytes.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::bytes;

struct FrameCase {
    const char* name;
    std::string typed;
    std::uint8_t headerMode;
    bool udv;
    // In framed rows the last byte is the XOR of all that follows the start byte. For 08 in mode
    // 0: 30 ^ 38 ^ 03 = 0B; in mode 1 the end byte is 0E, which gives 06.
    std::string frame;
};

class ConvertToSendFormatTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ConvertToSendFormatTest, FramesExactly) {
    // A copy, because the function overwrites its argument and the parameter is const.
    std::string text = GetParam().typed;
    const std::string result = ConvertToSendFormat(text, GetParam().headerMode, GetParam().udv);
    EXPECT_EQ(result, GetParam().frame);
    EXPECT_EQ(text, GetParam().frame) << "the caller's text is replaced by the frame";
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ConvertToSendFormatTest,
    ::testing::Values(
        FrameCase{"Cmd44StxEtx", "44", 0, false, bytes({0x02, 0x34, 0x34, 0x03, 0x03})},
        FrameCase{"Cmd44SiSo", "44", 1, false, bytes({0x0F, 0x34, 0x34, 0x0E, 0x0E})},
        FrameCase{"Cmd44Raw", "44", 2, false, "44"},
        FrameCase{"Cmd08SiSo", "08", 1, false, bytes({0x0F, 0x30, 0x38, 0x0E, 0x06})},
        FrameCase{"Cmd08StxEtx", "08", 0, false, bytes({0x02, 0x30, 0x38, 0x03, 0x0B})},
        FrameCase{"EscapeBeforeLrc", "30\\x1C12", 0, false,
                  bytes({0x02, 0x33, 0x30, 0x1C, 0x31, 0x32, 0x03, 0x1F})},
        FrameCase{"EmptyStxEtx", "", 0, false, bytes({0x02, 0x03, 0x03})},
        FrameCase{"EmptySiSo", "", 1, false, bytes({0x0F, 0x0E, 0x0E})},
        FrameCase{"EmptyRaw", "", 2, false, ""},
        FrameCase{"UdvSentAsTyped", "30\\x1C12", 0, true, "30\\x1C12"},
        FrameCase{"UdvIgnoresSiSo", "30\\x1C12", 1, true, "30\\x1C12"},
        FrameCase{"Mode7FramesLikeRaw", "44", 7, false, "44"},
        FrameCase{"Mode255FramesLikeRaw", "ab\\x41", 255, false, "abA"},
        FrameCase{"StxEscapeGivesTwoStx", "\\x0244", 0, false,
                  bytes({0x02, 0x02, 0x34, 0x34, 0x03, 0x01})},
        FrameCase{"LrcMayBeNul", "\\x01\\x02", 0, false, bytes({0x02, 0x01, 0x02, 0x03, 0x00})},
        FrameCase{"HighBytesCovered", "\\xFF\\x80", 0, false,
                  bytes({0x02, 0xFF, 0x80, 0x03, 0xFF ^ 0x80 ^ 0x03})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddLRC, XorOfEveryByteAfterTheFirst) {
    // 37 ^ 32 = 05, and 05 ^ 03 = 06; the leading 02 stays out of the sum.
    std::string text = bytes({0x02, 0x37, 0x32, 0x03});
    AddLRC(text);
    EXPECT_EQ(text, bytes({0x02, 0x37, 0x32, 0x03, 0x06}));

    std::string single = bytes({0xAA});
    AddLRC(single);
    EXPECT_EQ(single, bytes({0xAA, 0x00})) << "the start character is not covered";

    // Even with nothing to cover, a check byte of 00 is appended, so the text grows to one byte.
    std::string empty;
    AddLRC(empty);
    EXPECT_EQ(empty, bytes({0x00}));
}

// A mode without a caption gives an empty optional, although framing accepts such modes and adds
// nothing.
TEST(HeaderCaption, NamesTheThreeModesAndLeavesOthers) {
    EXPECT_EQ(HeaderCaptionFor(0), "STX/ETX");
    EXPECT_EQ(HeaderCaptionFor(1), "SI/SO");
    EXPECT_EQ(HeaderCaptionFor(2), "raw");
    EXPECT_FALSE(HeaderCaptionFor(3).has_value());
    EXPECT_FALSE(HeaderCaptionFor(255).has_value());
}

} // namespace
} // namespace kestrova
