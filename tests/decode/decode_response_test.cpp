/*
 * Checks DecodeResponse, which takes a response in display form, its control bytes spelled out as
 * markers such as <STX>, and returns one line of explanation, or an empty string when it has
 * nothing to say. Most tests are lists of input and expected text run through expectAll. They go
 * from complete responses, through detail codes and rules for single commands, to frames that are
 * too short or carry the SI marker. The last tests feed in raw byte values and the output of
 * FormatForDisplay, the form in which responses arrive.
 */
#include "decode/decode_response.h"

#include "framing/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

// Stands before every result that is not empty; the expected texts below leave it out.
const std::string kLead = "Decoded response -> ";

struct Case {
    std::string input;
    std::string expected; // empty: the decoder has nothing to say
};

// An empty expected text means that the whole result is empty, lead included. A bare lead with
// nothing after it would therefore fail.
void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("input: " + c.input);
        const std::string want = c.expected.empty() ? std::string{} : kLead + c.expected;
        EXPECT_EQ(DecodeResponse(c.input), want);
    }
}

// The markers add ten characters, which matters wherever a rule goes by length: stx("230") is 13
// characters long.
std::string stx(const std::string& body) {
    return "<STX>" + body + "<ETX>";
}
// This start marker is one character shorter than "<STX>", so everything after it sits one
// position earlier than in an STX frame.
std::string si(const std::string& body) {
    return "<SI>" + body + "<SO>";
}

TEST(DecodeResponse, DocumentedExamples) {
    // Positions count from 1. Behind "<STX>" the command code takes 6 and 7, the result character
    // 8, and data or the digit of an x code starts at 9. A code without a text, such as x0 for
    // command 20, gives an empty result.
    expectAll({
        {stx("200"), "'0'=no errors"},
        {stx("3001234567890ABCDEF"), "'0'=no errors, Encrypted PIN Block=1234567890ABCDEF"},
        {stx("340123"), "'0'=no errors, CVV=123"},
        {stx("20x4"), "'x4'=Function Word invalid"},
        {stx("20x0"), ""},
        {stx("37x5"), "'x5'=Validation Data field is invalid"},
        {stx("37x4"), ""},
        {stx("407"), "Key '7' pressed"},
        {stx("40C"), "Key 'C' pressed"},
        {stx("40F"), ""},
        {stx("850"), "0=Command Accepted"},
        {stx("850STATUS"), "0=No Command Pending"},
        {stx("44V1.02"), "Firmware/Revision: V1.02"},
        {stx("30e"), ""},
        {"", ""},
        {"200 without a marker", ""},
        {si("040"), "'0'=Selected MMK not loaded (should now receive an EOT)"},
    });
}

TEST(DecodeResponse, FixedPositionExtracts) {
    // These values start at position 9 and have a fixed length. The PIN block takes 16 characters,
    // so for "300ABC" the cut reaches the end marker and runs out of text there.
    expectAll({
        {stx("310ABCDEF0123456789"), "'0'=no errors, PIN Offset=ABCDEF0123456789"},
        {stx("3201"), "'0'=no errors, was PIN correct?=1"},
        {stx("3300011223344556677"), "'0'=no errors, Encrypted Data=0011223344556677"},
        {stx("3601"), "'0'=no errors, PIN is correct=1"},
        {stx("3800"), "'0'=no errors, Solvix Offset Verify=0"},
        {stx("50012345678"), "'0'=no errors, switch data=12345678"},
        {stx("550FFFF9876543210E0"), "'0'=no errors, Key Serial Number=FFFF9876543210E0"},
        {stx("560A1B2C3"), "'0'=no errors, [KCV]=A1B2C3"},
        // A fixed cut longer than what is left stops at the end of the text.
        {stx("300ABC"), "'0'=no errors, Encrypted PIN Block=ABC<ETX>"},
        // A fixed cut that starts beyond the end gives nothing.
        {"<STX>300", "'0'=no errors, Encrypted PIN Block="},
    });
}

// Here the length of the whole response decides how much is cut out. The PVV gets the total less
// 13, for the 8 characters before it and the 5 of the end marker: stx("35012345") has 18, which
// leaves 5.
TEST(DecodeResponse, LengthRelativeExtracts) {
    const std::string macs = "11111111"
                             "22222222"
                             "33333333";
    const std::string ksn20 = "0123456789ABCDEF0123";
    const std::string epin = "EEEEEEEEEEEEEEEE";
    // For 71 the PIN block is found from the end: it starts at the total length less 20. With a
    // KSN of 20 and one separator the total is 50, so it starts at 30, right after the separator.
    expectAll({
        {stx("35012345"), "'0'=no errors, PVV=12345"},
        {stx("3704321"), "'0'=no errors, Solvix PIN=4321"},
        // The KSN runs to the end of the text, end character included.
        {stx("650AAAAAAAABBBBBBBBCCCCCCCCKSN0123456"),
         "'0'=no errors, [MAC1]=AAAAAAAA, [MAC2]=BBBBBBBB, [MAC3]=CCCCCCCC, "
         "[KSN]=KSN0123456<ETX>"},
        // KSN, one separator, then the encrypted PIN block.
        {stx("710" + ksn20 + "~" + epin), "'0'=no errors, [KSN]=" + ksn20 + ", [EPIN]=" + epin},
        {stx("71.:16::" + epin), "'0'=no errors, [LEN]=16, [EPIN]=" + epin},
        {stx("75" + macs + "|" + ksn20 + epin + "|"),
         "[MAC1]=11111111, [MAC2]=22222222, [MAC3]=33333333, [KSN]=" + ksn20 + ", [EPIN]=" + epin},
        {stx("4112345"), "String '1234' entered"},
        {si("023ABCDEF"), "MMK #3 set to ABCDE (should now receive an EOT)"},
    });
}

TEST(DecodeResponse, QuotedExtracts) {
    // The keystroke is whatever stands at position 9. With no key in the frame that is the first
    // character of the end marker, hence the "<".
    expectAll({
        {stx("510HELLO"), "'0'=no errors, display data=\"HELLO\""},
        {stx("990A1B2C3D4E5F60718"), "'0'=no errors, DSN=\"A1B2C3D4E5F60718\""},
        {stx("Z43k"), "Keystroke returned: \"k\""},
        {stx("Z43"), "Keystroke returned: \"<\""},
    });
}

TEST(DecodeResponse, DetailLists) {
    // The digit after the x is looked up in a list that belongs to the command, so x1 means one
    // thing for 20 and another for 37. A digit missing from the command's list gives an empty
    // result.
    expectAll({
        {stx("20x1"), "'x1'=No More FIT Tables Available"},
        {stx("20x9"), "'x9'=Bad Key Data (Key 2)"},
        {stx("20xA"), ""},
        {"<STX>20x", ""}, // no character at position 9
        {stx("37x1"), "'x1'=Account Number field is invalid"},
        {stx("38x2"), "'x2'=PVN size or type is bad"},
        {stx("38x3"), "'x3'=Invalid BIN"},
        {stx("38x5"), "'x5'=Validation Data field is invalid"},
        {stx("38x4"), ""},
        {stx("38x9"), ""},
    });
}

TEST(DecodeResponse, KeyPressRangesAreComparedAsText) {
    // Accepted keys are 0 to 9 and A to E. The cases sit on both ends of each range and on the
    // characters next to them, so a bound that is off by one fails.
    expectAll({
        {stx("400"), "Key '0' pressed"},
        {stx("409"), "Key '9' pressed"},
        {stx("40A"), "Key 'A' pressed"},
        {stx("40E"), "Key 'E' pressed"},
        {stx("40:"), ""}, // just after '9'
        {stx("40@"), ""}, // just before 'A'
        {stx("40/"), ""}, // just before '0'
        {stx("40a"), ""},
        {"<STX>40", ""},
        {"<STX>4", ""},
        {"<STX>", ""},
        // The key follows the first '>', whatever precedes it.
        {"x>405", "Key '5' pressed"},
    });
}

TEST(DecodeResponse, PendingStatusDependsOnLength) {
    // The length alone separates the two texts: up to 14 characters the command was accepted, and
    // from 15 on no command is pending, whatever the extra characters are.
    expectAll({
        {"<STX>850<ETX>", "0=Command Accepted"},     // 13
        {"<STX>8500<ETX>", "0=Command Accepted"},    // 14
        {"<STX>85000<ETX>", "0=No Command Pending"}, // 15
        {"<STX>850", "0=Command Accepted"},
    });
}

TEST(DecodeResponse, DateCommandBranches) {
    // The length is tested before the content. Up to 14 characters position 8 is read as a result,
    // so "230X" still means accepted; from 15 on the text from position 9 is a date of at most 8
    // characters.
    expectAll({
        {stx("230"), "'0'=No errors (Date accepted)"},
        {stx("23q"), "'q'=Date not set (invalid data)"},
        {stx("23Z"), "unknown response Z"},
        {stx("230X"), "'0'=No errors (Date accepted)"},   // length 14
        {stx("23012/31/99"), "Date retrieved: 12/31/99"}, // length 21
        {stx("230XY"), "Date retrieved: XY<ETX>"},        // length 15
        {"<STX>23", "unknown response "},                 // no result character
    });
}

TEST(DecodeResponse, KeySerialConfirmation) {
    // 20 characters, filling positions 8 to 27, so the confirmation digit is read at 28.
    const std::string ksn = "FFFF9876543210E00001";
    // A digit other than 0 or 1, or none at all, adds no confirmation text, and the message then
    // begins with the comma.
    expectAll({
        {stx("93" + ksn + "0"), "'0'=Confirmed, Current Key Serial Number=" + ksn},
        {stx("93" + ksn + "1"), "'1'=Not confirmed, Current Key Serial Number=" + ksn},
        {stx("93" + ksn + "7"), ", Current Key Serial Number=" + ksn},
        {stx("93ABC"), ", Current Key Serial Number=ABC<ETX>"},
    });
}

TEST(DecodeResponse, OtherPrefixRules) {
    // For 04 a missing result character reads the same as F; of the cases here only 0 gives the
    // text for a key that is not loaded.
    expectAll({
        {stx("530042"), "Transaction Counter=0042"},
        {si("04F"), "'F'=Selected MMK loaded (should now receive an EOT)"},
        {"<SI>04", "'F'=Selected MMK loaded (should now receive an EOT)"},
        // Prefixes are compared from the first character only.
        {"x" + stx("44V1.02"), ""},
        {"<STX>4", ""},
    });
}

// SI frames carry a four-character start marker, yet the table's positions assume "<STX>":
// their extracts and detail lookups land one character late.
TEST(DecodeResponse, SiFramesReadOneCharacterLate) {
    // In si("340123") the total of 14 less 13 leaves one character for the CVV, and position 9
    // holds the 2. The key of command 40 is not shifted, because it is found from the first ">"
    // and not by a fixed position.
    expectAll({
        {si("210"), "'0'=no errors"},
        {si("3001234567890ABCDEF"), "'0'=no errors, Encrypted PIN Block=234567890ABCDEF<"},
        {si("20x34"), "'x4'=Function Word invalid"},
        {si("20x4"), ""},
        {si("340123"), "'0'=no errors, CVV=2"},
        {si("40B"), "Key 'B' pressed"},
    });
}

// Responses shorter than a length-relative formula assumes: the extract is empty and the
// rest of the message stands.
TEST(DecodeResponse, ShortResponsesGiveEmptyExtracts) {
    // "<STX>340" has 8 characters, so its CVV length works out at 8 less 13, and a negative length
    // must give an empty text. A computed start of 0 gives nothing either, while a start of 1 is
    // valid and cuts 16 characters from the very beginning, marker included.
    expectAll({
        {"<STX>340", "'0'=no errors, CVV="},
        {"<STX>350", "'0'=no errors, PVV="},
        {"<STX>370", "'0'=no errors, Solvix PIN="},
        {"<STX>510", "'0'=no errors, display data=\"\""},
        {"x>340", "'0'=no errors, CVV="},
        {"<STX>650", "'0'=no errors, [MAC1]=, [MAC2]=, [MAC3]=, [KSN]="},
        {"<STX>650" + std::string(14, 'A'), // length 22: [KSN] length -1
         "'0'=no errors, [MAC1]=AAAAAAAA, [MAC2]=AAAAAA, [MAC3]=, [KSN]="},
        {"<STX>710", "'0'=no errors, [KSN]=, [EPIN]="},
        {"<STX>710" + std::string(12, 'A'), "'0'=no errors, [KSN]=, [EPIN]="}, // start 0
        {"<STX>710" + std::string(13, 'A'),                                    // start 1
         "'0'=no errors, [KSN]=, [EPIN]=<STX>710AAAAAAAA"},
        {"<STX>71.", "'0'=no errors, [LEN]=, [EPIN]="},
        {"<STX>41", "String '' entered"},
        {"<STX>44", "Firmware/Revision: "},
        {"<SI>02", "MMK # set to  (should now receive an EOT)"},
        {"<STX>75", "[MAC1]=, [MAC2]=, [MAC3]=, [KSN]=, [EPIN]="},
        {"<STX>75" + std::string(14, 'M'), // length 21: [EPIN] start 0
         "[MAC1]=MMMMMMMM, [MAC2]=MMMMMM, [MAC3]=, [KSN]=, [EPIN]="},
        {"<STX>93", ", Current Key Serial Number="},
        {"<STX>23", "unknown response "},
    });
}

TEST(DecodeResponse, EveryByteValueSurvivesInExtracts) {
    std::string data;
    // The counter is an int because a byte could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        data += static_cast<char>(b);
    }
    // The data contains "<" and ">" as well, so this passes only if the extract goes by position
    // and does not search for a marker.
    const std::string input = "<STX>44" + data + "<ETX>";
    const std::string result = DecodeResponse(input);
    EXPECT_EQ(result, kLead + "Firmware/Revision: " + data);

    // A NUL inside the key is an ordinary character, not the end of the text.
    EXPECT_EQ(DecodeResponse(std::string("<STX>20\0<ETX>", 13)), "");
    // The explicit lengths, 13 above and 6 here, count the NUL, which would otherwise end the
    // string early.
    EXPECT_EQ(DecodeResponse(std::string("<STX>\0", 6)), "");
}

// The receive handler hands over the frame rendered in display mode 0, without its LRC.
TEST(DecodeResponse, DecodesRenderedFrames) {
    // The literals are kept apart because a hex escape takes in every hex digit after it, and
    // "\x02" would swallow the 44.
    const std::string lrcless = std::string("\x02") + "44V1.02" + "\x03";
    EXPECT_EQ(DecodeResponse(FormatForDisplay(lrcless, 0)), kLead + "Firmware/Revision: V1.02");
    // Mode 0 spells out the SI and SO bytes, so the decoder sees the same text as si("040") gives.
    EXPECT_EQ(DecodeResponse(FormatForDisplay("\x0f"
                                              "040"
                                              "\x0e",
                                              0)),
              kLead + "'0'=Selected MMK not loaded (should now receive an EOT)");
    // The result character is a space, so the rendering must not trim or replace it; the decoder
    // names it in words because it would be invisible between the quotes.
    EXPECT_EQ(DecodeResponse(FormatForDisplay("\x02"
                                              "81 "
                                              "\x03",
                                              0)),
              kLead + "' ' (space)=no errors");
}

} // namespace
} // namespace kestrova
