#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The toolbar as data: its buttons, their drop-down items, and what each string key does.
// The window dispatches clicks by key through this table, never by position.
namespace kestrova {

enum class ToolbarAction {
    FileNew,
    FileOpen,
    FileSaveAs,
    HeaderCycle, // framing mode moves on by one
    HeaderSet,   // framing mode := value
    ViewCycle,   // display mode moves on by one
    ViewSet,     // display mode := value
    InsertFromButton,
    InsertChar, // sInsChar := insChar
    Exit,
};

struct ToolbarKeyAction {
    std::string_view key;
    ToolbarAction action;
    std::uint8_t value;       // for HeaderSet / ViewSet
    std::string_view insChar; // for InsertChar
};

// nullptr for a key the toolbar does not know: such a click does nothing.
const ToolbarKeyAction* FindToolbarAction(std::string_view key);

struct ToolbarMenuItem {
    std::string_view caption;
    std::string_view key;
};

struct ToolbarButtonSpec {
    std::string_view caption;
    std::string_view key;
    std::string_view toolTip;
    std::span<const ToolbarMenuItem> menu; // empty: a plain button
};

// Left to right.
std::span<const ToolbarButtonSpec> ToolbarButtons();

// The cycling buttons: (mode + 1) mod 3, computed wide so the byte's top value is safe.
std::uint8_t NextCycledMode(std::uint8_t mode);

// The insert button's sInsChar from its caption: the caption from its first "<" on
// (empty when there is none).
std::string InsCharFromCaption(std::string_view caption);

// The escape that the insert button puts into the command text, chosen by the first four
// characters of sInsChar; unknown texts give an empty escape.
std::string_view EscapeForInsChar(std::string_view sInsChar);

// The command text with `escape` put in at the caret (characters before it); a selection
// after the caret stays in the text. The caret ends up behind the escape.
struct Insertion {
    std::string text;
    int caret = 0;
};
Insertion InsertAtCaret(std::string_view text, int caret, std::string_view escape);

} // namespace kestrova
