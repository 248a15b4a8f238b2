#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/profile_file.h"

// The program's settings over a profile text: what is stored under which key, in which
// written form, and how it is read back. Applying the values to the window is the caller's job.
namespace kestrova {

// Values are read as if into a 40-character buffer, the last file's path into 255.
inline constexpr std::size_t kValueReadLimit = 39;
inline constexpr std::size_t kLastFileReadLimit = 254;

// A number parsed from the start of the text: blanks are skipped, then an optional sign,
// digits with an optional "." and fraction, and an optional exponent ("e" or "E", optional
// sign, digits). Parsing stops at the first character that cannot continue the number; no
// number at all gives 0. overflow is set when the value is beyond the range of a double.
struct ParsedNumber {
    double value = 0.0;
    bool overflow = false;
};
ParsedNumber parseNumber(std::string_view text);

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
double roundHalfEven(double value);

// The parsed and rounded number in the target's range; nothing when it does not fit.
std::optional<std::int16_t> toInt16(std::string_view text);
std::optional<std::int32_t> toInt32(std::string_view text);
std::optional<std::uint8_t> toUint8(std::string_view text);

// True exactly when the text, upper-cased, is "TRUE".
bool parseBoolean(std::string_view text);

// Written forms: numbers with a sign position (" 3", "-3"), "True"/"False", and the font size
// as the shortest decimal that reads back as the same number ("8.25", "10").
std::string formatSignPosition(std::int64_t value);
std::string formatBoolean(bool value);
std::string formatSize(double size);

struct FontSpec {
    std::string name;
    double size = 0.0;
    bool bold = false;
    bool italic = false;
    bool strikethru = false;
    bool underline = false;
};

// A stored value the load could not take: the key, the value as read, and the value used
// instead (the key's default).
struct IgnoredSetting {
    std::string key;
    std::string value;
    std::string used;
};

// The line the window shows for an ignored value, ending in CR LF.
std::string IgnoredSettingLine(const IgnoredSetting& ignored);

struct LoadedSettings {
    std::int16_t comPort = 0;
    std::string settings;
    std::uint8_t headerMode = 0;
    std::uint8_t viewMode = 0;
    std::uint8_t clearMode = 0;
    std::string lastFileOpened;
    FontSpec font;
    // Filled by LoadSettings: the values it could not take, in the keys' order.
    std::vector<IgnoredSetting> ignored;
};

// Reads "ComPort" to "TermUnderline" in that order into inOut. A missing key takes its
// default (the font keys: the font's current value); a key present with an empty value leaves
// its target unchanged. A number that does not fit its target is ignored: that key takes its
// default as if it were missing, it is listed in inOut.ignored, and the load goes on with the
// next key, so one bad value cannot cost the others (nor, once saved, wipe them from the
// file). Returns true when a value was ignored.
bool LoadSettings(const ProfileText& profile, LoadedSettings& inOut);

// Writes the keys of "COMSettings", "MenuSettings", "FileSettings" and "FontSettings" in the
// order above, "LastFileOpened" even when empty. A value the profile cannot hold (a line
// break in it) is not written and the key keeps its old line; returns false when that happened.
bool SaveSettings(ProfileText& profile, const LoadedSettings& values);

// Window placement in twips; windowState 0 normal, 1 minimized, 2 maximized.
struct Placement {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int16_t windowState = 0;
};

// The stored placement, clamped to the screen. Without a usable "Settings" (empty, no ",",
// or a number beyond 32 bits) the four values come from current; a list with fewer than four
// numbers takes the missing ones from current. The window state is the absolute value of
// "WindowState" (0 when missing or empty; current's when it does not fit 16 bits).
Placement LoadWindowPlacement(const ProfileText& profile, Placement current,
                              std::int32_t screenWidthTw, std::int32_t screenHeightTw);

// Writes "Settings" (" 435, 60, 9885, 6225": top, left, width, height) then "WindowState".
bool SaveWindowPlacement(ProfileText& profile, const Placement& placement);

// The folder of the executable, its separator, the file name up to its first "." and ".INI".
std::string GetIniFileName(std::string_view executablePath);

} // namespace kestrova
