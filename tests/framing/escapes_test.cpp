/*
 * Pins down how typed escapes become bytes: the table runs each text through ConvertHexValues and
 * then ConvertBackSlashes, both of which change the string in place. Hex2Dec is tested alone as a
 * one-character lookup. The plain tests after the table call the converters directly for
 * unfinished escapes and for the whole range of byte values.
 */
#include "framing/escapes.h"

#include "bytes.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::bytes;

TEST(Hex2Dec, SingleDigitsOfEitherCaseAndEverythingElseIsZero) {
    EXPECT_EQ(Hex2Dec("0"), 0);
    EXPECT_EQ(Hex2Dec("9"), 9);
    EXPECT_EQ(Hex2Dec("A"), 10);
    EXPECT_EQ(Hex2Dec("f"), 15);
    // Zero is also the result for "0", so the result alone cannot tell a zero digit from a refused
    // string.
    for (const char* other : {"", "G", "z", "10", "AB", " "}) {
        EXPECT_EQ(Hex2Dec(other), 0) << '"' << other << '"';
    }
}

// The name becomes part of the test's name, so googletest wants it unique and made of letters,
// digits and underscores. The texts are std::string so that a NUL inside them is compared too.
struct EscapeCase {
    const char* name;
    std::string typed;
    std::string expected; // after hex then backslash conversion
};

class EscapeConversion : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeConversion, GivesExactBytes) {
    std::string text = GetParam().typed;
    // Hex must come first. In ab\\X41 it turns the second backslash and X41 into A, leaving ab\A;
    // the other order would fold the pair to ab\X41, and the hex step would then give abA.
    ConvertHexValues(text);
    ConvertBackSlashes(text);
    EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, EscapeConversion,
    ::testing::Values(
        EscapeCase{"FieldSeparator", "30\\x1C12", bytes({0x33, 0x30, 0x1C, 0x31, 0x32})},
        EscapeCase{"LowerDigits", "ab\\x0d", std::string("ab\x0d")},
        EscapeCase{"UpperDigits", "ab\\X0D", std::string("ab\x0d")},
        EscapeCase{"FourCharsNeverConverted", "\\X41", "\\X41"},
        EscapeCase{"FourCharsLower", "\\x1C", "\\x1C"}, EscapeCase{"FiveChars", "A\\X41", "AA"},
        EscapeCase{"OneDigitKeepsTail", "ab\\X7Q", bytes({'a', 'b', 0x07, 'Q'})},
        EscapeCase{"NonHexCountsZero", "ab\\XZq", bytes({'a', 'b', 0x00, 'q'})},
        EscapeCase{"FirstDigitNotTested", "\\XG1xx", bytes({0x01, 'x', 'x'})},
        EscapeCase{"EscapeAtEndOneDigit", "abc\\X4", bytes({'a', 'b', 'c', 0x04})},
        EscapeCase{"ProducedBackslashReconverted", "ab\\X5CX41", "abA"},
        EscapeCase{"ProducedBackslashAtOneStays", "\\X5CX41", "\\X41"},
        EscapeCase{"DoubledBackslash", "a\\\\b", "a\\b"}, EscapeCase{"DoubledAlone", "\\\\", "\\"},
        EscapeCase{"FourBackslashes", "a\\\\\\\\b", "a\\\\b"},
        EscapeCase{"DoubledDoesNotProtectX", "ab\\\\X41", "ab\\A"},
        EscapeCase{"PlainText", "hello world", "hello world"},
        EscapeCase{"LoneBackslashSentAsTyped", "a\\b", "a\\b"},
        EscapeCase{"HighByte", "ab\\xFF", bytes({'a', 'b', 0xFF})},
        EscapeCase{"NulByte", "ab\\x00cd", bytes({'a', 'b', 0x00, 'c', 'd'})},
        EscapeCase{"SeveralEscapes", "\\x02AB\\x1CCD\\x03",
                   bytes({0x02, 'A', 'B', 0x1C, 'C', 'D', 0x03})}),
    [](const auto& info) { return std::string(info.param.name); });

// An unfinished escape at the end of a longer text has no digit to read. It must never
// read past the text; it goes out as typed.
TEST(ConvertHexValues, TrailingEscapeWithoutDigitStaysAsTyped) {
    // Each text is longer than four characters, because a four-character one stays as typed for
    // its length alone.
    for (std::string text :
         {std::string("abc\\X"), std::string("abcd\\x"), std::string("\\x41\\X")}) {
        const std::string before = text;
        ConvertHexValues(text);
        // With fewer than two characters the unsigned size() - 2 below would wrap round.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), before.substr(before.size() - 2));
    }
    std::string mixed = "\\x41\\X";
    ConvertHexValues(mixed);
    EXPECT_EQ(mixed, "A\\X");
}

// Every byte value survives conversion when it is not part of an escape.
TEST(ConvertHexValues, EveryByteValueSurvives) {
    std::string all;
    for (int v = 0; v < 256; ++v) {
        if (v != '\\') {
            all.push_back(static_cast<char>(v));
        }
    }
    std::string text = all;
    ConvertHexValues(text);
    ConvertBackSlashes(text);
    EXPECT_EQ(text, all);
}

TEST(ConvertHexValues, EveryEscapedValueBecomesThatByte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int v = 0; v < 256; ++v) {
        // High half first, then low: v = 28 gives the digits 1 and c. The leading ab makes the
        // text six characters long, enough for conversion.
        std::string text = std::string("ab\\x") + kDigits[v >> 4] + kDigits[v & 15];
        ConvertHexValues(text);
        EXPECT_EQ(text, std::string("ab") + static_cast<char>(v)) << v;
    }
}

} // namespace
} // namespace kestrova
