/*
 * Holds the toolbar's tables and the small calculations behind its clicks. A button or menu item
 * carries a key, FindToolbarAction turns that key into an action with its value or insert text,
 * and the caller carries it out. For the insert button the text goes from the caption through
 * InsCharFromCaption and EscapeForInsChar to InsertAtCaret. The functions share only constant
 * tables.
 */
#include "commands/toolbar_rules.h"

#include <algorithm>
#include <array>

namespace kestrova {

namespace {

using enum ToolbarAction;

// Every key used by the buttons and menus below needs a row here, or its click finds no action.
// HeaderSet values 0 and 1 are the same numbers ApplyModeEffect returns for STX/ETX and SI/SO.
constexpr std::array kKeyActions{
    ToolbarKeyAction{"KEY_FILE_NEW", FileNew, 0, ""},
    ToolbarKeyAction{"KEY_FILE_OPEN", FileOpen, 0, ""},
    ToolbarKeyAction{"KEY_FILE_SAVE_AS", FileSaveAs, 0, ""},
    ToolbarKeyAction{"KEY_HDR", HeaderCycle, 0, ""},
    ToolbarKeyAction{"KEY_HDR_STX", HeaderSet, 0, ""},
    ToolbarKeyAction{"KEY_HDR_SI", HeaderSet, 1, ""},
    ToolbarKeyAction{"KEY_HDR_RAW", HeaderSet, 2, ""},
    ToolbarKeyAction{"KEY_DISP", ViewCycle, 0, ""},
    ToolbarKeyAction{"KEY_DISP_W_CTRL", ViewSet, 0, ""},
    ToolbarKeyAction{"KEY_DISP_W_CTRL_HEX", ViewSet, 1, ""},
    ToolbarKeyAction{"KEY_DISP_ALL_HEX", ViewSet, 2, ""},
    ToolbarKeyAction{"KEY_INS", InsertFromButton, 0, ""},
    ToolbarKeyAction{"KEY_INS_FS", InsertChar, 0, "<FS>"},
    ToolbarKeyAction{"KEY_INS_GS", InsertChar, 0, "<GS>"},
    ToolbarKeyAction{"KEY_INS_SUB", InsertChar, 0, "<SUB>"},
    ToolbarKeyAction{"KEY_INS_BEL", InsertChar, 0, "<BEL>"},
    ToolbarKeyAction{"KEY_EXIT", Exit, 0, ""},
};

constexpr std::array kHeaderMenu{
    ToolbarMenuItem{"<STX><ETX>{LRC}", "KEY_HDR_STX"},
    ToolbarMenuItem{"<SI><SO>{LRC}", "KEY_HDR_SI"},
    ToolbarMenuItem{"(none)", "KEY_HDR_RAW"},
};

constexpr std::array kDisplayMenu{
    ToolbarMenuItem{"Normal text, decode and show characters as <xxx>", "KEY_DISP_W_CTRL"},
    ToolbarMenuItem{"Normal text, show characters as hex <hh>", "KEY_DISP_W_CTRL_HEX"},
    ToolbarMenuItem{"Show all characters as hex <hh>", "KEY_DISP_ALL_HEX"},
};

constexpr std::array kInsertMenu{
    ToolbarMenuItem{"<FS>", "KEY_INS_FS"},
    ToolbarMenuItem{"<GS>", "KEY_INS_GS"},
    ToolbarMenuItem{"<SUB>", "KEY_INS_SUB"},
    ToolbarMenuItem{"<BEL>", "KEY_INS_BEL"},
};

// The menus are views of the arrays above, which live as long as the program, so the spans stay
// valid.
const std::array kButtons{
    ToolbarButtonSpec{"New", "KEY_FILE_NEW", "Clear current command set", {}},
    ToolbarButtonSpec{"Open", "KEY_FILE_OPEN", "Open a command set file", {}},
    ToolbarButtonSpec{"Save As", "KEY_FILE_SAVE_AS", "Save current command set as a file", {}},
    ToolbarButtonSpec{"Cmd Type", "KEY_HDR", "Select header/trailer characters", kHeaderMenu},
    ToolbarButtonSpec{"Display", "KEY_DISP", "Select data display type", kDisplayMenu},
    ToolbarButtonSpec{"<FS>", "KEY_INS", "Insert a control character in hex", kInsertMenu},
    ToolbarButtonSpec{"Exit", "KEY_EXIT", "Exit the program", {}},
};

struct InsEscape {
    std::string_view prefix; // the first four characters of sInsChar
    std::string_view escape;
};

// Prefixes are cut to four characters to match the lookup: <SUB> is searched as <SUB, so a fifth
// character here would never match. The escapes are visible text, a backslash, an x and two hex
// digits, not the control byte itself.
constexpr std::array kInsEscapes{
    InsEscape{"<FS>", "\\x1C"},
    InsEscape{"<GS>", "\\x1D"},
    InsEscape{"<SUB", "\\x1A"},
    InsEscape{"<BEL", "\\x07"},
};

} // namespace

const ToolbarKeyAction* FindToolbarAction(std::string_view key) {
    const auto* it = std::find_if(kKeyActions.begin(), kKeyActions.end(),
                                  [key](const ToolbarKeyAction& a) { return a.key == key; });
    return it == kKeyActions.end() ? nullptr : &*it;
}

std::span<const ToolbarButtonSpec> ToolbarButtons() {
    return kButtons;
}

std::uint8_t NextCycledMode(std::uint8_t mode) {
    // The steps run 0, 1, 2, 0; an out-of-range 255 becomes 256 mod 3, which is 1.
    return static_cast<std::uint8_t>((static_cast<int>(mode) + 1) % 3);
}

std::string InsCharFromCaption(std::string_view caption) {
    const auto lt = caption.find('<');
    return lt == std::string_view::npos ? std::string() : std::string(caption.substr(lt));
}

std::string_view EscapeForInsChar(std::string_view sInsChar) {
    const std::string_view prefix = sInsChar.substr(0, std::min<std::size_t>(4, sInsChar.size()));
    for (const InsEscape& e : kInsEscapes) {
        if (e.prefix == prefix) {
            return e.escape;
        }
    }
    return {};
}

Insertion InsertAtCaret(std::string_view text, int caret, std::string_view escape) {
    // Clamping makes a negative caret insert at the front and one past the end append.
    const std::size_t p =
        static_cast<std::size_t>(std::clamp(caret, 0, static_cast<int>(text.size())));
    Insertion result;
    result.text.reserve(text.size() + escape.size());
    result.text.append(text.substr(0, p));
    result.text.append(escape);
    result.text.append(text.substr(p));
    // With text AB, caret 1 and a four-character escape, the caret moves to 5, just before the B.
    result.caret = static_cast<int>(p + escape.size());
    return result;
}

} // namespace kestrova
