/*
 * Checks how raw bytes are turned into text for the screen. Most of it is a table of byte strings,
 * a mode number and the exact text FormatForDisplay must give; two loops then go through all
 * control characters and all 256 byte values. PrintableForm, which takes no mode, and the captions
 * of the modes are tested at the end. Inputs are built with bytes(), as they contain NUL and
 * values above 0x7F.
 */
#include "framing/display.h"

#include "bytes.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::bytes;

// One rendering to check. The name ends up in the test's name, so it needs to be unique and
// limited to letters and digits.
struct RenderCase {
    const char* name;
    std::string data;
    std::uint8_t mode;
    std::string shown;
};

class FormatForDisplayTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(FormatForDisplayTest, RendersExactly) {
    EXPECT_EQ(FormatForDisplay(GetParam().data, GetParam().mode), GetParam().shown);
}

// A complete frame with STX, "44", ETX and the LRC. The two equal digits cancel out in the XOR,
// which leaves 0x03, so the LRC looks like a second ETX in every rendering.
const std::string kFrame44 = bytes({0x02, 0x34, 0x34, 0x03, 0x03});

// Mode 0 writes control characters as names, mode 1 as hex, and mode 2 writes every byte as hex.
// DEL is the odd one: it has a name in mode 0 but passes through unchanged in mode 1. Bytes from
// 0x80 up are altered by mode 2 only, and the mode numbers tried above 2 act like mode 1.
INSTANTIATE_TEST_SUITE_P(
    Examples, FormatForDisplayTest,
    ::testing::Values(RenderCase{"Frame44Names", kFrame44, 0, "<STX>44<ETX><ETX>"},
                      RenderCase{"Frame44CtrlHex", kFrame44, 1, "<0x02>44<0x03><0x03>"},
                      RenderCase{"Frame44AllHex", kFrame44, 2, "<0x02><0x34><0x34><0x03><0x03>"},
                      RenderCase{"NulNames", bytes({0x00}), 0, "<NUL>"},
                      RenderCase{"NulCtrlHex", bytes({0x00}), 1, "<0x00>"},
                      RenderCase{"NulAllHex", bytes({0x00}), 2, "<0x00>"},
                      RenderCase{"DelNames", bytes({0x7F}), 0, "<DEL>"},
                      RenderCase{"DelCtrlHexAsItself", bytes({0x7F}), 1, bytes({0x7F})},
                      RenderCase{"DelAllHex", bytes({0x7F}), 2, "<0x7F>"},
                      RenderCase{"FsNames", bytes({0x1C}), 0, "<FS>"},
                      RenderCase{"FsCtrlHex", bytes({0x1C}), 1, "<0x1C>"},
                      RenderCase{"PrintableNames", "44", 0, "44"},
                      RenderCase{"PrintableCtrlHex", "44", 1, "44"},
                      RenderCase{"PrintableAllHex", "44", 2, "<0x34><0x34>"},
                      RenderCase{"EmptyNames", "", 0, ""}, RenderCase{"EmptyAllHex", "", 2, ""},
                      RenderCase{"LineBreaksNeverBreakLines", "a\r\nb", 0, "a<CR><LF>b"},
                      RenderCase{"LineBreaksHex", "a\r\nb", 1, "a<0x0D><0x0A>b"},
                      RenderCase{"HighBytesAsThemselves", bytes({0x80, 0xFF}), 0,
                                 bytes({0x80, 0xFF})},
                      RenderCase{"HighBytesAllHexUpper", bytes({0xAB, 0xFF}), 2, "<0xAB><0xFF>"},
                      RenderCase{"OtherModesLikeMode1", bytes({0x02, 'A', 0x7F}), 3, "<0x02>A\x7F"},
                      RenderCase{"Mode255LikeMode1", bytes({0x1F}), 255, "<0x1F>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatForDisplay, NamesEveryControlCharacter) {
    // The position in this list is the byte value, so the order matters: index 2 is STX and index
    // 27 is ESC.
    const char* names[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                           "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                           "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    for (int b = 0; b < 32; ++b) {
        EXPECT_EQ(FormatForDisplay(bytes({b}), 0), "<" + std::string(names[b]) + ">") << b;
    }
}

TEST(FormatForDisplay, AllHexIsSixTimesTheInputAndKeepsEveryByte) {
    std::string all;
    for (int v = 0; v < 256; ++v) {
        all.push_back(static_cast<char>(v));
    }
    const std::string shown = FormatForDisplay(all, 2);
    // Each byte becomes a token of six characters such as <0x41>, 1536 in all. This must hold
    // before the loop, because substr throws when it starts past the end.
    ASSERT_EQ(shown.size(), 6 * all.size());
    for (int v = 0; v < 256; ++v) {
        // The token of byte v starts at 6 * v, so 0x41, which is 65, is found at 390.
        EXPECT_EQ(shown.substr(6 * v, 6), HexToken(static_cast<unsigned char>(v)));
    }
}

// Differs from mode 0 for bytes from 0x80 up, which become hex tokens here: 0xEE gives <0xEE>.
// Angle brackets, backslashes and wildcards in the data are left as they are and not escaped.
TEST(PrintableForm, NamesControlCharactersAndWritesHighBytesAsHexTokens) {
    const std::pair<std::string, std::string> cases[] = {
        {bytes({0x02, '7', '2', '0', 0x03}), "<STX>720<ETX>"},
        {bytes({'4', '4', 0xEE, 0x7F, 0x80, 0xFF}), "44<0xEE><DEL><0x80><0xFF>"},
        {"plain <text> \\ *?", "plain <text> \\ *?"},
        {"", ""},
    };
    for (const auto& [data, shown] : cases) {
        EXPECT_EQ(PrintableForm(data), shown);
    }
}

TEST(ViewCaption, NamesTheThreeModesAndLeavesOthers) {
    EXPECT_EQ(ViewCaptionFor(0), "Disp ASCII");
    EXPECT_EQ(ViewCaptionFor(1), "Disp Hex");
    EXPECT_EQ(ViewCaptionFor(2), "All Hex");
    // A number without a caption gives an empty optional rather than an empty or default text, so
    // callers have to check before using it.
    EXPECT_FALSE(ViewCaptionFor(3).has_value());
}

} // namespace
} // namespace kestrova
