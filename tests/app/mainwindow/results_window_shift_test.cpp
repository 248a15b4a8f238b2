// The Results window's shift choices: the line's this and last shift from the settings'
// shifts and zone, through the one function the other faces use, and what the settings get
// wrong said under the period.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QTemporaryDir>

#include <string>

#include "app/mainwindow/results_window.h"
#include "results_reading.h"
#include "store/local_day.h"
#include "store/results_store.h"
#include "store/shift_clock.h"

namespace kestrova {
namespace {

using test::refreshed;

// Three shifts of eight hours, the last one running over midnight from 22:00 to 06:00. The zone is
// a setting apart from the shifts' text and is added afterwards.
ShiftSettings newYorkShifts() {
    ShiftSettings line = parseShifts("06:00 Early,14:00 Late,22:00 Night");
    line.timeZone = "America/New_York";
    return line;
}

TEST(ResultsWindowShifts, ThisAndTheLastShiftInTheLinesZone) {
    QTemporaryDir dir;
    const std::string store = dir.filePath(QStringLiteral("results.db")).toStdString();
    // Makes the store in the empty folder, so that the reading at the end of the test has one to
    // open.
    ASSERT_TRUE(openResultsStore(store).store);
    ResultsWindow window(store);
    window.setShifts(newYorkShifts());
    // The window is not shown yet, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the note would appear along with the window.
    EXPECT_FALSE(window.settingsNote()->isVisibleTo(&window));
    // In New York, five hours behind UTC in January, this is 21:30 on the 5th. The Late shift is
    // running, although UTC already has the 6th.
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2026-01-06T02:30:00Z"), Qt::ISODate);

    window.setPeriod(ResultsWindow::Period::ThisShift);
    ShiftQuery query = window.query(QDate(2026, 1, 5), now);
    // Late runs from 14:00 to 22:00 in the line's zone, which is 19:00 UTC to 03:00 UTC on the
    // next day.
    EXPECT_EQ(query.startedFrom, "2026-01-05T19:00:00.000Z");
    EXPECT_EQ(query.startedBefore, "2026-01-06T03:00:00.000Z");
    EXPECT_EQ(query.periodName,
              "shift Late of 2026-01-05, 2026-01-05 14:00 to 2026-01-05 22:00 (America/New_York)");
    EXPECT_EQ(query.zone, "America/New_York");

    window.setPeriod(ResultsWindow::Period::LastShift);
    query = window.query(QDate(2026, 1, 5), now);
    // Early, 06:00 to 14:00 local time. Its end is the very instant at which this shift begins, so
    // there is neither a gap nor an overlap between the two.
    EXPECT_EQ(query.startedFrom, "2026-01-05T11:00:00.000Z");
    EXPECT_EQ(query.startedBefore, "2026-01-05T19:00:00.000Z");
    EXPECT_EQ(query.periodName, thisAndLastShift(newYorkShifts(), now).last.label);

    // Days are the zone's days too.
    window.setPeriod(ResultsWindow::Period::Today);
    query = window.query(QDate(2026, 1, 5), now);
    // The bounds of the shift chosen before must not linger in a query for whole days.
    EXPECT_EQ(query.startedFrom, "");
    EXPECT_EQ(query.zone, "America/New_York");

    window.setPeriod(ResultsWindow::Period::ThisShift);
    // This reading uses the real clock, so which shift it shows is not known beforehand. Only the
    // start of the headline and the zone are checked.
    ASSERT_TRUE(refreshed(window));
    const std::string headline = window.headline()->text().toStdString();
    EXPECT_EQ(headline.rfind("results store " + store + ", shift ", 0), 0u) << headline;
    EXPECT_NE(headline.find(" (America/New_York), every station"), std::string::npos) << headline;
}

// Two mistakes at once, a start time used twice and an unknown zone, to see that neither message
// hides the other.
TEST(ResultsWindowShifts, WhatTheSettingsGetWrongIsSaidUnderThePeriod) {
    ResultsWindow window(std::string{});
    ShiftSettings line = parseShifts("06:00 Early,06:00 Late");
    line.timeZone = "Mars/Base";
    window.setShifts(line);
    EXPECT_TRUE(window.settingsNote()->isVisibleTo(&window));
    // The messages stand one to a line, shifts before the zone. The system's zone differs between
    // machines, so its name is asked for and not written out.
    EXPECT_EQ(window.settingsNote()->text().toStdString(),
              "[Line] Shifts: Late and Early both start at 06:00\n"
              "[Line] Shifts: no shifts are used until it is put right: a shift is a whole local "
              "day\n"
              "[Line] TimeZone: no time zone is named \"Mars/Base\" on this machine; the system's "
              "zone (" +
                  LocalZoneName() + ") is used");
    // No shifts until they are put right: the last shift is the day before, in the system's zone.
    window.setPeriod(ResultsWindow::Period::LastShift);
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2026-01-05T12:00:00Z"), Qt::ISODate);
    const ShiftQuery query = window.query(QDate(2026, 1, 5), now);
    // Default settings have neither shifts nor a zone. Matching them shows that the faulty shifts
    // are dropped altogether, not that one of the two is kept.
    const ThisAndLastShift days = thisAndLastShift(ShiftSettings{}, now);
    EXPECT_EQ(query.zone, "");
    EXPECT_EQ(days.last.name, "");
    EXPECT_EQ(query.periodName, days.last.label);
    // The last whole day ends exactly where the current one begins.
    EXPECT_EQ(query.startedBefore, days.current.from);
}

} // namespace
} // namespace kestrova
