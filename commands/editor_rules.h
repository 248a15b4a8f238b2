#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The command box's rules as plain functions over texts, so they can be checked without a
// window: look-ahead completion, edit tracking and the rule that adds an edited command to
// the list. The window applies the results to its widgets.
namespace kestrova {

// A command text with its leading and trailing blanks (spaces only) removed.
std::string_view TrimSpaces(std::string_view text);

// Lower case for the 8-bit text the device uses: ASCII letters and the Latin-1 capitals.
std::string LowerCase8Bit(std::string_view text);

// The key press that makes the following key release complete the text and refresh the
// help lines: a character from space to DEL.
inline bool IsLookAheadKey(int keyCode) {
    return keyCode >= 32 && keyCode <= 127;
}

// Completion of the box's text from the commands of the last opened file.
struct LookAheadCompletion {
    std::string text; // the typed text followed by the rest of the matching entry
    int selStart = 0; // the added part is selected, so the next key replaces it
    int selLength = 0;
};

// The first entry (lowest index) whose beginning equals the typed text, compared in lower
// case, completes it; an entry no longer than the text, or no match, gives nothing.
std::optional<LookAheadCompletion> CompleteFromLookAhead(std::string_view typed,
                                                         std::span<const std::string> lookAhead);

// Whether a change of the command text marks the list as edited. The flag is never cleared
// here: only a text equal to the entry the box had when it took the focus, with no entry
// selected, leaves it as it was.
bool CmdTableChangedAfterEdit(bool changedBefore, int selectedIndex, int focusListIndex,
                              std::string_view text, std::span<const std::string> entries);

} // namespace kestrova
