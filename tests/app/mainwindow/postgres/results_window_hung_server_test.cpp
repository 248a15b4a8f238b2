// The Results window over a PostgreSQL server that hangs (its processes stopped): the program's
// event loop goes on while a reading waits, the window says it is reading, and after the wait
// the headline says the server did not answer; a window closed while its reading hangs goes at
// once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

#include "app/mainwindow/results_window.h"
#include "postgres_shift_store.h"
#include "results_reading.h"
#include "stopped_server.h"
#include "store/store_reading.h"

namespace kestrova {
namespace {

using test::PostgresShiftStore;
using test::StoppedServer;

constexpr int kGenerousMs = 60000;

TEST(ResultsWindowHungServer, TheProgramGoesOnAndTheWindowSaysTheServerDidNotAnswer) {
    PostgresShiftStore shift;
    if (!shift.cluster.skipReason().empty()) {
        GTEST_SKIP() << shift.cluster.skipReason();
    }
    ASSERT_EQ(shift.problem, "");
    const std::string& target = shift.target;
    const ShiftPlan& plan = shift.plan;
    const ShiftTruth& truth = shift.truth;

    ResultsWindow window(target);
    window.setRefreshInterval(3600 * 1000);
    window.setAnswerWait(std::chrono::seconds(1));
    window.setPeriod(ResultsWindow::Period::Days,
                     QDate::fromString(QString::fromStdString(plan.firstDay), Qt::ISODate),
                     QDate::fromString(QString::fromStdString(truth.lastDay), Qt::ISODate));
    window.show();
    ASSERT_TRUE(test::refreshed(window)) << window.headline()->text().toStdString();
    EXPECT_EQ(window.readingStatus()->text(), "");

    StoppedServer hung(shift.cluster);
    ASSERT_GE(hung.processes().size(), 2u);
    const std::string noAnswer = "results store " + target + ": no answer within 1 s";

    QSignalSpy figuresEnded(&window, &ResultsWindow::figuresRead);
    ASSERT_TRUE(window.refresh());
    EXPECT_EQ(window.readingStatus()->text(), "Reading the results store...");
    // The server holds the reading until the test lets it go: the loop turns all the same.
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return turned; }, kGenerousMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return figuresEnded.count() > 0; }, kGenerousMs));
    EXPECT_FALSE(figuresEnded.at(0).at(0).toBool());
    EXPECT_EQ(window.headline()->text().toStdString(), noAnswer);
    EXPECT_EQ(window.readingStatus()->text(), "");

    QSignalSpy historyEnded(&window, &ResultsWindow::historyRead);
    ASSERT_TRUE(window.showHistory(truth.retestedUnit));
    EXPECT_EQ(window.readingStatus()->text(), "Reading the results store...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyEnded.count() > 0; }, kGenerousMs));
    EXPECT_FALSE(historyEnded.at(0).at(0).toBool());
    EXPECT_EQ(window.headline()->text().toStdString(), noAnswer);
    EXPECT_EQ(window.historyTable()->rowCount(), 0);

    // Closed while its reading hangs, with a wait far beyond the test's: it goes at once, and
    // the answer that comes once the server is back reaches nothing.
    auto closing = std::make_unique<ResultsWindow>(target);
    closing->setAnswerWait(std::chrono::hours(1));
    ASSERT_TRUE(closing->refresh());
    closing.reset();

    hung.resume();
    EXPECT_TRUE(StoreReadingsEnded(std::chrono::milliseconds(kGenerousMs)));
    QCoreApplication::processEvents();
    // The server answers again: the window reads as before.
    EXPECT_TRUE(test::refreshed(window)) << window.headline()->text().toStdString();
}

} // namespace
} // namespace kestrova
