#pragma once

// A second program that writes into a store until a test kills it (kill -9): the test starts
// this test binary again with one test selected, which calls RunStoreChild(). It opens the
// store, says "open", waits for a line on its input (the test has made the database unable
// to take rows meanwhile), then hands in two runs: one of 2 steps that ends (COM3) and one
// of 50 steps that does not (COM4), 55 rows. It says "spooled" once all 55 are on the spool's
// disk and waits to be killed.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

#include "store/results_spool.h"
#include "store/results_store.h"
#include "store_test_database.h"
#include "store_test_rows.h"

namespace kestrova::test {

constexpr std::uint64_t kStoreChildRows = 55;

// The child's side; skips unless a test started it.
inline void RunStoreChild() {
    const QByteArray target = qgetenv("KT_STORE_CHILD_TARGET");
    if (target.isEmpty()) {
        GTEST_SKIP() << "started only by a test that kills it";
    }
    StoreOptions options;
    options.spoolFolder = qgetenv("KT_STORE_CHILD_SPOOL").toStdString();
    StoreOpening opening = openResultsStore(target.toStdString(), options);
    ASSERT_TRUE(opening.store) << opening.error;
    std::fputs("open\n", stdout);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    ResultsStore& store = *opening.store;
    const RunRow ended = startedRun("bench-8", "COM3");
    const RunId first = store.runStarted(ended);
    store.stepFinished(first, passedStep("step 1"));
    store.stepFinished(first, passedStep("step 2"));
    store.runEnded(first, endedRun(ended, UnitVerdict::Pass, {2, 0, 0, 0}));
    const RunId run = store.runStarted(startedRun("bench-8", "COM4"));
    for (int i = 1; i <= 50; ++i) {
        store.stepFinished(run, passedStep("step " + std::to_string(i)));
    }
    ASSERT_TRUE(waitFor([&] { return store.state().spooled == kStoreChildRows; }));
    std::fputs("spooled\n", stdout);
    std::fflush(stdout);
    QThread::sleep(600);
}

// The next program with the child's target and station: it forwards all of the child's rows
// from the spool, once each; the run that ended is as it ended, and the one the kill cut short
// is closed as such once its rows are in (and not before, when it was not there yet).
inline void ExpectTheNextProgramStoresTheChildsRows(TestDatabase& db) {
    StoreOptions options;
    options.station = "bench-8";
    StoreOpening next = openResultsStore(db.target(), options);
    ASSERT_TRUE(next.store) << next.error;
    const StoreSummary summary = next.store->close();
    EXPECT_EQ(summary.stored, kStoreChildRows);
    EXPECT_EQ(summary.spooled, 0u);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT r.port, r.verdict, COUNT(s.seq),"
                                     " COUNT(DISTINCT s.seq), MIN(s.seq), MAX(s.seq)"
                                     " FROM runs r JOIN steps s ON s.run_id = r.id"
                                     " GROUP BY r.id, r.port, r.verdict ORDER BY r.id")),
              (std::vector<std::vector<std::string>>{{"COM3", "pass", "2", "2", "1", "2"},
                                                     {"COM4", "error", "51", "51", "0", "50"}}));
}

// The test's side: the child started with `childTest` selected, writing into `target`.
class StoreChildProcess {
public:
    StoreChildProcess(const std::string& target, const char* childTest) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KT_STORE_CHILD_TARGET"),
                           QString::fromStdString(target));
        // The spool the next program here looks into.
        environment.insert(QStringLiteral("KT_STORE_CHILD_SPOOL"),
                           QString::fromStdString(defaultSpoolFolder()));
        process_.setProcessEnvironment(environment);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=") + QLatin1String(childTest)});
    }
    ~StoreChildProcess() {
        process_.kill();
        process_.waitForFinished();
    }
    StoreChildProcess(const StoreChildProcess&) = delete;
    StoreChildProcess& operator=(const StoreChildProcess&) = delete;

    // Waits until the child has said `word`.
    bool says(const char* word) {
        return waitFor([&] {
            process_.waitForReadyRead(10);
            said_ += process_.readAllStandardOutput();
            return said_.contains(word);
        });
    }
    void go() { process_.write("go\n"); }
    void killHard() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished();
    }
    std::string errors() { return process_.readAllStandardError().toStdString(); }
    bool started() { return process_.waitForStarted(); }

private:
    QProcess process_;
    QByteArray said_;
};

} // namespace kestrova::test
