#pragma once

#include <string>
#include <vector>

#include "state/profile_file.h"

// The line's shifts and time zone, from the settings file. Read here and never written:
//
//     [Line]
//     Shifts=06:00 Early,14:00 Late,22:00 Night
//     TimeZone=Europe/Berlin
//
// Each shift runs from its start to the next one's; the last runs past midnight to the first
// one's start on the next day and belongs to the day it started. Without shifts the line's
// shift is its whole local day. Whether the zone exists is for the store's clock to say
// (store/shift_clock.h): this room knows no calendar.
namespace kestrova {

inline constexpr const char* kLineSection = "Line";
inline constexpr const char* kLineShiftsKey = "Shifts";
inline constexpr const char* kLineTimeZoneKey = "TimeZone";

struct ShiftStart {
    int minuteOfDay = 0; // 0 (00:00) to 1439 (23:59), local time
    std::string name;
};

struct ShiftSettings {
    // Sorted by their start; empty: no shifts, the whole local day is the shift.
    std::vector<ShiftStart> shifts;
    std::string timeZone; // an IANA name as written; empty: the system's zone
    // What could not be taken, one line each ("[Line] Shifts: ..."). A Shifts value with any
    // entry it cannot take is taken as no shifts at all: a shift left out would silently
    // lengthen the one before it.
    std::vector<std::string> problems;
};

// "06:00 Early,14:00 Late,22:00 Night": entries split at commas, each a start (H:MM or HH:MM,
// 00:00 to 23:59) and a name after it. Refused, each said: an entry without a time or a name,
// a time out of range, two shifts starting at one time, two shifts of one name (letter case
// ignored).
ShiftSettings parseShifts(const std::string& shifts);

// The [Line] section: Shifts and TimeZone (blanks around the zone's name removed).
ShiftSettings readShiftSettings(const ProfileText& profile);

// "06:00": the start's local time.
std::string shiftStartText(int minuteOfDay);

} // namespace kestrova
