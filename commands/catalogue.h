#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The built-in knowledge of the device's command set: which code a command text starts with,
// what the device calls it, how its frame is laid out and which framing family it belongs to.
// Plain data and a pure lookup; the window shows the result and applies the mode.
namespace kestrova {

// What a recognised command does to the framing mode.
enum class ModeEffect { Unchanged, SetStxEtx, SetSiSo };

// What the two help lines under the command box show, and the framing change.
struct CommandLookup {
    std::string description;
    std::string format;
    ModeEffect mode = ModeEffect::Unchanged;
};

// How a catalogue row looks at the third character of the command text. Rows sharing a
// two-character key are tried in table order and the first one that fits wins, so an
// `Otherwise` row catches whatever its siblings before it did not.
enum class ThirdChar {
    Any,       // the row ignores the third character
    Short,     // the text is exactly the two key characters
    Exact,     // the third character is `c3`
    Otherwise, // anything the earlier rows of the same key did not take, short texts included
};

struct CatalogueEntry {
    char c1; // upper case where it is a letter; the text's first character is upper-cased
    char c2; // compared exactly as typed
    ThirdChar condition;
    char c3; // only meaningful for ThirdChar::Exact
    std::string_view format;
    std::string_view description;
    ModeEffect mode;
};

// Shown when the text is a single character: the codes that begin with it.
struct HintEntry {
    char key;
    std::string_view format;
};

std::span<const CatalogueEntry> CatalogueTable();
std::span<const HintEntry> HintTable();

// The lookup behind the command box's help lines. `udvMode` is true while the open port is the
// USB device's virtual port: then every text reads as "UDV" and the framing goes back to
// STX/ETX. The description is never empty (an empty one is shown as a single space).
CommandLookup LookUpCommandText(std::string_view text, bool udvMode);

// The framing mode after a lookup: 0 for STX/ETX, 1 for SI/SO, or the mode as it was.
std::uint8_t ApplyModeEffect(ModeEffect effect, std::uint8_t headerMode);

} // namespace kestrova
