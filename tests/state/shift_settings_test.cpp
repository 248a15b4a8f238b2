/*
 * Feeds shift lists to parseShifts and whole profile texts to readShiftSettings, then compares the
 * shifts as one line of text built by startsText. A list ends in one of two ways here: shifts
 * sorted by start with no problems, or no shifts and two problems, the entry's own and then the
 * notice that nothing is used. An empty or blank list is a good one without shifts.
 */
#include <gtest/gtest.h>

#include "state/shift_settings.h"

namespace kestrova {
namespace {

std::string startsText(const ShiftSettings& line) {
    std::string text;
    for (const ShiftStart& shift : line.shifts) {
        // The text is empty only before the first shift, so that one alone gets no comma. Names go
        // in as stored, so a space left on one would fail the comparison.
        text += (text.empty() ? "" : ",") + shiftStartText(shift.minuteOfDay) + " " + shift.name;
    }
    return text;
}

TEST(ShiftSettings, ShiftsAreReadInOrderOfTheirStarts) {
    struct Case {
        const char* value;
        const char* shifts;
    };
    // The second row is out of order, with spare blanks and a one-digit hour: 22:00 moves last,
    // 6:00 reads as 06:00, and only the blank inside "Late shift" stays.
    const Case cases[] = {
        {"06:00 Early,14:00 Late,22:00 Night", "06:00 Early,14:00 Late,22:00 Night"},
        {" 22:00 Night , 6:00 Early,14:00  Late shift ",
         "06:00 Early,14:00 Late shift,22:00 Night"},
        {"07:30 Day", "07:30 Day"},
        {"00:00 Midnight,23:59 Last", "00:00 Midnight,23:59 Last"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        const ShiftSettings line = parseShifts(c.value);
        EXPECT_EQ(startsText(line), c.shifts) << c.value;
        // A refused list has no shifts either, so for the empty rows only this tells the two
        // apart.
        EXPECT_TRUE(line.problems.empty()) << c.value;
    }
}

// Each entry the line cannot take is said; then no shift is used at all, since a shift left
// out would lengthen the one before it without a word.
TEST(ShiftSettings, MalformedEntriesAreSaidAndNoShiftIsGuessed) {
    struct Case {
        const char* value;
        const char* problem;
    };
    // 24:00 and 06:60 are each one past the range. Starts clash as times, not as text (6:00 and
    // 06:00), and names clash whatever their case.
    const Case cases[] = {
        {"06:00 Early,24:00 Late",
         "[Line] Shifts: \"24:00 Late\" does not start with a time from 00:00 to 23:59"},
        {"06:60 Early",
         "[Line] Shifts: \"06:60 Early\" does not start with a time from 00:00 to 23:59"},
        {"6 Early", "[Line] Shifts: \"6 Early\" does not start with a time from 00:00 to 23:59"},
        {"Early 06:00",
         "[Line] Shifts: \"Early 06:00\" does not start with a time from 00:00 to 23:59"},
        {"06:00", "[Line] Shifts: \"06:00\" has no name after its time"},
        {"06:00 Early,,14:00 Late", "[Line] Shifts: an empty entry (two commas, or one at an end)"},
        {"06:00 Early,6:00 Late", "[Line] Shifts: Late and Early both start at 06:00"},
        {"06:00 Early,14:00 early", "[Line] Shifts: two shifts are named early"},
    };
    for (const Case& c : cases) {
        const ShiftSettings line = parseShifts(c.value);
        EXPECT_TRUE(line.shifts.empty()) << c.value;
        // Stops here on a wrong count, as the next checks index both problems.
        ASSERT_EQ(line.problems.size(), 2u) << c.value;
        EXPECT_EQ(line.problems[0], c.problem);
        EXPECT_EQ(line.problems[1],
                  "[Line] Shifts: no shifts are used until it is put right: a shift is a whole "
                  "local day");
    }
}

TEST(ShiftSettings, TheLineSectionGivesShiftsAndZone) {
    const ShiftSettings line = readShiftSettings(
        ProfileText("[Station]\r\nName=bay\r\n[line]\r\nshifts=22:00 Night,06:00 Early\r\n"
                    "TimeZone= Europe/Berlin \r\n"));
    EXPECT_EQ(startsText(line), "06:00 Early,22:00 Night");
    EXPECT_EQ(line.timeZone, "Europe/Berlin");
    const ShiftSettings none = readShiftSettings(ProfileText("[Station]\r\nName=bay\r\n"));
    EXPECT_TRUE(none.shifts.empty());
    EXPECT_EQ(none.timeZone, "");
    EXPECT_TRUE(none.problems.empty());
}

} // namespace
} // namespace kestrova
