// The Results window's sections over a small store of known runs: the unit's history filling a
// line PC's window with whole local times and who ran each unit, the tables per station and
// firmware and the units to repair for yesterday, today and chosen days, the periods' days,
// and a station the store never saw said as such. With KT_PICTURES_DIR set the window is
// drawn there as results_window.png (the README's is made so).
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "app/mainwindow/results_window.h"
#include "app/mainwindow/results_table_section.h"
#include "results_reading.h"
#include "unit_runs_store.h"

namespace kestrova {
namespace {

using test::historyShown;
using test::refreshed;

// Formats the time in the zone the value already carries, without converting it, so the caller
// must pass local time to get the text the window is expected to show.
QString localText(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Finds a column by its title, so the checks hold when columns are moved. A header cell that was
// never set is a null item and is passed over; -1 means that no column has the title.
int columnOf(const QTableWidget* table, const QString& title) {
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->horizontalHeaderItem(column) != nullptr &&
            table->horizontalHeaderItem(column)->text() == title) {
            return column;
        }
    }
    return -1;
}

// A missing column, row or item gives a text that no expected value equals, so a check fails with
// a readable message instead of going through a null pointer.
QString cell(const QTableWidget* table, int row, const QString& title) {
    const int column = columnOf(table, title);
    const QTableWidgetItem* item = column < 0 ? nullptr : table->item(row, column);
    return item == nullptr ? QStringLiteral("(no cell)") : item->text();
}

// Rows seen whole in the table's viewport.
int rowsSeenWhole(const QTableWidget* table) {
    int seen = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The position is relative to the viewport and negative for a row scrolled off the top. In
        // a viewport 200 high with rows of 30, row 5 spans 150 to 180 and counts, while row 6 ends
        // at 210 and does not: six rows.
        const int top = table->rowViewportPosition(row);
        if (top >= 0 && top + table->rowHeight(row) <= table->viewport()->height()) {
            ++seen;
        }
    }
    return seen;
}

std::string headline(const ResultsWindow& window) {
    return window.headline()->text().toStdString();
}

// Each test gets a store of its own in a temporary folder, which is removed with the fixture after
// the test's window is gone.
class ResultsWindowSections : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = dir_.filePath(QStringLiteral("results.db")).toStdString();
        // Fills truth_ with what the store holds, for the tests to compare against. A failure here
        // ends the test before its body runs, so no test reads a store that was only half written.
        ASSERT_EQ(test::writeUnitRunsStore(store_, truth_), "");
    }

    QTemporaryDir dir_;
    std::string store_;
    test::UnitRunsTruth truth_;
};

// The window gets its size and is shown before the history is read, because the row and width
// checks depend on a real layout.
TEST_F(ResultsWindowSections, HistoryFillsTheWindowWithWholeLocalTimesAndOperators) {
    ResultsWindow window(store_);
    // An hour between the window's own readings, so that the signal a test waits for comes from
    // the reading it asked for.
    window.setRefreshInterval(3600 * 1000);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(historyShown(window, truth_.retestedUnit));
    QTableWidget* history = window.historyTable();
    ASSERT_EQ(history->rowCount(), test::kRetestedRuns);
    // Guards against a history table squeezed to a few rows although the window has room for more.
    EXPECT_GT(rowsSeenWhole(history), 5);

    // Runs are listed oldest first: row 0 is compared with the start of run 0, and the last row
    // with the failing run.
    const QString first = localText(test::retestedRunStart(0));
    EXPECT_EQ(cell(history, 0, "started"), first);
    // As wide as the time it shows: never "2026-12-18T...".
    const int started = columnOf(history, "started");
    // A missing column would be -1 and make the width below meaningless, so the test stops here.
    ASSERT_GE(started, 0);
    // Measured in the table's own font, so the check holds whatever font the machine has.
    EXPECT_GE(history->columnWidth(started), history->fontMetrics().horizontalAdvance(first));
    EXPECT_EQ(cell(history, 0, "operator"), "Anna Weber");
    EXPECT_EQ(cell(history, 1, "operator"), "Jonas Brandt");
    EXPECT_EQ(cell(history, 0, "station"), "bench-1");
    EXPECT_EQ(cell(history, 0, "firmware"), "01.02");
    const int last = test::kRetestedRuns - 1;
    EXPECT_EQ(cell(history, last, "verdict"), "fail");
    EXPECT_EQ(cell(history, last, "failing step"), QString::fromStdString(truth_.failingStep));
    EXPECT_EQ(cell(history, last, "reason"), QString::fromStdString(truth_.failingReason));
    EXPECT_EQ(cell(history, last, "firmware"), "01.03");

    // A unit the store does not know is an answer and not a failed reading: the signal still says
    // true, the rows of the unit before are cleared, and the note gives the reason.
    ASSERT_TRUE(historyShown(window, "KTPP-NEVER"));
    EXPECT_EQ(history->rowCount(), 0);
    EXPECT_NE(window.historySection()->note()->text().toStdString().find("no such unit"),
              std::string::npos);
}

// One window is taken through three periods. The table pointers fetched for the first are used
// again for the later ones, so the window must refill its tables and not replace them.
TEST_F(ResultsWindowSections, StationFirmwareAndRepairTablesForYesterdayTodayAndChosenDays) {
    ResultsWindow window(store_);
    window.setRefreshInterval(3600 * 1000);
    window.setPeriod(ResultsWindow::Period::Yesterday);
    window.show();
    ASSERT_TRUE(refreshed(window)) << headline(window);
    // The line breaks at both ends make sure the figures stand on a line of their own. Both yields
    // are 0.0 % because the period's one unit did not pass at first and its last run failed too.
    EXPECT_NE(headline(window).find("\nunits 1, first-pass yield 0.0 %, final yield 0.0 %, "
                                    "retests 13\n"),
              std::string::npos)
        << headline(window);
    // The unit counts at its last station, under its last firmware.
    QTableWidget* stations = window.stationTable();
    // The unit's first run was at bench-1 under firmware 01.02, yet only bench-2 and 01.03 have a
    // row. The runs column still counts all of its runs.
    ASSERT_EQ(stations->rowCount(), 1);
    EXPECT_EQ(cell(stations, 0, "station"), "bench-2");
    EXPECT_EQ(cell(stations, 0, "units"), "1");
    EXPECT_EQ(cell(stations, 0, "runs"), QString::number(test::kRetestedRuns));
    QTableWidget* firmware = window.firmwareTable();
    ASSERT_EQ(firmware->rowCount(), 1);
    EXPECT_EQ(cell(firmware, 0, "firmware"), "01.03");
    QTableWidget* repair = window.repairTable();
    // The unit is listed once however often it ran, with the step and the start of its last,
    // failed run.
    ASSERT_EQ(repair->rowCount(), 1);
    EXPECT_EQ(cell(repair, 0, "serial"), QString::fromStdString(truth_.retestedUnit));
    EXPECT_EQ(cell(repair, 0, "failing step"), QString::fromStdString(truth_.failingStep));
    EXPECT_EQ(cell(repair, 0, "last run"),
              localText(test::retestedRunStart(test::kRetestedRuns - 1)));

    window.setPeriod(ResultsWindow::Period::Today);
    ASSERT_TRUE(refreshed(window));
    // Today holds a different unit, which passed the first time. Yesterday's failed unit lies
    // outside the period, so the repair table has to become empty.
    EXPECT_NE(headline(window).find("units 1, first-pass yield 100.0 %"), std::string::npos)
        << headline(window);
    EXPECT_EQ(window.repairTable()->rowCount(), 0);

    // The later day is given first, which the window must put in order. The two days hold one unit
    // each, hence 2.
    window.setPeriod(ResultsWindow::Period::Days, QDate::currentDate(),
                     QDate::currentDate().addDays(-1));
    ASSERT_TRUE(refreshed(window));
    EXPECT_NE(headline(window).find("units 2,"), std::string::npos) << headline(window);
    // Both units ended at the same station and under the same firmware, so those tables keep a
    // single row, and only yesterday's unit needs repair.
    ASSERT_EQ(stations->rowCount(), 1);
    EXPECT_EQ(cell(stations, 0, "units"), "2");
    EXPECT_EQ(firmware->rowCount(), 1);
    EXPECT_EQ(repair->rowCount(), 1);

    const QString folder = qEnvironmentVariable("KT_PICTURES_DIR");
    if (!folder.isEmpty()) {
        window.resize(1280, 800);
        // Chosen anew because the picture should show the two days with both units in them, after
        // a resize to a fixed size.
        window.setPeriod(ResultsWindow::Period::Days, QDate::currentDate().addDays(-1),
                         QDate::currentDate());
        ASSERT_TRUE(refreshed(window));
        window.showTables(true);
        ASSERT_TRUE(historyShown(window, truth_.retestedUnit));
        // Saving does not create the folder, so the check fails if the variable names one that is
        // not there.
        EXPECT_TRUE(window.grab().save(QDir(folder).filePath("results_window.png")));
    }
}

// The window has no store and is never shown: query() works out the days from the period and the
// date it is given, so the results do not depend on the clock.
TEST(ResultsWindowPeriods, EachPeriodsLocalDays) {
    ResultsWindow window("");
    const QDate wednesday(2026, 12, 16);
    struct Case {
        ResultsWindow::Period period;
        QDate from;
        QDate to;
        std::string fromDay;
        std::string toDay;
    };
    // A week begins on its Monday and ends with the given day, not with Sunday: for Wednesday the
    // 16th that is the 14th to the 16th. The periods with days of their own ignore the empty
    // dates.
    const std::vector<Case> cases{
        {ResultsWindow::Period::Today, {}, {}, "2026-12-16", "2026-12-16"},
        {ResultsWindow::Period::Yesterday, {}, {}, "2026-12-15", "2026-12-15"},
        {ResultsWindow::Period::ThisWeek, {}, {}, "2026-12-14", "2026-12-16"},
        {ResultsWindow::Period::Days, QDate(2026, 11, 2), QDate(2026, 11, 6), "2026-11-02",
         "2026-11-06"},
        // Picked the wrong way round: the same days.
        {ResultsWindow::Period::Days, QDate(2026, 11, 6), QDate(2026, 11, 2), "2026-11-02",
         "2026-11-06"},
    };
    for (const Case& c : cases) {
        window.setPeriod(c.period, c.from, c.to);
        const ShiftQuery query = window.query(wednesday);
        EXPECT_EQ(query.fromDay, c.fromDay) << c.fromDay;
        EXPECT_EQ(query.toDay, c.toDay) << c.toDay;
    }
    window.setPeriod(ResultsWindow::Period::Yesterday);
    EXPECT_EQ(window.query(QDate(2026, 12, 14)).fromDay, "2026-12-13"); // Monday's: Sunday
}

TEST_F(ResultsWindowSections, AStationTheStoreNeverSawIsSaidSo) {
    ResultsWindow window(store_);
    window.setRefreshInterval(3600 * 1000);
    window.setPeriod(ResultsWindow::Period::Today);
    window.show();
    window.setStation("bench-9");
    ASSERT_TRUE(refreshed(window));
    // The reading itself succeeds, so only the headline can tell a mistyped station from one
    // without work. That is why "units 0" must not appear beside the message.
    EXPECT_NE(headline(window).find("no such station: bench-9"), std::string::npos)
        << headline(window);
    EXPECT_EQ(headline(window).find("units 0"), std::string::npos) << headline(window);

    // A station known to the store, with no unit today, is counted as it is.
    window.setStation("bench-1");
    ASSERT_TRUE(refreshed(window));
    // The store knows bench-1 from yesterday's runs of the retested unit, so an empty day there is
    // a true count of nought.
    EXPECT_NE(headline(window).find("units 0,"), std::string::npos) << headline(window);
}

} // namespace
} // namespace kestrova
