#pragma once

#include <string>
#include <string_view>

namespace kestrova {

enum class StopBits { One, OneAndHalf, Two };

// The line settings text "baud,parity,data,stop" in parsed form.
struct LineSettings {
    int baud = 9600;
    char parity = 'e'; // n, e, o, m or s (lower case)
    int dataBits = 7;
    StopBits stopBits = StopBits::One;
};

inline constexpr const char* kDefaultLineSettings = "9600,e,7,1";

// A parse either gives settings or says, in the operator's words, what is wrong.
struct LineSettingsParse {
    bool ok = false;
    LineSettings settings;
    std::string error;
};

// Accepts blanks around the fields and an upper-case parity letter; anything else that
// does not fit is refused with a message naming the offending field.
LineSettingsParse ParseLineSettings(std::string_view text);

// "9600,e,7,1" form, parity in lower case, stop bits "1", "1.5" or "2".
std::string FormatLineSettings(const LineSettings& settings);

} // namespace kestrova
