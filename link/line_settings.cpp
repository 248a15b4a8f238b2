/*
 * Turns a line settings text such as "9600,e,7,1" into checked values and back again. The parser
 * cuts the text at its commas, demands exactly four fields and checks them from left to right,
 * stopping at the first that does not fit, so a message speaks of one field even when several are
 * bad. Settings are copied into the result only after the last check has passed; a refusal carries
 * default settings beside its message. Parsing and formatting read the same stop bits table, which
 * keeps the two directions in agreement.
 */
#include "link/line_settings.h"

#include <array>
#include <charconv>
#include <vector>

namespace kestrova {

namespace {

// The refusal message in ParseLineSettings spells this limit out in digits, so the two must change
// together.
constexpr int kMaxBaud = 4'000'000;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Empty fields are kept: "9600,,7,1" still gives four, and an empty text gives one. The views
// point into the caller's text and must not outlive it.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(trimmed(text.substr(start)));
            return fields;
        }
        fields.push_back(trimmed(text.substr(start, comma - start)));
        start = comma + 1;
    }
}

// The digit check comes first because from_chars alone would take a minus sign. Digits too large
// for an int make from_chars report an error, so 99999999999 is refused, not wrapped.
bool parseWhole(std::string_view field, int& value) {
    if (field.empty()) {
        return false;
    }
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && end == field.data() + field.size();
}

struct StopBitsText {
    std::string_view text;
    StopBits value;
};

constexpr std::array<StopBitsText, 3> kStopBitsTexts{{
    {"1", StopBits::One},
    {"1.5", StopBits::OneAndHalf},
    {"2", StopBits::Two},
}};

constexpr std::string_view kParityLetters = "neoms";

LineSettingsParse refused(std::string_view text, const std::string& why) {
    LineSettingsParse result;
    result.error = "Line settings \"" + std::string(text) + "\" not usable: " + why;
    return result;
}

} // namespace

LineSettingsParse ParseLineSettings(std::string_view text) {
    const std::vector<std::string_view> fields = splitFields(text);
    if (fields.size() != 4) {
        return refused(text, "expected baud,parity,data bits,stop bits (e.g. 9600,e,7,1)");
    }
    LineSettings settings;

    if (!parseWhole(fields[0], settings.baud) || settings.baud <= 0 || settings.baud > kMaxBaud) {
        return refused(text, "baud rate must be a whole number from 1 to 4000000");
    }

    // Must come before front() below, which is undefined on an empty field.
    if (fields[1].size() != 1) {
        return refused(text, "parity must be one of the letters n, e, o, m, s");
    }
    char letter = fields[1].front();
    if (letter >= 'A' && letter <= 'Z') {
        letter = static_cast<char>(letter - 'A' + 'a');
    }
    if (kParityLetters.find(letter) == std::string_view::npos) {
        return refused(text, "parity must be one of the letters n, e, o, m, s");
    }
    settings.parity = letter;

    if (!parseWhole(fields[2], settings.dataBits) || settings.dataBits < 5 ||
        settings.dataBits > 8) {
        return refused(text, "data bits must be 5, 6, 7 or 8");
    }

    bool stopFound = false;
    for (const StopBitsText& entry : kStopBitsTexts) {
        if (fields[3] == entry.text) {
            settings.stopBits = entry.value;
            stopFound = true;
        }
    }
    if (!stopFound) {
        return refused(text, "stop bits must be 1, 1.5 or 2");
    }

    LineSettingsParse result;
    result.ok = true;
    result.settings = settings;
    return result;
}

std::string FormatLineSettings(const LineSettings& settings) {
    // Stays "1" for a value that has no row in the table.
    std::string stop = "1";
    for (const StopBitsText& entry : kStopBitsTexts) {
        if (entry.value == settings.stopBits) {
            stop = std::string(entry.text);
        }
    }
    return std::to_string(settings.baud) + "," + std::string(1, settings.parity) + "," +
           std::to_string(settings.dataBits) + "," + stop;
}

} // namespace kestrova
