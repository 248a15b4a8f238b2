#pragma once

// A long run through a long outage of its database, for the outage tests of either backend.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "store/results_store.h"
#include "store_test_database.h"
#include "store_test_rows.h"

namespace kestrova::test {

// Steps first..last, named "step N" with their measurements (measuredStep), spread evenly over `span` (events running, so the
// store's messages arrive). True when the store said at any moment that its rows wait: the
// outage was seen, not slept through.
inline bool runOnFor(ResultsStore& store, RunId run, int first, int last,
                     std::chrono::milliseconds span) {
    const QDeadlineTimer whole(span.count());
    const int count = last - first + 1;
    bool sawWaiting = false;
    for (int i = first; i <= last; ++i) {
        store.stepFinished(run, measuredStep(i));
        // The moment the next step is due, measured from the start so pauses do not add up.
        const qint64 dueIn =
            whole.remainingTime() - span.count() * (last - i) / (count > 0 ? count : 1);
        const QDeadlineTimer due(dueIn > 0 ? dueIn : 0);
        sawWaiting = sawWaiting || store.state().waiting;
        QCoreApplication::processEvents();
        while (!due.hasExpired()) {
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(due.remainingTime(), 20)));
            sawWaiting = sawWaiting || store.state().waiting;
            QCoreApplication::processEvents();
        }
    }
    return sawWaiting;
}

// Per run of the database: verdict, "ended" or "open", passed count, steps, distinct step
// numbers, the lowest and highest, and how many steps carry another step's name (a step
// stored out of turn or again under a new number).
inline std::vector<std::vector<std::string>> storedRuns(TestDatabase& db) {
    return db.rows(QStringLiteral(
        "SELECT r.verdict, CASE WHEN r.ended IS NULL THEN 'open' ELSE 'ended' END, r.passed,"
        " COUNT(s.seq), COUNT(DISTINCT s.seq), MIN(s.seq), MAX(s.seq),"
        " SUM(CASE WHEN s.name = 'step ' || s.seq THEN 0 ELSE 1 END)"
        " FROM runs r LEFT JOIN steps s ON s.run_id = r.id"
        " GROUP BY r.id, r.verdict, r.ended, r.passed ORDER BY r.id"));
}

// A 600-step run whose database is made to take no rows (`beginOutage`) once 100 steps are
// stored, and to take them again (`endOutage`) `span` later. The run goes on meanwhile:
// steps 101-500 while the database is away, 501-600 and the run's end after it is back,
// mixed with the rows that waited. Fails unless every one of the 602 rows is stored once, in
// its place, with every measurement of its steps, and the run is completed.
inline void runThroughOutage(TestDatabase& db, const std::function<void()>& beginOutage,
                             const std::function<void()>& endOutage,
                             std::chrono::milliseconds span) {
    StoreOpening opening = openResultsStore(db.target());
    ASSERT_TRUE(opening.store) << opening.error;
    ResultsStore& store = *opening.store;
    const RunRow row = startedRun("bench-12", "COM3");
    const RunId run = store.runStarted(row);
    runOnFor(store, run, 1, 100, std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([&] { return db.count(QStringLiteral("steps")) == 100; }));

    beginOutage();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const bool sawWaiting = runOnFor(store, run, 101, 500, span);
    endOutage();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_TRUE(sawWaiting) << "the store never said its rows wait";

    runOnFor(store, run, 501, 600, std::chrono::milliseconds(0));
    store.runEnded(run, endedRun(row, UnitVerdict::Pass, {600, 0, 0, 0}));
    const std::vector<std::vector<std::string>> completed{
        {"pass", "ended", "600", "600", "600", "1", "600", "0"}};
    ASSERT_TRUE(waitFor([&] { return storedRuns(db) == completed; }, 120))
        << ::testing::PrintToString(storedRuns(db));
    const StoreSummary summary = store.close();
    EXPECT_EQ(summary.stored, 602u);
    EXPECT_EQ(summary.notStored, 0u);
    EXPECT_EQ(summary.spooled, 0u);
    EXPECT_EQ(db.count(QStringLiteral("runs")), 1);
    EXPECT_EQ(db.rows(QString::fromLatin1(kMeasuredStepsCheck)),
              (std::vector<std::vector<std::string>>{{"1", "600", "0"}, {"2", "600", "0"}}));
}

} // namespace kestrova::test
