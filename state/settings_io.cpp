/*
 * Turns profile text into typed settings and back, driven by a table in which each row knows how
 * to format and how to store one key. A load passes the text from getLimited() to the row's store;
 * a number that does not fit is replaced by the default and reported. The window placement is
 * handled apart from the table, as one key holds four numbers and the result is fitted to the
 * screen. Saving changes only the ProfileText in memory, so the caller still has to write it to
 * disk.
 */
#include "state/settings_io.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace kestrova {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSkippedBlank(char c) {
    return c == ' ' || c == '\t';
}

// Decimal exponent of the leading significant digit of "digits[.fraction]", read by
// from_chars only when it reports a value out of range: positive means too large.
long long leadingMagnitude(std::string_view mantissa, long long exponent) {
    // With exponent 0, "00123.4" has five whole digits and its first nonzero one at index 2,
    // giving 5 - 2 - 1 = 2; "0.004" has two zeros at the start of its fraction, giving 0 - 2 - 1 =
    // -3.
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    if (firstNonZero != std::string_view::npos) {
        return static_cast<long long>(whole.size() - firstNonZero) - 1 + exponent;
    }
    if (point == std::string_view::npos) {
        // A mantissa of zeros has no leading digit; the hugely negative result keeps it from
        // counting as too large, whatever the exponent.
        return std::numeric_limits<long long>::min() / 2;
    }
    const std::string_view fraction = mantissa.substr(point + 1);
    const std::size_t zeros = fraction.find_first_not_of('0');
    if (zeros == std::string_view::npos) {
        return std::numeric_limits<long long>::min() / 2;
    }
    return exponent - static_cast<long long>(zeros) - 1;
}

std::string toText(std::int64_t value) {
    return std::to_string(value);
}

// Rounding comes before the range check, so the check sees the number that is actually cast: for
// uint8, "255.4" becomes 255 and fits, "255.5" becomes 256 and is refused. The limits of the types
// used here are exact in a double; the upper limit of a 64-bit type would not be.
template <typename T> std::optional<T> toIntegral(std::string_view text) {
    const ParsedNumber number = parseNumber(text);
    if (number.overflow) {
        return std::nullopt;
    }
    const double rounded = roundHalfEven(number.value);
    if (rounded < static_cast<double>(std::numeric_limits<T>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<T>::max())) {
        return std::nullopt;
    }
    return static_cast<T>(rounded);
}

// One settings key: where it lives, its default, its read limit, how it is written and how
// a value read is stored (false: the number does not fit, which ends the load).
struct SettingsKey {
    std::string_view section;
    std::string_view key;
    std::string_view defaultValue;
    bool defaultIsCurrent; // the font keys: the current value, written as text, is the default
    std::size_t readLimit;
    std::string (*format)(const LoadedSettings&);
    // A lambda must capture nothing to convert to these pointers. When store returns false it has
    // left the target as it was, which LoadSettings() counts on if there is no default to store
    // instead.
    bool (*store)(std::string_view, LoadedSettings&);
};

bool storeUint8(std::string_view text, std::uint8_t& target) {
    const std::optional<std::uint8_t> value = toUint8(text);
    if (!value) {
        return false;
    }
    target = *value;
    return true;
}

// A new file gets its keys in this order, and ignored values are reported in it. The array size
// has to match the rows: a larger one would leave entries with null function pointers.
constexpr std::array<SettingsKey, 12> kSettingsKeys{{
    {"COMSettings", "ComPort", "1", false, kValueReadLimit,
     [](const LoadedSettings& s) { return formatSignPosition(s.comPort); },
     [](std::string_view text, LoadedSettings& s) {
         const std::optional<std::int16_t> value = toInt16(text);
         if (value) {
             s.comPort = *value;
         }
         return value.has_value();
     }},
    {"COMSettings", "Settings", "9600,e,7,1", false, kValueReadLimit,
     [](const LoadedSettings& s) { return s.settings; },
     [](std::string_view text, LoadedSettings& s) {
         s.settings = text;
         return true;
     }},
    {"MenuSettings", "HeaderMode", "0", false, kValueReadLimit,
     [](const LoadedSettings& s) { return formatSignPosition(s.headerMode); },
     [](std::string_view text, LoadedSettings& s) { return storeUint8(text, s.headerMode); }},
    {"MenuSettings", "ViewMode", "0", false, kValueReadLimit,
     [](const LoadedSettings& s) { return formatSignPosition(s.viewMode); },
     [](std::string_view text, LoadedSettings& s) { return storeUint8(text, s.viewMode); }},
    {"MenuSettings", "ClearMode", "1", false, kValueReadLimit,
     [](const LoadedSettings& s) { return formatSignPosition(s.clearMode); },
     [](std::string_view text, LoadedSettings& s) { return storeUint8(text, s.clearMode); }},
    {"FileSettings", "LastFileOpened", "", false, kLastFileReadLimit,
     [](const LoadedSettings& s) { return s.lastFileOpened; },
     [](std::string_view text, LoadedSettings& s) {
         s.lastFileOpened = text;
         return true;
     }},
    {"FontSettings", "TermBold", "", true, kValueReadLimit,
     [](const LoadedSettings& s) { return formatBoolean(s.font.bold); },
     [](std::string_view text, LoadedSettings& s) {
         s.font.bold = parseBoolean(text);
         return true;
     }},
    {"FontSettings", "TermItalic", "", true, kValueReadLimit,
     [](const LoadedSettings& s) { return formatBoolean(s.font.italic); },
     [](std::string_view text, LoadedSettings& s) {
         s.font.italic = parseBoolean(text);
         return true;
     }},
    {"FontSettings", "TermName", "", true, kValueReadLimit,
     [](const LoadedSettings& s) { return s.font.name; },
     [](std::string_view text, LoadedSettings& s) {
         s.font.name = text;
         return true;
     }},
    {"FontSettings", "TermSize", "", true, kValueReadLimit,
     [](const LoadedSettings& s) { return formatSize(s.font.size); },
     [](std::string_view text, LoadedSettings& s) {
         // The size keeps its fraction, so this key does not go through toIntegral() and refuses
         // only a number too large for a double.
         const ParsedNumber number = parseNumber(text);
         if (!number.overflow) {
             s.font.size = number.value;
         }
         return !number.overflow;
     }},
    {"FontSettings", "TermStrikethru", "", true, kValueReadLimit,
     [](const LoadedSettings& s) { return formatBoolean(s.font.strikethru); },
     [](std::string_view text, LoadedSettings& s) {
         s.font.strikethru = parseBoolean(text);
         return true;
     }},
    {"FontSettings", "TermUnderline", "", true, kValueReadLimit,
     [](const LoadedSettings& s) { return formatBoolean(s.font.underline); },
     [](std::string_view text, LoadedSettings& s) {
         s.font.underline = parseBoolean(text);
         return true;
     }},
}};

constexpr std::string_view kWindowSection = "WindowSettings";
constexpr std::string_view kPlacementKey = "Settings";
constexpr std::string_view kWindowStateKey = "WindowState";

// The numbers of the stored placement list; a position stays empty when the list ends before
// it. The character after each "," is the sign position: a blank there is skipped, a minus
// kept, so negative values and lists written without blanks read as what they say.
struct PlacementNumbers {
    std::array<std::optional<std::int32_t>, 4> values;
    bool overflow = false;
};

// The fourth piece is the whole rest of the text; parseNumber() stops at a further comma by
// itself. " 100,-50, 300, 400" splits into " 100", "-50", "300" and "400". In " 100, 200," the
// last piece is empty, so width and height stay empty and the caller keeps its current ones.
PlacementNumbers splitPlacement(std::string_view text) {
    PlacementNumbers numbers;
    std::string_view rest = text;
    for (std::size_t i = 0; i < numbers.values.size(); ++i) {
        const std::size_t comma =
            (i + 1 < numbers.values.size()) ? rest.find(',') : std::string_view::npos;
        const std::string_view piece = rest.substr(0, comma);
        const bool last = comma == std::string_view::npos;
        if (last && piece.find_first_not_of(" \t") == std::string_view::npos) {
            break;
        }
        const std::optional<std::int32_t> value = toInt32(piece);
        if (!value) {
            numbers.overflow = true;
            return numbers;
        }
        numbers.values[i] = *value;
        if (last) {
            break;
        }
        rest = rest.substr(comma + 1);
        if (!rest.empty() && rest.front() == ' ') {
            rest.remove_prefix(1);
        }
    }
    return numbers;
}

} // namespace

// Reads the number at the start and ignores what follows, so "12abc" gives 12 and "3e" gives 3.
// The text is scanned by hand first and from_chars gets only the accepted span: that keeps out
// words it would take by itself, such as "inf" and "nan", and allows a leading "+", which it does
// not accept.
ParsedNumber parseNumber(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && isSkippedBlank(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t mantissaBegin = pos;
    std::size_t digits = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0) {
        return {};
    }
    const std::string_view mantissa = text.substr(mantissaBegin, pos - mantissaBegin);

    // An exponent counts only when digits follow the "e" and its sign.
    long long exponent = 0;
    std::size_t end = pos;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t look = pos + 1;
        bool negativeExponent = false;
        if (look < text.size() && (text[look] == '+' || text[look] == '-')) {
            negativeExponent = text[look] == '-';
            ++look;
        }
        if (look < text.size() && isDigit(text[look])) {
            constexpr long long kExponentCap = 1'000'000;
            while (look < text.size() && isDigit(text[look])) {
                // The cap is tested before a digit is added, so the exponent reaches 9,999,999 at
                // most, far past a double's range. Further digits are still stepped over so that
                // end lands behind them.
                if (exponent < kExponentCap) {
                    exponent = exponent * 10 + (text[look] - '0');
                }
                ++look;
            }
            if (negativeExponent) {
                exponent = -exponent;
            }
            end = look;
        }
    }

    const std::string_view number = text.substr(mantissaBegin, end - mantissaBegin);
    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(number.data(), number.data() + number.size(), value);
    ParsedNumber parsed;
    // from_chars reports too large and too small with the same code. "1e400" has magnitude 400 and
    // is an overflow; "1e-400" has -400 and becomes 0.
    if (result.ec == std::errc::result_out_of_range) {
        if (leadingMagnitude(mantissa, exponent) > 0) {
            parsed.overflow = true;
            return parsed;
        }
        value = 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    if (!std::isfinite(value)) {
        parsed.overflow = true;
        return parsed;
    }
    parsed.value = negative ? -value : value;
    return parsed;
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. floor() goes down for negatives too,
// so -2.5 starts from -3, which is odd, and moves up to -2.
double roundHalfEven(double value) {
    if (!std::isfinite(value)) {
        return value;
    }
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        whole += 1.0;
    }
    return whole;
}

std::optional<std::int16_t> toInt16(std::string_view text) {
    return toIntegral<std::int16_t>(text);
}

std::optional<std::int32_t> toInt32(std::string_view text) {
    return toIntegral<std::int32_t>(text);
}

std::optional<std::uint8_t> toUint8(std::string_view text) {
    return toIntegral<std::uint8_t>(text);
}

bool parseBoolean(std::string_view text) {
    constexpr std::string_view kTrue = "TRUE";
    if (text.size() != kTrue.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != kTrue[i]) {
            return false;
        }
    }
    return true;
}

// The blank stands where a minus would, so 5 becomes " 5" and -5 becomes "-5". Reading drops it
// again: the profile trims it at the start of a value, and splitPlacement() skips it after a
// comma.
std::string formatSignPosition(std::int64_t value) {
    return value < 0 ? toText(value) : " " + toText(value);
}

std::string formatBoolean(bool value) {
    return value ? "True" : "False";
}

// to_chars without a precision writes the shortest text that reads back as the same double, so a
// font size used as its own default passes through LoadSettings() unchanged. It writes no
// terminating zero, hence the end taken from result.ptr.
std::string formatSize(double size) {
    if (!std::isfinite(size)) {
        return "0";
    }
    std::array<char, 64> buffer{};
    const std::to_chars_result result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), size);
    if (result.ec != std::errc()) {
        return "0";
    }
    return std::string(buffer.data(), result.ptr);
}

bool LoadSettings(const ProfileText& profile, LoadedSettings& inOut) {
    inOut.ignored.clear();
    for (const SettingsKey& entry : kSettingsKeys) {
        // The fallback is built before store can touch the target, so for the font keys it is the
        // value the caller passed in; a font key missing from the file is stored back unchanged.
        const std::string fallback =
            entry.defaultIsCurrent ? entry.format(inOut) : std::string(entry.defaultValue);
        const std::string value =
            profile.getLimited(entry.section, entry.key, fallback, entry.readLimit);
        // An empty value keeps what inOut already holds and is not reported. For "ComPort=99999"
        // store refuses, the fallback "1" is stored instead, and the report gets "99999" as the
        // value and "1" as the one used.
        if (value.empty() || entry.store(value, inOut)) {
            continue;
        }
        // Every default fits its own key; an empty one (the font keys' current value can
        // be no other) leaves the target as it is.
        if (!fallback.empty()) {
            entry.store(fallback, inOut);
        }
        std::string used = entry.format(inOut);
        if (!used.empty() && used.front() == ' ') {
            used.erase(0, 1); // the sign position of the written form
        }
        inOut.ignored.push_back({std::string(entry.key), value, std::move(used)});
    }
    return !inOut.ignored.empty();
}

std::string IgnoredSettingLine(const IgnoredSetting& ignored) {
    // A damaged file can hold any byte: control characters must not act on the pane.
    std::string value = ignored.value;
    for (char& c : value) {
        // The cast is needed where char is signed: there a byte such as 0xE9 is negative and would
        // pass for a control character.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F) {
            c = '?';
        }
    }
    return "*** Settings file: " + ignored.key + "=" + value + " does not fit and was ignored; " +
           ignored.key + " is " + ignored.used + " ***\r\n";
}

// A refused key does not stop the loop; the others are still set. set() refuses a value with a
// line break, which a text setting such as lastFileOpened can hold.
bool SaveSettings(ProfileText& profile, const LoadedSettings& values) {
    bool allWritten = true;
    for (const SettingsKey& entry : kSettingsKeys) {
        if (!profile.set(entry.section, entry.key, entry.format(values))) {
            allWritten = false;
        }
    }
    return allWritten;
}

Placement LoadWindowPlacement(const ProfileText& profile, Placement current,
                              std::int32_t screenWidthTw, std::int32_t screenHeightTw) {
    Placement placement = current;
    const std::string stored =
        profile.getLimited(kWindowSection, kPlacementKey, "", kValueReadLimit);
    // Text without a comma is not taken as a list, so the current placement stands. The stored
    // order is top, left, width, height, and a short list replaces only the leading ones.
    if (!stored.empty() && stored.find(',') != std::string::npos) {
        const PlacementNumbers numbers = splitPlacement(stored);
        if (!numbers.overflow) {
            placement.top = numbers.values[0].value_or(current.top);
            placement.left = numbers.values[1].value_or(current.left);
            placement.width = numbers.values[2].value_or(current.width);
            placement.height = numbers.values[3].value_or(current.height);
        }
    }

    // These steps also apply to the current placement when nothing was stored. They run before the
    // sums below, because a negative width would hide a left edge beyond the screen.
    if (placement.top < 0) {
        placement.top = 0;
    }
    if (placement.left < 0) {
        placement.left = 0;
    }
    if (placement.width < 0) {
        placement.width = screenWidthTw;
    }
    if (placement.height < 0) {
        placement.height = screenHeightTw;
    }
    // Sums in 64 bits: two large 32-bit values must not wrap and slip past the check.
    if (std::int64_t{placement.left} + placement.width > screenWidthTw) {
        // On a screen 15360 wide, left 12000 and width 5000 sum to 17000, so the window moves to
        // left 0 and takes the full 15360 instead of being shifted just far enough.
        placement.left = 0;
        placement.width = screenWidthTw;
    }
    if (std::int64_t{placement.top} + placement.height > screenHeightTw) {
        placement.top = 0;
        placement.height = screenHeightTw;
    }

    const std::string state =
        profile.getLimited(kWindowSection, kWindowStateKey, "", kValueReadLimit);
    const ParsedNumber number = parseNumber(state);
    if (number.overflow) {
        placement.windowState = current.windowState;
    } else {
        // The sign is dropped, so "-2" loads as 2; a magnitude above 32767 falls back to the
        // current state.
        const double magnitude = roundHalfEven(std::fabs(number.value));
        placement.windowState = magnitude > std::numeric_limits<std::int16_t>::max()
                                    ? current.windowState
                                    : static_cast<std::int16_t>(magnitude);
    }
    return placement;
}

bool SaveWindowPlacement(ProfileText& profile, const Placement& placement) {
    const std::string list =
        formatSignPosition(placement.top) + "," + formatSignPosition(placement.left) + "," +
        formatSignPosition(placement.width) + "," + formatSignPosition(placement.height);
    const bool listWritten = profile.set(kWindowSection, kPlacementKey, list);
    const bool stateWritten =
        profile.set(kWindowSection, kWindowStateKey, formatSignPosition(placement.windowState));
    return listWritten && stateWritten;
}

// The folder is split off first so that a dot in it is left alone; the name is then cut at its
// first dot. "C:\My.App\term.v2.exe" becomes "C:\My.App\term.INI", and a path without a separator
// gives a bare file name.
std::string GetIniFileName(std::string_view executablePath) {
    const std::size_t separator = executablePath.find_last_of("/\\");
    const std::string_view folder = separator == std::string_view::npos
                                        ? std::string_view()
                                        : executablePath.substr(0, separator + 1);
    std::string_view name =
        separator == std::string_view::npos ? executablePath : executablePath.substr(separator + 1);
    name = name.substr(0, name.find('.'));
    return std::string(folder) + std::string(name) + ".INI";
}

} // namespace kestrova
