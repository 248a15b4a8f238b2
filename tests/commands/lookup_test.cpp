/*
 * Pins what LookUpCommandText answers for a typed text: a description line, a format line and an
 * effect on the framing mode. One parameterised test body serves all the suites, which group their
 * cases by rule: unrecognised texts, hints, comments, third characters, and keys with a tail.
 * Further tests cover the UDV flag and ApplyModeEffect, then chain the two calls, feeding the
 * effect of each lookup into the current mode.
 */
#include "commands/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using std::string_literals::operator""s;

// One typed text and the full answer expected for it. A single space, not an empty string, is the
// expected value of a help line with nothing to show.
struct LookupCase {
    // A std::string, so that a NUL can stand in the text: "Z6\0"s has three characters, while the
    // plain literal would stop after two. Literals such as "\xF1" "1" are split because a hex
    // escape takes in every hex digit that follows it.
    std::string text;
    std::string description;
    std::string format;
    ModeEffect mode;
};

// googletest finds this by argument-dependent lookup and prints the text in place of a byte dump,
// so it has to stay in the namespace of LookupCase.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

// ApplyModeEffect turns these into a mode: Unchanged keeps the current one, SetStxEtx gives 0 and
// SetSiSo gives 1.
constexpr ModeEffect kSame = ModeEffect::Unchanged;
constexpr ModeEffect kStxEtx = ModeEffect::SetStxEtx;
constexpr ModeEffect kSiSo = ModeEffect::SetSiSo;

// Command 45 picks its format by the third character: 1 adds the message fields, 2 adds [TIME] as
// well, and anything else, a NUL or no third character included, gets this short form.
const std::string kFmt45Short = "<STX>45[MF]<ETX>{LRC}";
const std::string kFmt45One = "<STX>45[MF][<BEL>][MSG1]<FS>[MSG2]<ETX>{LRC}";
const std::string kFmt45Two = "<STX>45[MF][TIME][<BEL>][MSG1]<FS>[MSG2]<ETX>{LRC}";
const std::string kDesc45 = "Out-Of-Dock Advisory setup command";
// A dot in third place selects this format, and any other third character the one below. Bare "70"
// gets neither, only the advice "70 or 70.".
const std::string kFmt70Mmk = "<STX> 70. [ACCT] <FS> [KEY] [AMT] <ETX> {LRC}";
const std::string kFmt70Dukpt = "<STX> 70 [ACCT] <FS> [C/D] [AMT] <ETX> {LRC}";
// 96 follows the same rule as 70: "96." takes this format, "960" the plain one, and "96" alone
// leaves the mode as it is.
const std::string kFmt96Dot = "<STX> 96. [KX] [KN] [EWK_L] [EWK_R] <ETX> {LRC}";
const std::string kFmt96Plain = "<STX> 96 [KN] [WK] <ETX> {LRC}";
const std::string kFmtZ42 = "<STX> Z42 [TIME] <ETX> {LRC}";

// Carries no state of its own; it only ties the parameter type to the test body. A new group of
// cases needs just another instantiation.
class LookupTest : public ::testing::TestWithParam<LookupCase> {};

// Without their top bit the bytes F1 and DA would be q and Z, so the cases with high bytes fail if
// the lookup ever masks a character or upper-cases it by a code page.
TEST_P(LookupTest, ShowsTheExpectedHelpLinesAndMode) {
    const LookupCase& c = GetParam();
    // The flag is false throughout the suites, because with true the text would no longer matter.
    const CommandLookup got = LookUpCommandText(c.text, false);
    EXPECT_EQ(got.description, c.description);
    EXPECT_EQ(got.format, c.format);
    EXPECT_EQ(got.mode, c.mode);
}

// Nothing recognised: both help lines show a single space and the framing stays.
INSTANTIATE_TEST_SUITE_P(
    Unrecognised, LookupTest,
    ::testing::Values(LookupCase{"", " ", " ", kSame}, LookupCase{"1", " ", " ", kSame},
                      LookupCase{"x", " ", " ", kSame}, LookupCase{"01", " ", " ", kSame},
                      LookupCase{"11", " ", " ", kSame}, LookupCase{"25", " ", " ", kSame},
                      LookupCase{"Q3", " ", " ", kSame}, LookupCase{"ZA", " ", " ", kSame},
                      // c2 is compared as typed
                      LookupCase{"4a", " ", " ", kSame}, LookupCase{"qq", " ", " ", kSame},
                      LookupCase{"zz", " ", " ", kSame},
                      // an untrimmed line that begins with a space
                      LookupCase{" 44", " ", " ", kSame}, LookupCase{" 02", " ", " ", kSame},
                      LookupCase{"Z41", " ", " ", kSame}, LookupCase{"Z4x", " ", " ", kSame},
                      LookupCase{"Z61", " ", " ", kSame}, LookupCase{"Z6x", " ", " ", kSame},
                      // a zero byte in third place is a character, not
                      // the end of the text
                      LookupCase{"Z6\0"s, " ", " ", kSame}, LookupCase{"Z4\0"s, " ", " ", kSame},
                      // bytes from 128 up are not letters
                      LookupCase{"\xF1", " ", " ", kSame},
                      LookupCase{"\xF1"
                                 "1",
                                 " ", " ", kSame},
                      LookupCase{"\xDA"
                                 "1",
                                 " ", " ", kSame}));

// A single character shows the codes that begin with it, after upper-casing.
INSTANTIATE_TEST_SUITE_P(
    Hints, LookupTest,
    ::testing::Values(LookupCase{"0", " ", "02, 04, 07 or 08", kSame},
                      LookupCase{"4", " ", "40, 41, 42, 43, 44, or 45", kSame},
                      LookupCase{"7", " ", "70, 72, 74, 76 or 78", kSame},
                      LookupCase{"9", " ", "90, 92, 94, 95, 96, 97, 98 or 99", kSame},
                      LookupCase{"q", " ", "Q1, Q2 or Q4", kSame},
                      LookupCase{"Z", " ", "Z1, Z2, Z3, Z42, Z60, Z66 or Z8", kSame},
                      LookupCase{"z", " ", "Z1, Z2, Z3, Z42, Z60, Z66 or Z8", kSame},
                      LookupCase{";", " ", "(comment)", kSame}));

// Any text beginning with ";" is a comment, whatever follows.
INSTANTIATE_TEST_SUITE_P(Comments, LookupTest,
                         ::testing::Values(LookupCase{";;", " ", "(comment)", kSame},
                                           LookupCase{";02 load key", " ", "(comment)", kSame},
                                           LookupCase{";44", " ", "(comment)", kSame}));

// The rows that look at the third character.
INSTANTIATE_TEST_SUITE_P(
    ThirdCharacter, LookupTest,
    ::testing::Values(
        LookupCase{"45", kDesc45, kFmt45Short, kStxEtx},
        LookupCase{"451", kDesc45, kFmt45One, kStxEtx},
        LookupCase{"452", kDesc45, kFmt45Two, kStxEtx},
        LookupCase{"453", kDesc45, kFmt45Short, kStxEtx},
        LookupCase{"45.", kDesc45, kFmt45Short, kStxEtx},
        LookupCase{"4512345", kDesc45, kFmt45One, kStxEtx},
        LookupCase{"45\0"s, kDesc45, kFmt45Short, kStxEtx},
        LookupCase{"70", "70 command", "70 or 70.", kSame},
        LookupCase{"70.", "PIN Entry Request [MMK] command", kFmt70Mmk, kStxEtx},
        LookupCase{"70x", "PIN Entry Request [DUKPT] command", kFmt70Dukpt, kStxEtx},
        LookupCase{"701234\x1C"
                   "0100",
                   "PIN Entry Request [DUKPT] command", kFmt70Dukpt, kStxEtx},
        LookupCase{"96", "96 command", "96 or 96.", kSame},
        LookupCase{"96.", "Load Working Key command", kFmt96Dot, kStxEtx},
        LookupCase{"960", "Load Working Key command", kFmt96Plain, kStxEtx},
        LookupCase{"Z4", " ", "Z42", kSame}, LookupCase{"Z6", " ", "Z60 or Z66", kSame},
        LookupCase{"Z42", "Request Non-Coded Keystroke command", kFmtZ42, kSame},
        LookupCase{"z4230", "Request Non-Coded Keystroke command", kFmtZ42, kSame},
        LookupCase{"Z60", "PIN Entry Request command", "<STX> Z60. [ACCT] <ETX> {LRC}", kStxEtx},
        LookupCase{"z66", "Request MAC command",
                   "<STX> Z66 [PKT] [SEQ_NO] [MMK] <FS> [WRKKEY] <FS> [SEC_KEY] <FS> [MSGDAT] "
                   "<ETX> {LRC}",
                   kStxEtx}));

// Only the first character is upper-cased; what follows the key is ignored.
INSTANTIATE_TEST_SUITE_P(
    KeyAndTail, LookupTest,
    ::testing::Values(
        LookupCase{"q1", "Display SWIPE CARD command", "<STX> Q1 <ETX> {LRC}", kStxEtx},
        LookupCase{"z2", "Display A String command", "<STX> Z2 <SUB> [MESSAGE] <ETX> {LRC}",
                   kStxEtx},
        LookupCase{"02\\x01\\x23", "Load Multi-Master Key command", "<SI> 02 [KN] [MK] <SO> {LRC}",
                   kSiSo},
        LookupCase{"44 and anything", "Firmware Part Number And Version Request command",
                   "<STX> 44 <ETX> {LRC}", kStxEtx},
        LookupCase{"44\xFF\x80", "Firmware Part Number And Version Request command",
                   "<STX> 44 <ETX> {LRC}", kStxEtx}));

// The flag overrides the text entirely. The list has texts that would otherwise find nothing, a
// comment, "02", which would select SI/SO, and "Z42", which would keep the mode.
TEST(LookupUdv, EveryTextReadsAsUdvAndSelectsStxEtx) {
    for (const std::string& text : {""s, "1"s, ";x"s, "02"s, "Z42"s, "qq"s, " 44"s}) {
        SCOPED_TRACE(text);
        const CommandLookup got = LookUpCommandText(text, true);
        EXPECT_EQ(got.description, "UDV");
        EXPECT_EQ(got.format, "UDV mode");
        EXPECT_EQ(got.mode, ModeEffect::SetStxEtx);
    }
}

TEST(ApplyModeEffect, SetsOrKeepsTheMode) {
    // Besides 0 and 1 the list has numbers that neither framing sets, to show that Unchanged hands
    // back whatever it is given and that the other two effects ignore it.
    for (const std::uint8_t mode :
         {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{7}, std::uint8_t{255}}) {
        EXPECT_EQ(ApplyModeEffect(ModeEffect::Unchanged, mode), mode);
        EXPECT_EQ(ApplyModeEffect(ModeEffect::SetStxEtx, mode), 0);
        EXPECT_EQ(ApplyModeEffect(ModeEffect::SetSiSo, mode), 1);
    }
}

// The framing follows the commands looked up one after another, as the window applies them.
TEST(LookupModeFlow, SiSoCommandThenStxEtxCommand) {
    std::uint8_t headerMode = 0;
    // The doubled backslash makes this typed text, a backslash followed by x01, and not the byte
    // 1. What follows the key has no influence on the mode.
    headerMode = ApplyModeEffect(LookUpCommandText("02\\x01", false).mode, headerMode);
    EXPECT_EQ(headerMode, 1);
    // "70" is not yet a complete command, so the SI/SO framing of the step before stays.
    headerMode = ApplyModeEffect(LookUpCommandText("70", false).mode, headerMode);
    EXPECT_EQ(headerMode, 1);
    // A complete command of the other family switches back to 0.
    headerMode = ApplyModeEffect(LookUpCommandText("30", false).mode, headerMode);
    EXPECT_EQ(headerMode, 0);
    headerMode = ApplyModeEffect(LookUpCommandText("08", false).mode, headerMode);
    EXPECT_EQ(headerMode, 1);
    // Z42 is complete, yet it has no framing effect, so the mode set by 08 remains.
    headerMode = ApplyModeEffect(LookUpCommandText("Z42", false).mode, headerMode);
    EXPECT_EQ(headerMode, 1);
}

// Every step starts again from mode 2, so the rows do not depend on their order, and a 2
// afterwards proves that the lookup left the mode alone.
TEST(LookupModeFlow, UnframedModeChangesOnlyForCompleteCommands) {
    struct Step {
        const char* text;
        std::uint8_t modeAfter;
    };
    // Completeness decides: "70" keeps 2 while "70." gives 0, and "Z6" keeps 2 while "Z60" gives
    // 0. "453" gives 0 too, because 45 accepts any third character.
    const std::vector<Step> steps = {
        {"44", 0},  {"04", 1},  {"q4", 0},  {"07", 1},  {"Z8", 0},  {"453", 0}, {"70", 2},
        {"96", 2},  {"Z4", 2},  {"Z6", 2},  {"Z42", 2}, {"25", 2},  {"", 2},    {"7", 2},
        {";02", 2}, {"Z4x", 2}, {"70.", 0}, {"96x", 0}, {"Z60", 0}, {"Z66", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        const std::uint8_t after =
            ApplyModeEffect(LookUpCommandText(step.text, false).mode, std::uint8_t{2});
        EXPECT_EQ(after, step.modeAfter);
    }
}

} // namespace
} // namespace kestrova
