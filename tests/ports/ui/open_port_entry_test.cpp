/*
 * Checks the functions that read a port list entry or a driver's answer: the device path, the port
 * number by several rules, and the UDV marker. They work on text alone, without a dialog or a
 * port, and the tests mostly run tables of texts through them. Where no number can be read the
 * result is 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "ports/open_port_entry.h"

namespace kestrova {
namespace {

TEST(UdvDevicePath, TakesTheDescriptionBetweenArrowAndMarker) {
    // With no arrow the path starts at the beginning of the entry, with no marker it runs to the
    // end, and blanks around it are dropped. An empty entry still gives the bare prefix.
    struct Case {
        const char* entry;
        const char* path;
    };
    const Case cases[] = {
        {"Not Found->USB Reader (UDV port) on Not Found", "\\\\.\\USB Reader"},
        {"COM7->  Reader (UDV port) on 1", "\\\\.\\Reader"},
        // The marker is found in any letter case; only the first arrow separates.
        {"COM7->Reader->B (udv PORT) on 1", "\\\\.\\Reader->B"},
        {"Reader (UDV port) on 1", "\\\\.\\Reader"},
        {"->", "\\\\.\\"},
        {"", "\\\\.\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UdvDevicePath(c.entry), c.path) << c.entry;
    }
}

TEST(UdvEntryPortNumber, FollowsParenthesisedComThenLeadingCom) {
    // The named field tells whether a COM was found at all, so it can be true while number is 0.
    // Too many digits stop at kEntryNumberCap instead of overflowing.
    struct Case {
        const char* entry;
        bool named;
        std::int64_t number;
    };
    const Case cases[] = {
        {"COM3->Reader (UDV port) on 1", true, 3},
        {"COM5->Reader (UDV port) on 1", true, 5},
        {"Not Found->Reader (COM8) (UDV port) on Not Found", true, 8},
        {"Not Found->Reader (com12) (UDV port) on Not Found", true, 12},
        // "Com" of Communication is found; character 4 is a blank, then "Found": 0.
        {"Not Found->USB Communication Port (UDV port) on Not Found", true, 0},
        {"Not Found->Reader (UDV port) on Not Found", false, 0},
        {"COM99999999999999999999->x (UDV port) on 1", true, kEntryNumberCap},
        {"COM", true, 0},
        {"(COM", true, 0},
    };
    for (const Case& c : cases) {
        const UdvEntryNumber got = UdvEntryPortNumber(c.entry);
        EXPECT_EQ(got.named, c.named) << c.entry;
        EXPECT_EQ(got.number, c.number) << c.entry;
    }
}

TEST(DriverAnswerPortNumber, ReadsCharacters28To30) {
    const std::string prefix = "port_name: Kestrova UDV COM"; // 27 characters
    struct Case {
        std::string answer;
        std::int64_t number;
    };
    // The prefix fills 27 characters, so the number starts right behind it. At most three digits
    // count, 1234 giving 123, and the first character that is no digit ends the number.
    const Case cases[] = {
        {prefix + "12" + std::string(1, '\0') + "9", 12},
        {prefix + "7", 7},
        {prefix + "1234", 123},
        {prefix + "x12", 0},
        {prefix, 0},
        {"COM12", 0},
        {std::string(2000, '\0'), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriverAnswerPortNumber(c.answer), c.number) << c.answer;
    }
}

TEST(DialogPortNumber, DigitsAfterFirstExactCom) {
    struct Case {
        const char* entry;
        std::int64_t number;
    };
    const Case cases[] = {
        {"COM7->(physical port)", 7},
        {"COM10->(physical port)", 10},
        {"Not Found->Reader (COM8) (UDV port) on Not Found", 8},
        {"Not Found->USB Reader (UDV port) on Not Found", 0},
        {"com7->(physical port)", 0}, // the search is case-sensitive
        {"ab12", 12},                 // no COM: the digits from the third character
        {"", 0},
        {"CO", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DialogPortNumber(c.entry), c.number) << c.entry;
    }
}

TEST(ToPortNumber, OutOfRangeNamesNoPort) {
    // 32767 is the largest signed 16-bit value, the type the port numbers have here.
    EXPECT_EQ(ToPortNumber(32767), 32767);
    EXPECT_EQ(ToPortNumber(32768), 0);
    EXPECT_EQ(ToPortNumber(-1), 0);
    EXPECT_EQ(ToPortNumber(kEntryNumberCap), 0);
}

TEST(IsUdvEntry, MarkerIsExact) {
    EXPECT_TRUE(IsUdvEntry("COM7->X (UDV port) on 1"));
    // Stricter than UdvDevicePath, which finds the marker in any letter case.
    EXPECT_FALSE(IsUdvEntry("COM7->X (udv port) on 1"));
    EXPECT_FALSE(IsUdvEntry("COM7->(physical port)"));
}

} // namespace
} // namespace kestrova
