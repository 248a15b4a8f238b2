/*
 * Turns the settings file's shift list and time zone into a checked, sorted ShiftSettings value.
 * Reading the section hands the raw list to the parser, which cuts it at commas, splits each entry
 * at its first blank into time and name, and compares it with the entries accepted so far.
 * Problems are gathered across the whole list, so one pass reports them together, and a single one
 * leaves the shifts empty. Nothing is kept between calls.
 */
#include "state/shift_settings.h"

#include <algorithm>
#include <cctype>

namespace kestrova {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Text of blanks alone gives an empty string: begin reaches end, and the second loop has nothing
// left to do.
std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// H:MM or HH:MM; -1 when it is no time of day.
int minuteOfDay(const std::string& text) {
    const std::size_t colon = text.find(':');
    // Two digits must follow the colon: "6:05" has its colon at 1 and size 4, while "6:5" is
    // refused.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) {
        return -1;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != colon && !isDigit(text[i])) {
            return -1;
        }
    }
    // std::stoi cannot throw here, as both parts are now known to be one or two digits.
    const int hour = std::stoi(text.substr(0, colon));
    const int minute = std::stoi(text.substr(colon + 1));
    if (hour > 23 || minute > 59) {
        return -1;
    }
    return hour * 60 + minute;
}

std::string lowered(std::string text) {
    // The unsigned char matters: std::tolower is undefined for the negative values a plain char
    // may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

// Expects 0 to 1439, since each part is written as exactly two digits: 365 gives "06:05".
std::string shiftStartText(int minuteOfDay) {
    const int hour = minuteOfDay / 60;
    const int minute = minuteOfDay % 60;
    std::string text;
    text += static_cast<char>('0' + hour / 10);
    text += static_cast<char>('0' + hour % 10);
    text += ':';
    text += static_cast<char>('0' + minute / 10);
    text += static_cast<char>('0' + minute % 10);
    return text;
}

ShiftSettings parseShifts(const std::string& shifts) {
    ShiftSettings line;
    const std::string said = "[Line] Shifts: ";
    // A blank value is a valid way to have no shifts, so it adds no problem.
    if (trimmed(shifts).empty()) {
        return line;
    }
    std::vector<ShiftStart> starts;
    std::size_t begin = 0;
    // The "<=" gives a trailing comma one more pass, with an empty entry that is then reported.
    while (begin <= shifts.size()) {
        std::size_t comma = shifts.find(',', begin);
        if (comma == std::string::npos) {
            comma = shifts.size();
        }
        const std::string entry = trimmed(shifts.substr(begin, comma - begin));
        begin = comma + 1;
        std::size_t blank = 0;
        while (blank < entry.size() && !isBlank(entry[blank])) {
            ++blank;
        }
        const std::string time = entry.substr(0, blank);
        const std::string name = trimmed(entry.substr(blank));
        const int minute = minuteOfDay(time);
        // Tested before the time, because an empty entry also yields -1 and would get the wrong
        // message.
        if (entry.empty()) {
            line.problems.push_back(said + "an empty entry (two commas, or one at an end)");
            continue;
        }
        if (minute < 0) {
            line.problems.push_back(said + "\"" + entry +
                                    "\" does not start with a time from 00:00 to 23:59");
            continue;
        }
        if (name.empty()) {
            line.problems.push_back(said + "\"" + entry + "\" has no name after its time");
            continue;
        }
        const auto sameStart =
            std::find_if(starts.begin(), starts.end(),
                         [minute](const ShiftStart& s) { return s.minuteOfDay == minute; });
        if (sameStart != starts.end()) {
            line.problems.push_back(said + name + " and " + sameStart->name + " both start at " +
                                    shiftStartText(minute));
            continue;
        }
        const auto sameName =
            std::find_if(starts.begin(), starts.end(),
                         [&name](const ShiftStart& s) { return lowered(s.name) == lowered(name); });
        if (sameName != starts.end()) {
            line.problems.push_back(said + "two shifts are named " + name);
            continue;
        }
        starts.push_back({minute, name});
    }
    if (!line.problems.empty()) {
        line.problems.push_back(said +
                                "no shifts are used until it is put right: a shift is a whole "
                                "local day");
        return line;
    }
    // Entries may be written in any order; duplicate starts are already refused, so the order is
    // unambiguous.
    std::sort(starts.begin(), starts.end(), [](const ShiftStart& a, const ShiftStart& b) {
        return a.minuteOfDay < b.minuteOfDay;
    });
    line.shifts = std::move(starts);
    return line;
}

ShiftSettings readShiftSettings(const ProfileText& profile) {
    ShiftSettings line =
        parseShifts(profile.get(kLineSection, kLineShiftsKey).value_or(std::string()));
    // Set after parsing, so the zone is kept even when the shifts were refused.
    line.timeZone = trimmed(profile.get(kLineSection, kLineTimeZoneKey).value_or(std::string()));
    return line;
}

} // namespace kestrova
