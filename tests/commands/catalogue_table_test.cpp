/*
 * Checks the rows of the command catalogue through LookUpCommandText, the same call that serves
 * typed text. Each row is turned into texts that must find it, a sample of rows is compared with
 * full wording, and lists of codes are checked for their framing family. The hints shown for a
 * single character are then compared with the rows in both directions, so a row added without its
 * hint, or a hint without its row, fails here.
 */
#include "commands/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

// Builds the shortest text that should find the row: the two key characters, plus a third only
// where the row's condition needs one. An Exact row for 4, 5 and 1 gives "451".
std::string textFor(const CatalogueEntry& row) {
    std::string text{row.c1, row.c2};
    switch (row.condition) {
    case ThirdChar::Exact:
        text += row.c3;
        break;
    case ThirdChar::Otherwise:
        text += 'x'; // no exact row of the catalogue names this character
        break;
    case ThirdChar::Any:
    case ThirdChar::Short:
        break;
    }
    return text;
}

// Changes A to Z only, whatever the locale; digits and other bytes pass through.
char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every row must be reachable: an earlier row of the same key must not swallow it.
TEST(CatalogueTable, EveryRowIsFoundByItsOwnKey) {
    ASSERT_FALSE(CatalogueTable().empty());
    for (const CatalogueEntry& row : CatalogueTable()) {
        std::string text = textFor(row);
        std::vector<std::string> texts = {text};
        // A Short row stands for a text that ends after its key, so a tail would lead to another
        // row: "70" and "70x" have different formats. For an Any row the 9 lands in third place,
        // where no Exact row of the same key may claim it.
        if (row.condition != ThirdChar::Short) {
            texts.push_back(text + "9Z;");
        }
        // Only the first character is lowered, since the second is compared as typed. The vector
        // already holds copies of the text, so they are not affected; for a key that starts with a
        // digit the same text is simply looked up again.
        text[0] = lowerAscii(text[0]);
        texts.push_back(text);
        for (const std::string& t : texts) {
            SCOPED_TRACE(t);
            const CommandLookup got = LookUpCommandText(t, false);
            EXPECT_EQ(got.format, row.format);
            // A row may have no description, and the lookup then shows a single space in its
            // place, as it does for "Z4".
            EXPECT_EQ(got.description, row.description.empty() ? " " : row.description);
            EXPECT_EQ(got.mode, row.mode);
        }
    }
}

// The data itself, checked against the device's documented names for a sample of rows.
TEST(CatalogueTable, SampleRowsHaveTheirTexts) {
    struct Expected {
        const char* text;
        const char* description;
        const char* format;
        ModeEffect mode;
    };
    // Texts are compared exactly, spacing included, and spacing differs between rows:
    // "<STX>37[BINLEN]" but "<STX> 44 <ETX>".
    const Expected expected[] = {
        {"02", "Load Multi-Master Key command", "<SI> 02 [KN] [MK] <SO> {LRC}",
         ModeEffect::SetSiSo},
        {"07", "DES Algorithm Reliability Test command",
         "<SI> 07 [TST_KEY] [TST_DATA] [CMP_DATA] <SO> {LRC}", ModeEffect::SetSiSo},
        {"20", "Load A FIT Table command",
         "<STX> 20 "
         "[BIN][FUNCT][VAL_PAD][VAL_LEN][VAL_DSP][OFF_LEN][OFF_DSP][PVKI][KEY1][DEC_TAB]<ETX>{LRC}",
         ModeEffect::SetStxEtx},
        {"37", "Solvix PIN Offset Request command",
         "<STX>37[BINLEN][BIN][PVNSIZ][PVNTYP][VALDSP][VALLEN][ACCT]<ETX>{LRC}",
         ModeEffect::SetStxEtx},
        {"44", "Firmware Part Number And Version Request command", "<STX> 44 <ETX> {LRC}",
         ModeEffect::SetStxEtx},
        {"50", "Set Or Request Soft Switches command", "<STX>50[SW][DATA]<ETX>{LRC}",
         ModeEffect::SetStxEtx},
        {"64", "Transaction Amount Authorization/Data Authentication Request command",
         "<STX> 64 [ACCT] <FS> [C/D] [AMT] [KSN] <ETX> {LRC}", ModeEffect::SetStxEtx},
        {"83", "Card Holder Data And PIN Entry Request command",
         "<STX> 83 [LINE1] <FS> [LINE2] <FS> [REQ] ([AMT] or [SWIPES]) <ETX> {LRC}",
         ModeEffect::SetStxEtx},
        {"98", "Delete Keys command", "<STX> 98 00=00 [KEYS] <ETX> {LRC}", ModeEffect::SetStxEtx},
        {"Q4", "Turn Card Reader On/Off command", "<STX> Q4 [FLG] <ETX> {LRC}",
         ModeEffect::SetStxEtx},
        {"Z3", "Display Rotating Messages command",
         "<STX> Z3 [CNT] <SUB> [MSG1] <FS> [MSG2] <ETX> {LRC}", ModeEffect::SetStxEtx},
        {"Z8", "Reset/Set Idle Prompt command", "<STX> Z8 [PROMPT] <ETX> {LRC}",
         ModeEffect::SetStxEtx},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        const CommandLookup got = LookUpCommandText(e.text, false);
        EXPECT_EQ(got.description, e.description);
        EXPECT_EQ(got.format, e.format);
        EXPECT_EQ(got.mode, e.mode);
    }
}

// Every code the device knows is recognised, in its framing family.
TEST(CatalogueTable, EveryKnownCodeIsRecognised) {
    const char* const siSo[] = {"02", "04", "07", "08"};
    // 70 and 96 appear with a third character because the bare codes leave the mode unchanged; Z60
    // and Z66 are written out because "Z6" alone only gets a hint.
    const char* const stxEtx[] = {
        "20", "21", "23", "24", "29", "30", "31", "32",  "33",  "34",  "35",  "36", "37",
        "38", "40", "41", "42", "43", "44", "45", "50",  "51",  "52",  "53",  "54", "55",
        "56", "57", "58", "60", "62", "64", "66", "70.", "70x", "72",  "74",  "76", "78",
        "80", "81", "82", "83", "85", "90", "92", "94",  "95",  "96.", "96x", "97", "98",
        "99", "Q1", "Q2", "Q4", "Z1", "Z2", "Z3", "Z60", "Z66", "Z8"};
    for (const char* text : siSo) {
        SCOPED_TRACE(text);
        const CommandLookup got = LookUpCommandText(text, false);
        // A single space is the description of an unrecognised text, so anything else means that a
        // row was found.
        EXPECT_NE(got.description, " ");
        EXPECT_EQ(got.mode, ModeEffect::SetSiSo);
    }
    for (const char* text : stxEtx) {
        SCOPED_TRACE(text);
        const CommandLookup got = LookUpCommandText(text, false);
        EXPECT_NE(got.description, " ");
        EXPECT_EQ(got.mode, ModeEffect::SetStxEtx);
    }
    // Z42 is recognised but does not touch the framing, which is why it belongs to neither list.
    const CommandLookup z42 = LookUpCommandText("Z42", false);
    EXPECT_NE(z42.description, " ");
    EXPECT_EQ(z42.mode, ModeEffect::Unchanged);
}

// Splits a hint at commas and spaces and drops the word "or". "40, 41, 42, 43, 44, or 45" gives
// six codes; the empty piece between a comma and the space after it is skipped.
std::vector<std::string> codesIn(const std::string& hint) {
    std::vector<std::string> codes;
    std::string current;
    for (char c : hint) {
        if (c == ',' || c == ' ') {
            if (!current.empty() && current != "or") {
                codes.push_back(current);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    // The last code has no separator behind it, so the loop leaves it in current.
    if (!current.empty() && current != "or") {
        codes.push_back(current);
    }
    return codes;
}

// The hints and the catalogue must agree: each code a hint offers is recognised, and each row's
// key is offered by the hint of its first character.
TEST(CatalogueTable, HintsAndRowsAgree) {
    // The first characters that have a list of codes as their hint. 1 has none, and ";" shows
    // "(comment)", which is not a list.
    const std::string hintKeys = "023456789QZ";
    for (char key : hintKeys) {
        // For a text of one character the lookup returns the hint in the format field.
        const std::string hint = LookUpCommandText(std::string(1, key), false).format;
        SCOPED_TRACE(hint);
        const std::vector<std::string> codes = codesIn(hint);
        // The shortest hint, "Q1, Q2 or Q4", has three codes. The bound also keeps the loop below
        // from passing on an empty list.
        ASSERT_GE(codes.size(), 3u);
        for (const std::string& code : codes) {
            SCOPED_TRACE(code);
            EXPECT_EQ(code[0], key);
            EXPECT_NE(LookUpCommandText(code, false).description, " ");
        }
    }
    // Only the two key characters are searched for, so rows that differ in the third character
    // share one mention, and a row for Z4 is satisfied by "Z42".
    for (const CatalogueEntry& row : CatalogueTable()) {
        const std::string hint = LookUpCommandText(std::string(1, row.c1), false).format;
        EXPECT_NE(hint.find(std::string{row.c1, row.c2}), std::string::npos)
            << row.c1 << row.c2 << " missing from " << hint;
    }
}

} // namespace
} // namespace kestrova
