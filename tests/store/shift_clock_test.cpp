// The line's shifts told from UTC instants: across changes of the clocks, past midnight, with
// one shift or none, in two zones whose clocks change on different days.
#include <gtest/gtest.h>

#include "store/local_day.h"
#include "store/shift_clock.h"

namespace kestrova {
namespace {

// Reads ISO text, with or without milliseconds, as an instant. The texts need their Z: without it
// Qt takes them for the machine's local time, and the cases would shift with the zone the test
// runs in.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// The zone is set after the parse, so the problems checked here are those of the shift text alone;
// an unknown zone shows up in the clock's own problems. EXPECT and not ASSERT, because a fatal
// assertion cannot stand in a function that returns a value.
ShiftClock clockOf(const char* shifts, const char* zone) {
    ShiftSettings line = parseShifts(shifts);
    line.timeZone = zone;
    EXPECT_TRUE(line.problems.empty()) << shifts;
    return ShiftClock(line);
}

// Night ends where the next day's Early starts, so the three leave no gap and one of them crosses
// midnight.
constexpr const char* kThree = "06:00 Early,14:00 Late,22:00 Night";

TEST(ShiftClock, TheShiftAnInstantFallsIn) {
    // The period includes from and excludes before, both in UTC. The day is the local date on
    // which the shift began, which can differ from the local date of the instant and from the UTC
    // date in from.
    struct Case {
        const char* why;
        const char* shifts;
        const char* zone;
        const char* instant;
        const char* name;
        const char* day;
        const char* from;
        const char* before;
    };
    // Berlin is one hour ahead of UTC in winter and two in summer, so the Night into 29 March runs
    // from 21:00Z to 04:00Z, 7 hours. New York jumps from 02:00 to 03:00 on 8 March at 07:00Z, and
    // a start at 02:30 is put there. On 1 November it passes 01:30 twice, at 05:30Z and 06:30Z;
    // the first one counts.
    const Case cases[] = {
        {"a day shift", kThree, "Europe/Berlin", "2026-12-17T10:00:00Z", "Early", "2026-12-17",
         "2026-12-17T05:00:00.000Z", "2026-12-17T13:00:00.000Z"},
        {"its first instant", kThree, "Europe/Berlin", "2026-12-17T05:00:00Z", "Early",
         "2026-12-17", "2026-12-17T05:00:00.000Z", "2026-12-17T13:00:00.000Z"},
        {"the instant before the next", kThree, "Europe/Berlin", "2026-12-17T12:59:59.999Z",
         "Early", "2026-12-17", "2026-12-17T05:00:00.000Z", "2026-12-17T13:00:00.000Z"},
        {"past midnight: the day it started", kThree, "Europe/Berlin", "2026-12-17T23:30:00Z",
         "Night", "2026-12-17", "2026-12-17T21:00:00.000Z", "2026-12-18T05:00:00.000Z"},
        {"before midnight", kThree, "Europe/Berlin", "2026-12-17T21:30:00Z", "Night", "2026-12-17",
         "2026-12-17T21:00:00.000Z", "2026-12-18T05:00:00.000Z"},
        {"clocks forward: a Night of 7 hours", kThree, "Europe/Berlin", "2026-03-29T03:00:00Z",
         "Night", "2026-03-28", "2026-03-28T21:00:00.000Z", "2026-03-29T04:00:00.000Z"},
        {"clocks forward: the Early after it", kThree, "Europe/Berlin", "2026-03-29T04:00:00Z",
         "Early", "2026-03-29", "2026-03-29T04:00:00.000Z", "2026-03-29T12:00:00.000Z"},
        {"clocks back: a Night of 9 hours", kThree, "Europe/Berlin", "2026-10-25T04:30:00Z",
         "Night", "2026-10-24", "2026-10-24T20:00:00.000Z", "2026-10-25T05:00:00.000Z"},
        {"New York forward: 7 hours", kThree, "America/New_York", "2026-03-08T09:59:00Z", "Night",
         "2026-03-07", "2026-03-08T03:00:00.000Z", "2026-03-08T10:00:00.000Z"},
        {"New York back: 9 hours", kThree, "America/New_York", "2026-11-01T10:30:00Z", "Night",
         "2026-10-31", "2026-11-01T02:00:00.000Z", "2026-11-01T11:00:00.000Z"},
        {"a start the clocks skip begins at the jump", "02:30 Odd,12:00 Noon", "America/New_York",
         "2026-03-08T08:00:00Z", "Odd", "2026-03-08", "2026-03-08T07:00:00.000Z",
         "2026-03-08T16:00:00.000Z"},
        {"the shift before it ends at the jump", "02:30 Odd,12:00 Noon", "America/New_York",
         "2026-03-08T06:59:59Z", "Noon", "2026-03-07", "2026-03-07T17:00:00.000Z",
         "2026-03-08T07:00:00.000Z"},
        {"a start the clocks pass twice begins at the first", "01:30 Odd,12:00 Noon",
         "America/New_York", "2026-11-01T06:45:00Z", "Odd", "2026-11-01",
         "2026-11-01T05:30:00.000Z", "2026-11-01T17:00:00.000Z"},
        {"one shift only: a whole day from its start", "06:00 Day", "Europe/Berlin",
         "2026-12-17T03:00:00Z", "Day", "2026-12-16", "2026-12-16T05:00:00.000Z",
         "2026-12-17T05:00:00.000Z"},
        {"no shifts: the local day", "", "Europe/Berlin", "2026-03-29T12:00:00Z", "", "2026-03-29",
         "2026-03-28T23:00:00.000Z", "2026-03-29T22:00:00.000Z"},
        {"no shifts: a day of 25 hours", "", "America/New_York", "2026-11-01T04:30:00Z", "",
         "2026-11-01", "2026-11-01T04:00:00.000Z", "2026-11-02T05:00:00.000Z"},
        {"a shift from midnight", "00:00 Midnight,08:00 Day", "UTC", "2026-12-17T07:59:00Z",
         "Midnight", "2026-12-17", "2026-12-17T00:00:00.000Z", "2026-12-17T08:00:00.000Z"},
    };
    for (const Case& c : cases) {
        const ShiftPeriod shift = clockOf(c.shifts, c.zone).at(utc(c.instant));
        // These are EXPECTs, so one wrong field does not hide the others or stop the cases after
        // it; why tells which case it was.
        EXPECT_EQ(shift.name, c.name) << c.why;
        EXPECT_EQ(shift.day, c.day) << c.why;
        EXPECT_EQ(shift.from, c.from) << c.why;
        EXPECT_EQ(shift.before, c.before) << c.why;
        EXPECT_EQ(shift.zone, c.zone) << c.why;
    }
}

TEST(ShiftClock, TheShiftBeforeANamedShiftAndTheLatestOfAName) {
    const ShiftClock clock = clockOf(kThree, "Europe/Berlin");
    const QDateTime now = utc("2026-12-17T10:00:00Z"); // 11:00, in the Early shift
    // The shift is optional because named and latestNamed may find none; what at and before return
    // is wrapped to fit the same table.
    struct Case {
        const char* why;
        std::optional<ShiftPeriod> shift;
        const char* label;
    };
    // Names are matched without regard to case, and the label shows them as the settings spell
    // them. At 11:00 today's Late has not begun, so the latest Late is the one of the 16th, while
    // the latest Early is the one still running.
    const Case cases[] = {
        {"this shift", clock.at(now),
         "shift Early of 2026-12-17, 2026-12-17 06:00 to 2026-12-17 14:00 (Europe/Berlin)"},
        {"the last shift", clock.before(clock.at(now)),
         "shift Night of 2026-12-16, 2026-12-16 22:00 to 2026-12-17 06:00 (Europe/Berlin)"},
        {"two back", clock.before(clock.before(clock.at(now))),
         "shift Late of 2026-12-16, 2026-12-16 14:00 to 2026-12-16 22:00 (Europe/Berlin)"},
        {"the latest Night has ended", clock.latestNamed("night", now),
         "shift Night of 2026-12-16, 2026-12-16 22:00 to 2026-12-17 06:00 (Europe/Berlin)"},
        {"the latest Early is under way", clock.latestNamed("Early", now),
         "shift Early of 2026-12-17, 2026-12-17 06:00 to 2026-12-17 14:00 (Europe/Berlin)"},
        {"the latest Late is yesterday's", clock.latestNamed("Late", now),
         "shift Late of 2026-12-16, 2026-12-16 14:00 to 2026-12-16 22:00 (Europe/Berlin)"},
        {"a shift of a day", clock.named("LATE", "2026-03-29"),
         "shift Late of 2026-03-29, 2026-03-29 14:00 to 2026-03-29 22:00 (Europe/Berlin)"},
        {"the Night the clocks go back in", clock.named("Night", "2026-10-24"),
         "shift Night of 2026-10-24, 2026-10-24 22:00 to 2026-10-25 06:00 (Europe/Berlin)"},
    };
    for (const Case& c : cases) {
        // Must be fatal: the next line reads through the optional.
        ASSERT_TRUE(c.shift) << c.why;
        EXPECT_EQ(c.shift->label, c.label) << c.why;
    }
    // A name no shift has, or a date that is not in the calendar, gives an empty result and no
    // nearest match.
    EXPECT_FALSE(clock.named("Lunch", "2026-12-17"));
    EXPECT_FALSE(clock.named("Late", "2026-12-32"));
    EXPECT_FALSE(clock.latestNamed("Lunch", now));
    // The label reads 22:00 to 06:00, which looks like 8 hours; only the instants show the hour
    // passed twice, from 20:00Z to 05:00Z.
    EXPECT_EQ(clock.named("Night", "2026-10-24")->beforeUtc.toSecsSinceEpoch() -
                  clock.named("Night", "2026-10-24")->fromUtc.toSecsSinceEpoch(),
              9 * 3600);
    EXPECT_EQ(clock.shiftNames(), "Early, Late, Night");
}

// At 03:10 in Berlin on the 18th, in the Night that began on the 17th.
TEST(ShiftClock, InTheNightShift) {
    const ShiftClock clock = clockOf(kThree, "Europe/Berlin");
    const QDateTime now = utc("2026-12-18T02:10:00Z");
    const ShiftPeriod night = clock.at(now);
    EXPECT_EQ(night.label,
              "shift Night of 2026-12-17, 2026-12-17 22:00 to 2026-12-18 06:00 (Europe/Berlin)");
    // Both ends are joined into one text so that a failure prints the whole period.
    EXPECT_EQ(night.from + " " + night.before, "2026-12-17T21:00:00.000Z 2026-12-18T05:00:00.000Z");
    const ShiftPeriod late = clock.before(night);
    EXPECT_EQ(late.from + " " + late.before, "2026-12-17T13:00:00.000Z 2026-12-17T21:00:00.000Z");
    // At 03:10 the Early of the 18th is still to come, so the latest one is that of the 17th.
    const std::optional<ShiftPeriod> early = clock.latestNamed("early", now);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->from + " " + early->before,
              "2026-12-17T05:00:00.000Z 2026-12-17T13:00:00.000Z");
    // The calendar day is already the 18th, though the running shift belongs to the 17th. Code
    // that needs the shift's day must take it from the period and not from dayOf.
    EXPECT_EQ(clock.dayOf(now).toString(Qt::ISODate).toStdString(), "2026-12-18");
    // A calendar day runs from local midnight to local midnight, here 23:00Z to 23:00Z, and so
    // cuts the Night two hours after its start at 21:00Z.
    const std::optional<LocalDay> yesterday = LocalDayNamed("2026-12-17", clock.zone());
    ASSERT_TRUE(yesterday);
    EXPECT_EQ(yesterday->from + " " + yesterday->before,
              "2026-12-16T23:00:00.000Z 2026-12-17T23:00:00.000Z");
}

TEST(ShiftClock, ThisAndTheLastShiftForALiveFace) {
    ShiftSettings line = parseShifts(kThree);
    line.timeZone = "America/New_York";
    // It is 23:30 on the 17th in New York, an hour and a half into a Night that began at 03:00Z on
    // the 18th: the UTC date is one ahead of the shift's day.
    const ThisAndLastShift shifts = thisAndLastShift(line, utc("2026-12-18T04:30:00Z"));
    EXPECT_EQ(shifts.current.label,
              "shift Night of 2026-12-17, 2026-12-17 22:00 to 2026-12-18 06:00 (America/New_York)");
    EXPECT_EQ(shifts.current.from, "2026-12-18T03:00:00.000Z");
    EXPECT_EQ(shifts.current.before, "2026-12-18T11:00:00.000Z");
    EXPECT_EQ(shifts.last.label,
              "shift Late of 2026-12-17, 2026-12-17 14:00 to 2026-12-17 22:00 (America/New_York)");
    EXPECT_TRUE(shifts.problems.empty());

    // Without shifts the periods are local days and the label starts with the date, with no shift
    // name. The 29th has 23 hours in Berlin, yet it still reads from midnight to midnight.
    const ThisAndLastShift days =
        thisAndLastShift(ShiftSettings{{}, "Europe/Berlin", {}}, utc("2026-03-29T12:00:00Z"));
    EXPECT_EQ(days.current.label,
              "2026-03-29, 2026-03-29 00:00 to 2026-03-30 00:00 (Europe/Berlin)");
    EXPECT_EQ(days.last.label, "2026-03-28, 2026-03-28 00:00 to 2026-03-29 00:00 (Europe/Berlin)");
}

TEST(ShiftClock, AnUnknownZoneIsSaidAndTheSystemsUsed) {
    // Both settings are wrong on purpose: 24:00 is past the last time of a day, and no such zone
    // exists. The zone's problem is the third in the list, and the clock works all the same.
    ShiftSettings line = parseShifts("24:00 Late");
    line.timeZone = "Mars/Olympus_Mons";
    const ShiftClock clock(line);
    ASSERT_EQ(clock.problems().size(), 3u);
    EXPECT_EQ(clock.problems()[2],
              "[Line] TimeZone: no time zone is named \"Mars/Olympus_Mons\" on this machine; the "
              "system's zone (" +
                  LocalZoneName() + ") is used");
    // Compared with LocalZoneName() and not with a fixed name, since the system's zone differs
    // between machines.
    EXPECT_EQ(clock.zoneName(), LocalZoneName());
    // The only shift was rejected, so the clock falls back to whole local days, which have no
    // name.
    EXPECT_EQ(clock.at(utc("2026-12-17T10:00:00Z")).name, "");
}

// Local days in the line's zone, where the settings name one; the system's otherwise.
TEST(LocalDays, InTheZoneTheSettingsName) {
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    const std::optional<LocalDay> spring = LocalDayNamed("2026-03-29", berlin);
    ASSERT_TRUE(spring);
    EXPECT_EQ(spring->from, "2026-03-28T23:00:00.000Z");
    EXPECT_EQ(spring->before, "2026-03-29T22:00:00.000Z");
    // One instant, two dates: 23:30Z is 00:30 on the 18th in Berlin and 18:30 on the 17th in New
    // York.
    EXPECT_EQ(LocalDayOfStoreTime("2026-12-17T23:30:00.000Z", berlin), "2026-12-18");
    EXPECT_EQ(LocalDayOfStoreTime("2026-12-17T23:30:00.000Z", newYork), "2026-12-17");
    EXPECT_EQ(LocalDayOf(utc("2026-12-18T03:00:00Z"), newYork).day, "2026-12-17");
    // Midnight in New York is 05:00Z in winter. One object is asked a millisecond before it and
    // then exactly at it, so the first answer must not be carried over to the second.
    LocalDays days(newYork);
    EXPECT_EQ(days.dayOf("2026-12-18T04:59:59.999Z"), "2026-12-17");
    EXPECT_EQ(days.dayOf("2026-12-18T05:00:00.000Z"), "2026-12-18");
    EXPECT_EQ(LocalZoneName(newYork), "America/New_York");
    EXPECT_EQ(lineZone("").name, LocalZoneName());
    EXPECT_EQ(lineZone("").problem, "");
    EXPECT_EQ(lineZone("Europe/Berlin").name, "Europe/Berlin");
}

} // namespace
} // namespace kestrova
