/*
 * Checks that a text of baud, parity, data bits and stop bits parses into its fields, formats back
 * in one normal form, and is refused with an error that points to what is wrong.
 */
#include <gtest/gtest.h>

#include "link/line_settings.h"

namespace kestrova {
namespace {

TEST(LineSettings, ParsesTheFieldsAndFormatsThemBack) {
    struct Case {
        const char* text;
        int baud;
        char parity;
        int dataBits;
        StopBits stop;
        const char* formatted;
    };
    // The formatted text need not equal the input: parity comes back in lower case and spaces
    // around fields are dropped, so " 1200 , o , 5 , 1.5 " returns as "1200,o,5,1.5".
    const Case cases[] = {
        {"9600,e,7,1", 9600, 'e', 7, StopBits::One, "9600,e,7,1"},
        {"115200,N,8,2", 115200, 'n', 8, StopBits::Two, "115200,n,8,2"},
        {" 1200 , o , 5 , 1.5 ", 1200, 'o', 5, StopBits::OneAndHalf, "1200,o,5,1.5"},
        {"300,m,6,1", 300, 'm', 6, StopBits::One, "300,m,6,1"},
        {"19200,s,8,1", 19200, 's', 8, StopBits::One, "19200,s,8,1"},
    };
    for (const Case& c : cases) {
        const LineSettingsParse parsed = ParseLineSettings(c.text);
        ASSERT_TRUE(parsed.ok) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.settings.baud, c.baud) << c.text;
        EXPECT_EQ(parsed.settings.parity, c.parity) << c.text;
        EXPECT_EQ(parsed.settings.dataBits, c.dataBits) << c.text;
        EXPECT_EQ(parsed.settings.stopBits, c.stop) << c.text;
        EXPECT_EQ(FormatLineSettings(parsed.settings), c.formatted);
    }
}

TEST(LineSettings, RefusesUnusableTextsNamingTheField) {
    struct Case {
        const char* text;
        const char* mentions;
    };
    // A wrong number of fields, three or five, is answered with the expected form rather than with
    // one field's name. 99999999999999 does not fit a 32-bit int, and 1.0 is refused though 1
    // passes, so stop bits are not compared by numeric value.
    const Case cases[] = {
        {"", "expected baud"},
        {"9600,e,7", "expected baud"},
        {"9600,e,7,1,1", "expected baud"},
        {"fast,e,7,1", "baud"},
        {"-9600,e,7,1", "baud"},
        {"0,e,7,1", "baud"},
        {"99999999999999,e,7,1", "baud"},
        {"9600,x,7,1", "parity"},
        {"9600,,7,1", "parity"},
        {"9600,ee,7,1", "parity"},
        {"9600,e,9,1", "data bits"},
        {"9600,e,4,1", "data bits"},
        {"9600,e,7,3", "stop bits"},
        {"9600,e,7,1.0", "stop bits"},
    };
    for (const Case& c : cases) {
        const LineSettingsParse parsed = ParseLineSettings(c.text);
        EXPECT_FALSE(parsed.ok) << c.text;
        EXPECT_NE(parsed.error.find(c.mentions), std::string::npos) << parsed.error;
    }
    // Bytes of every value are refused, never misread.
    const std::string binary("9600,e,7,\xff", 10);
    EXPECT_FALSE(ParseLineSettings(binary).ok);
}

} // namespace
} // namespace kestrova
