// The Results window offscreen over a generated store: the figures, the charts and the
// Pareto for a period, a station's share, a unit's history, and a run a station writes now
// showing up without a click.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "app/mainwindow/results_window.h"
#include "results_reading.h"
#include "shift_store_generator.h"
#include "store/results_store.h"
#include "store/run_values.h"

namespace kestrova {
namespace {

using test::historyShown;
using test::refreshed;

// Generates a store for each test and keeps the generator's own count of what it wrote, so the
// window's figures are checked against that and not against a second query.
class ResultsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = dir_.filePath(QStringLiteral("results.db")).toStdString();
        ShiftPlan plan;
        plan.units = 400;
        plan.days = 10;
        plan.stepsPerRun = 6;
        // The generator takes a parsed target, so the path has to parse before it is dereferenced.
        // It also fills truth_, which the next lines need.
        ASSERT_EQ(writeShiftStore(*parseStoreTarget(store_).target, plan, truth_), "");
        first_ = QDate::fromString(QString::fromStdString(plan.firstDay), Qt::ISODate);
        // The first day comes from the plan, but the last only from the generator's result, so
        // both dates can be set only after the store is written.
        last_ = QDate::fromString(QString::fromStdString(truth_.lastDay), Qt::ISODate);
    }

    QTemporaryDir dir_;
    std::string store_;
    ShiftTruth truth_;
    QDate first_;
    QDate last_;
};

TEST_F(ResultsWindowTest, APeriodsFiguresChartsAndAUnitsHistory) {
    ResultsWindow window(store_);
    // An hour, so that no timed reading comes between the readings this test starts and waits for.
    window.setRefreshInterval(3600 * 1000);
    window.setPeriod(ResultsWindow::Period::Days, first_, last_);
    window.show();
    ASSERT_TRUE(refreshed(window)) << window.headline()->text().toStdString();
    const std::string headline = window.headline()->text().toStdString();
    // Of 400 units 380 passed the first time, which is 95.0 %. The other 20 account for the 20
    // retests, and 390 units passed in the end, which is 97.5 %.
    EXPECT_NE(headline.find("units 400, first-pass yield 95.0 %, final yield 97.5 %, retests 20"),
              std::string::npos)
        << headline;
    // One row for each step that failed. The row count is asserted because item() gives a null
    // pointer for a cell that is not there.
    ASSERT_EQ(window.paretoTable()->rowCount(), static_cast<int>(truth_.stepFailures.size()));
    EXPECT_EQ(window.paretoTable()->item(0, 0)->text(), "keypad scan");
    EXPECT_EQ(window.paretoTable()->item(0, 1)->text(), "12");
    ASSERT_NE(window.yieldChart()->chart(), nullptr);
    EXPECT_EQ(window.yieldChart()->chart()->series().size(), 2);
    EXPECT_EQ(window.paretoChartView()->chart()->series().size(), 2);
    EXPECT_EQ(window.unitTimeChartView()->chart()->series().size(), 1);

    // The station stays chosen for the measurement checks further down, so those expect the
    // figures of station-2 and not of all stations.
    window.setStation("station-2");
    ASSERT_TRUE(refreshed(window));
    EXPECT_NE(window.headline()->text().toStdString().find("units 100,"), std::string::npos)
        << window.headline()->text().toStdString();

    ASSERT_TRUE(historyShown(window, truth_.retestedUnit));
    QTableWidget* history = window.historyTable();
    // The unit failed, was tested again and passed: two runs, the older one first. The columns are
    // read by number, so the order in the next comment must match the table's.
    ASSERT_EQ(history->rowCount(), 2);
    // started, station, port, operator, verdict, failing step, reason, firmware
    EXPECT_EQ(history->item(0, 4)->text(), "fail");
    EXPECT_EQ(history->item(0, 6)->text(), "answer differs");
    EXPECT_EQ(history->item(1, 4)->text(), "pass");
    // An unknown unit ends its reading with true as well, and the two rows from before must be
    // gone.
    ASSERT_TRUE(historyShown(window, "nobody"));
    EXPECT_EQ(history->rowCount(), 0);

    // The measurements of station-2's runs: a row per measurement and limit set (the supply
    // voltage's two, by name), the first row's histogram with its one limit line; the later
    // voltage set's with both, and its days.
    QTableWidget* measured = window.measurementsTable();
    // The limits are written in the form that fits them: "to 300 ms" with a high limit alone,
    // "from 4.8 to 5.2 V" with both, and "none" without any.
    ASSERT_EQ(measured->rowCount(), static_cast<int>(truth_.measurements.size()));
    EXPECT_EQ(measured->item(0, 0)->text(), "answer time");
    EXPECT_EQ(measured->item(0, 1)->text(), "to 300 ms");
    EXPECT_EQ(measured->item(5, 0)->text(), "temperature");
    EXPECT_EQ(measured->item(5, 1)->text(), "none");
    EXPECT_EQ(measured->item(4, 0)->text(), "supply voltage");
    EXPECT_EQ(measured->item(4, 1)->text(), "from 4.8 to 5.2 V");
    // Stays 0 if no set matches. The name alone is not enough, as the supply voltage has two sets,
    // so the low limit picks the one that row 4 shows.
    std::uint64_t station2 = 0;
    for (const MeasurementTruth& set : truth_.measurements) {
        if (set.name == "supply voltage" && set.limits.low == 4.8) {
            station2 = set.perStation.at("station-2");
        }
    }
    EXPECT_EQ(measured->item(4, 2)->text().toStdString(), std::to_string(station2));
    // Nothing has been selected by the test yet: the window shows the first row's charts by itself
    // after a reading.
    EXPECT_EQ(window.histogramChartView()->chart()->series().size(), 2); // bins, the high limit
    EXPECT_EQ(window.nearestTable()->rowCount(), 5);
    // Does what choosing the row by hand does. The charts are checked straight away, so they must
    // follow the selection without another wait.
    measured->setCurrentCell(4, 0);
    EXPECT_EQ(window.histogramChartView()->chart()->series().size(), 3); // bins, both limits
    EXPECT_NE(window.histogramChartView()->chart()->title().toStdString().find("supply voltage"),
              std::string::npos);
    EXPECT_EQ(window.measurementTrendChartView()->chart()->series().size(), 5);

    // The variable names the picture file itself. The station is cleared first so that the picture
    // covers all stations again.
    if (const char* picture = std::getenv("KT_RESULTS_WINDOW_PICTURE")) {
        window.setStation("");
        refreshed(window);
        historyShown(window, truth_.retestedUnit);
        window.grab().save(QString::fromLocal8Bit(picture));
    }
}

// The days are checked with a fixed date first; the second half works with the real clock, since
// the run it writes has to fall on today.
TEST_F(ResultsWindowTest, TodayFollowsAStationWritingAndAThisWeekCountsFromMonday) {
    ResultsWindow window(store_);
    const QDate wednesday(2026, 12, 16);
    window.setPeriod(ResultsWindow::Period::ThisWeek);
    EXPECT_EQ(window.query(wednesday).fromDay, "2026-12-14");
    EXPECT_EQ(window.query(wednesday).toDay, "2026-12-16");
    window.setPeriod(ResultsWindow::Period::Today);
    EXPECT_EQ(window.query(wednesday).fromDay, "2026-12-16");

    // The window now reads about every 50 ms, which lets it notice the new run without being
    // asked.
    window.setRefreshInterval(50);
    window.show();
    ASSERT_TRUE(refreshed(window));
    // No generated unit falls on today, so the count starts at nought. The comma belongs to the
    // search: "units 1," below cannot match "units 100,".
    EXPECT_NE(window.headline()->text().toStdString().find("units 0,"), std::string::npos);

    // A station tests a unit now; the window shows it on its own.
    StoreOpening opening = openResultsStore(store_);
    // The store is opened a second time beside the window, as a station's program would do while
    // the window is in use.
    ASSERT_TRUE(opening.store) << opening.error;
    RunRow row;
    row.station = "station-9";
    row.port = "COM3";
    row.script = "pinpad.txt";
    row.scriptSha256 = scriptSha256("44\n");
    row.started = utcTimestampNow();
    // The id returned here ties the later calls to this run, so the start has to be written before
    // the serial and the end.
    const RunId run = opening.store->runStarted(row);
    opening.store->identityCaptured(run, "serial", "KTPP-NOW");
    // The same row is completed with its end and verdict and handed over again, so the start
    // written before is kept.
    row.ended = utcTimestampNow();
    row.verdict = UnitVerdict::Pass;
    opening.store->runEnded(run, row);
    opening.store->close();
    // No refresh() is called here. Waiting turns the event loop, which lets the window's timer
    // fire and its reading arrive; the long limit is only reached when the run never shows.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return window.headline()->text().toStdString().find("units 1,") != std::string::npos;
        },
        30000))
        << window.headline()->text().toStdString();
}

} // namespace
} // namespace kestrova
