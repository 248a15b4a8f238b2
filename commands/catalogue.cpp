/*
 * Turns the text of the command box into its two help lines and a framing change.
 * LookUpCommandText takes the first case that applies: virtual-port mode, a single-character hint,
 * a comment, then a catalogue row. It keeps no state; the caller hands the returned effect to
 * ApplyModeEffect together with the current mode.
 */
#include "commands/catalogue.h"

namespace kestrova {

namespace {

constexpr std::string_view kUdvDescription = "UDV";
constexpr std::string_view kUdvFormat = "UDV mode";
constexpr std::string_view kCommentFormat = "(comment)";
// A label with an empty caption collapses; a single space keeps the help lines in place.
constexpr std::string_view kBlank = " ";
constexpr char kCommentMark = ';';

// ASCII only: bytes from 128 up belong to no alphabet the device knows and stay as they are.
char upperAscii(char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<char>(c - 'a' + 'A');
    }
    return c;
}

bool thirdCharFits(const CatalogueEntry& row, std::string_view text) {
    switch (row.condition) {
    case ThirdChar::Any:
    case ThirdChar::Otherwise:
        return true;
    case ThirdChar::Short:
        return text.size() == 2;
    case ThirdChar::Exact:
        // The size test has to come first: a two-character text has no third character to read, so
        // it falls through to a later row of the same key.
        return text.size() > 2 && text[2] == row.c3;
    }
    return false;
}

const CatalogueEntry* findRow(std::string_view text) {
    if (text.size() < 2) {
        return nullptr;
    }
    const char c1 = upperAscii(text[0]);
    // Only the first character is folded, so the second must match the row's case exactly.
    const char c2 = text[1];
    for (const CatalogueEntry& row : CatalogueTable()) {
        if (row.c1 == c1 && row.c2 == c2 && thirdCharFits(row, text)) {
            return &row;
        }
    }
    return nullptr;
}

const HintEntry* findHint(char c) {
    const char key = upperAscii(c);
    for (const HintEntry& hint : HintTable()) {
        if (hint.key == key) {
            return &hint;
        }
    }
    return nullptr;
}

} // namespace

CommandLookup LookUpCommandText(std::string_view text, bool udvMode) {
    if (udvMode) {
        return {std::string(kUdvDescription), std::string(kUdvFormat), ModeEffect::SetStxEtx};
    }

    CommandLookup result{std::string(), std::string(kBlank), ModeEffect::Unchanged};
    // A lone ';' lands here and is looked up as a hint; it takes a second character to make the
    // text a comment.
    if (text.size() == 1) {
        if (const HintEntry* hint = findHint(text[0])) {
            result.format = hint->format;
        }
    } else if (!text.empty() && upperAscii(text[0]) == kCommentMark) {
        result.format = kCommentFormat;
    } else if (const CatalogueEntry* row = findRow(text)) {
        result.format = row->format;
        result.description = row->description;
        result.mode = row->mode;
    }

    // Hints and comments leave the description empty, as does a text that matched nothing.
    if (result.description.empty()) {
        result.description = kBlank;
    }
    return result;
}

std::uint8_t ApplyModeEffect(ModeEffect effect, std::uint8_t headerMode) {
    switch (effect) {
    case ModeEffect::SetStxEtx:
        return 0;
    case ModeEffect::SetSiSo:
        return 1;
    case ModeEffect::Unchanged:
        break;
    }
    return headerMode;
}

} // namespace kestrova
