/*
 * Decides, over plain texts, how the command box completes what is typed and whether an edit
 * counts as a change to the list. The functions share no state: CompleteFromLookAhead folds case
 * through LowerCase8Bit, and the caller keeps the changed flag and passes it back in.
 */
#include "commands/editor_rules.h"

namespace kestrova {

std::string_view TrimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string LowerCase8Bit(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the range tests
        // below.
        const auto byte = static_cast<unsigned char>(c);
        const bool asciiCapital = byte >= 'A' && byte <= 'Z';
        // Latin-1 capitals 0xC0-0xDE, except the multiplication sign 0xD7.
        const bool latinCapital = byte >= 0xC0 && byte <= 0xDE && byte != 0xD7;
        if (asciiCapital || latinCapital) {
            c = static_cast<char>(byte + 0x20);
        }
    }
    return out;
}

std::optional<LookAheadCompletion> CompleteFromLookAhead(std::string_view typed,
                                                         std::span<const std::string> lookAhead) {
    const std::size_t n = typed.size();
    if (n == 0) {
        return std::nullopt;
    }
    const std::string typedLower = LowerCase8Bit(typed);
    for (const std::string& entry : lookAhead) {
        if (entry.size() < n || LowerCase8Bit(std::string_view(entry).substr(0, n)) != typedLower) {
            continue;
        }
        // An exact match ends the search even if a longer entry follows: typing AB with ab listed
        // before ABCD offers nothing.
        if (entry.size() == n) {
            return std::nullopt; // the text is already complete
        }
        LookAheadCompletion completion;
        // The typed case is kept: ab against ABCD gives abCD with selection start 2 and length 2.
        completion.text = std::string(typed) + entry.substr(n);
        completion.selStart = static_cast<int>(n);
        completion.selLength = static_cast<int>(entry.size() - n);
        return completion;
    }
    return std::nullopt;
}

bool CmdTableChangedAfterEdit(bool changedBefore, int selectedIndex, int focusListIndex,
                              std::string_view text, std::span<const std::string> entries) {
    if (selectedIndex < 0 && focusListIndex >= 0) {
        const auto index = static_cast<std::size_t>(focusListIndex);
        // An index past the end of the list counts as an empty entry, so only an empty text then
        // keeps the flag.
        const std::string_view focusEntry =
            index < entries.size() ? std::string_view(entries[index]) : std::string_view();
        if (text == focusEntry) {
            return changedBefore;
        }
    }
    return true;
}

} // namespace kestrova
