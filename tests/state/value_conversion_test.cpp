/*
 * Pins how settings text becomes numbers and booleans, how values are written back, and how the
 * INI path comes from a program path. Integer conversions take the number at the start of the
 * text, round halves to even and only then check the target's range, giving no value outside it.
 * Text without a number counts as 0, not as an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "state/settings_io.h"

namespace kestrova {
namespace {

// Shared by two tests: value is the number as read in the first, and the rounded one in the
// rounding test.
struct NumberCase {
    const char* text;
    double value;
};

TEST(ParseNumber, ReadsFromTheStartOfTheText) {
    // An exponent counts only with digits after it, so "3e+" is 3. A sign must touch its number
    // ("- 2" is 0), a comma ends it, and 1e-400, too small for a double, is 0 without overflow.
    const NumberCase cases[] = {
        {" 3", 3},      {"3abc", 3},
        {"  -2", -2},   {"\t+7", 7},
        {"", 0},        {"abc", 0},
        {"-", 0},       {".", 0},
        {"-.5", -0.5},  {".25", 0.25},
        {"2.", 2},      {"8.25", 8.25},
        {"1e2", 100},   {"1E+2", 100},
        {"25e-1", 2.5}, {"3e", 3},
        {"3e+", 3},     {"3e-x", 3},
        {"1 2", 1},     {"7 ; dock", 7},
        {"1,5", 1},     {"- 2", 0},
        {"--2", 0},     {"0x10", 0},
        {"1.2.3", 1.2}, {"12345678901234567890", 12345678901234567890.0},
        {"1e-400", 0},  {"9600,e,7,1", 9600},
    };
    for (const NumberCase& c : cases) {
        const ParsedNumber parsed = parseNumber(c.text);
        EXPECT_FALSE(parsed.overflow) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(parsed.value, c.value) << '"' << c.text << '"';
    }
}

TEST(ParseNumber, ValuesBeyondADoubleOverflow) {
    EXPECT_TRUE(parseNumber("1e400").overflow);
    EXPECT_TRUE(parseNumber("-1e400").overflow);
    // Four hundred nines come to about 1e400, past the largest double (about 1.8e308), with no
    // exponent written.
    EXPECT_TRUE(parseNumber(std::string(400, '9')).overflow);
    // A huge exponent on zero is still zero, so the exponent alone must not decide overflow.
    EXPECT_FALSE(parseNumber("0e99999999999").overflow);
    EXPECT_FALSE(parseNumber("0." + std::string(400, '0') + "1").overflow);
}

TEST(RoundHalfEven, TakesHalvesToTheEvenNeighbour) {
    // Halves like 2.5 are exact in a double, so these are true ties. For "-0.5" a negative zero
    // would pass too, since it compares equal to 0.
    const NumberCase cases[] = {
        {"2.5", 2},   {"3.5", 4},   {"0.5", 0},  {"1.5", 2},  {"-0.5", 0},
        {"-1.5", -2}, {"-2.5", -2}, {"2.49", 2}, {"2.51", 3}, {"-2.51", -3},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(roundHalfEven(parseNumber(c.text).value), c.value) << c.text;
    }
}

TEST(IntegerConversion, ChecksTheTargetRange) {
    struct Case {
        const char* text;
        std::optional<int> asUint8;
        std::optional<int> asInt16;
    };
    // Rounding comes before the range check: 255.5 becomes 256 and no longer fits 8 bits, while
    // 254.5 becomes 254 and does. Likewise -32768.5 becomes -32768 and fits 16 bits, but 32767.5
    // becomes 32768 and does not.
    const Case cases[] = {
        {" 3", 3, 3},
        {"2.5", 2, 2},
        {"3.5", 4, 4},
        {"255", 255, 255},
        {"255.5", std::nullopt, 256},
        {"254.5", 254, 254},
        {"256", std::nullopt, 256},
        {"300", std::nullopt, 300},
        {"-1", std::nullopt, -1},
        {"-0.5", 0, 0},
        {"-0.6", std::nullopt, -1},
        {"32767", std::nullopt, 32767},
        {"32767.5", std::nullopt, std::nullopt},
        {"32768", std::nullopt, std::nullopt},
        {"-32768", std::nullopt, -32768},
        {"-32768.5", std::nullopt, -32768},
        {"-32769", std::nullopt, std::nullopt},
        {"1e400", std::nullopt, std::nullopt},
        {"junk", 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<std::uint8_t> u8 = toUint8(c.text);
        const std::optional<std::int16_t> i16 = toInt16(c.text);
        EXPECT_EQ(u8.has_value(), c.asUint8.has_value()) << c.text;
        // The check above lets the test go on after a mismatch, so both must hold a value before
        // they are read.
        if (u8 && c.asUint8) {
            EXPECT_EQ(*u8, *c.asUint8) << c.text;
        }
        EXPECT_EQ(i16.has_value(), c.asInt16.has_value()) << c.text;
        if (i16 && c.asInt16) {
            EXPECT_EQ(*i16, *c.asInt16) << c.text;
        }
    }
    EXPECT_EQ(toInt32("2147483647"), 2147483647);
    EXPECT_EQ(toInt32("2147483648"), std::nullopt);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, and its negation
    // would have a wider type.
    EXPECT_EQ(toInt32("-2147483648"), -2147483647 - 1);
}

TEST(ParseBoolean, OnlyTrueInAnyCaseIsTrue) {
    struct Case {
        const char* text;
        bool value;
    };
    // The whole text must match: "True!" and "Tru" are false, and so are the numbers 1 and -1.
    const Case cases[] = {{"True", true},   {"true", true}, {"TRUE", true},  {"tRuE", true},
                          {"1", false},     {"-1", false},  {"yes", false},  {"", false},
                          {"True!", false}, {"Tru", false}, {"False", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(parseBoolean(c.text), c.value) << c.text;
    }
}

TEST(WrittenForms, NumbersBooleansAndSizes) {
    // A number that is not negative gets a blank where the minus would stand.
    EXPECT_EQ(formatSignPosition(3), " 3");
    EXPECT_EQ(formatSignPosition(0), " 0");
    EXPECT_EQ(formatSignPosition(-3), "-3");
    EXPECT_EQ(formatSignPosition(-32768), "-32768");
    EXPECT_EQ(formatBoolean(true), "True");
    EXPECT_EQ(formatBoolean(false), "False");
    EXPECT_EQ(formatSize(8.25), "8.25");
    EXPECT_EQ(formatSize(10), "10");
    EXPECT_EQ(formatSize(9.75), "9.75");
    // Whatever form a size takes, it reads back as the same number.
    for (const double size : {0.1, 7.2, 1e21, 123456.789, 1.0 / 3.0}) {
        // Compared exactly, so the text must carry enough digits: 123456.789 cut to six would read
        // back as 123457.
        EXPECT_EQ(parseNumber(formatSize(size)).value, size) << formatSize(size);
    }
}

TEST(GetIniFileName, FolderSeparatorNameUpToTheFirstDotAndIni) {
    struct Case {
        const char* path;
        const char* ini;
    };
    // The first dot is looked for after the last separator, so the folder k.v2 stays whole while
    // tester.bin.old becomes tester.INI. Without a dot, .INI is just added.
    const Case cases[] = {
        {"C:\\Tools\\Tester.exe", "C:\\Tools\\Tester.INI"},
        {"/opt/kestrova/kestrova-tester", "/opt/kestrova/kestrova-tester.INI"},
        {"/opt/k.v2/tester.bin.old", "/opt/k.v2/tester.INI"},
        {"/tester", "/tester.INI"},
        {"tester.exe", "tester.INI"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetIniFileName(c.path), c.ini) << c.path;
    }
}

} // namespace
} // namespace kestrova
