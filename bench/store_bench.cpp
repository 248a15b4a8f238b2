// The results store under load: how long a stepFinished call holds up the caller while the
// writer thread is busy, how many rows per second reach the database, and how many per
// second a store forwards from the spool an earlier program left. Eight devices' runs
// hand in steps back to back (far faster than any device answers), into an SQLite file and,
// where a server can be started, a PostgreSQL database (fsync on, as a real server runs).
//
//     build/bench/store_bench [steps]        (20000 unless told)
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "postgres_cluster.h"
#include "store/results_spool.h"
#include "store/results_store.h"
#include "store/run_values.h"
#include "store/store_rows.h"
#include "store/store_target.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrova::percentile;
using kestrova::RunId;
using kestrova::RunRow;
using kestrova::StepRow;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void measure(const char* name, const std::string& target, int steps) {
    kestrova::StoreOpening opening = kestrova::openResultsStore(target);
    if (!opening.store) {
        std::printf("%s: %s\n", name, opening.error.c_str());
        return;
    }
    kestrova::ResultsStore& store = *opening.store;
    constexpr int kDevices = 8;
    std::vector<RunId> runs;
    std::vector<RunRow> rows;
    const Clock::time_point begin = Clock::now();
    for (int d = 0; d < kDevices; ++d) {
        RunRow row;
        row.station = "bench";
        row.port = "/dev/ttyUSB" + std::to_string(d);
        row.script = "smoke.txt";
        row.scriptSha256 = kestrova::scriptSha256("44\n72\n");
        row.started = kestrova::utcTimestampNow();
        rows.push_back(row);
        runs.push_back(store.runStarted(row));
        store.identityCaptured(runs.back(), "serial", "SN-" + std::to_string(d));
    }
    std::vector<double> callMicros;
    callMicros.reserve(static_cast<std::size_t>(steps));
    StepRow step;
    step.name = "smoke.txt:7  72";
    step.ms = 41.0;
    step.expected = "<STX>721*";
    step.got = "<STX>720<ETX>6 [02 37 32 30 03 36]";
    step.reason = "the response differs";
    for (int i = 0; i < steps; ++i) {
        const Clock::time_point before = Clock::now();
        store.stepFinished(runs[static_cast<std::size_t>(i % kDevices)], step);
        callMicros.push_back(micros(Clock::now() - before));
    }
    const Clock::time_point handedIn = Clock::now();
    for (int d = 0; d < kDevices; ++d) {
        RunRow done = rows[static_cast<std::size_t>(d)];
        done.ended = kestrova::utcTimestampNow();
        done.verdict = kestrova::UnitVerdict::Fail;
        store.runEnded(runs[static_cast<std::size_t>(d)], done);
    }
    const kestrova::StoreSummary summary = store.close();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("%s: %d stepFinished calls in %.0f ms; per call median %.2f us, p99 %.2f us, "
                "p99.9 %.1f us, max %.0f us\n",
                name, steps, micros(handedIn - begin) / 1000.0, percentile(callMicros, 0.5),
                percentile(callMicros, 0.99), percentile(callMicros, 0.999),
                percentile(callMicros, 1.0));
    std::printf("%s: %llu rows written (%llu not stored) in %.2f s: %.0f rows/s\n", name,
                static_cast<unsigned long long>(summary.stored),
                static_cast<unsigned long long>(summary.notStored), seconds,
                static_cast<double>(summary.stored) / seconds);
}

// Rows forwarded from the spool: `steps` steps of eight runs left there as an earlier program
// would leave them, then the time a new store takes to put them all into the database.
void forwarding(const char* name, const std::string& target, int steps) {
    const kestrova::TargetParse parse = kestrova::parseStoreTarget(target);
    if (!parse.target) {
        return;
    }
    constexpr int kDevices = 8;
    std::vector<kestrova::StoreRow> rows;
    std::vector<RunRow> runs;
    for (int d = 0; d < kDevices; ++d) {
        RunRow row;
        row.runUid = "bench-forward-" + std::to_string(d);
        row.station = "bench";
        row.port = "/dev/ttyUSB" + std::to_string(d);
        row.script = "smoke.txt";
        row.started = kestrova::utcTimestampNow();
        runs.push_back(row);
        rows.push_back(kestrova::RunStartRow{row});
    }
    StepRow step;
    step.name = "smoke.txt:7  72";
    step.ms = 41.0;
    step.got = "<STX>720<ETX>6 [02 37 32 30 03 36]";
    for (int i = 0; i < steps; ++i) {
        const std::size_t d = static_cast<std::size_t>(i % kDevices);
        rows.push_back(kestrova::StepDoneRow{runs[d].runUid, i / kDevices + 1, step});
    }
    for (RunRow& row : runs) {
        row.ended = kestrova::utcTimestampNow();
        row.verdict = kestrova::UnitVerdict::Pass;
        rows.push_back(kestrova::RunEndRow{row});
    }
    {
        kestrova::ResultsSpool spool(kestrova::defaultSpoolFolder(),
                                     kestrova::spoolKey(*parse.target));
        std::string error;
        if (!spool.append(rows, error)) {
            std::printf("%s: forwarding not measured: %s\n", name, error.c_str());
            return;
        }
    }
    kestrova::StoreOptions options;
    options.exitWait = std::chrono::minutes(10);
    const Clock::time_point begin = Clock::now();
    kestrova::StoreOpening opening = kestrova::openResultsStore(target, options);
    if (!opening.store) {
        std::printf("%s: %s\n", name, opening.error.c_str());
        return;
    }
    const kestrova::StoreSummary summary = opening.store->close();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("%s: %llu rows forwarded from the spool (%llu left) in %.2f s: %.0f rows/s\n",
                name, static_cast<unsigned long long>(summary.stored),
                static_cast<unsigned long long>(summary.spooled), seconds,
                static_cast<double>(summary.stored) / seconds);
}

// The same loop without a store: each row copied into a vector. Its slowest calls show what
// the machine itself costs (a thread waiting for a core, a page fault), not the store.
void baseline(int steps) {
    StepRow step;
    step.name = "smoke.txt:7  72";
    step.got = "<STX>720<ETX>6 [02 37 32 30 03 36]";
    std::vector<StepRow> kept;
    std::vector<double> callMicros;
    callMicros.reserve(static_cast<std::size_t>(steps));
    for (int i = 0; i < steps; ++i) {
        const Clock::time_point before = Clock::now();
        kept.push_back(step);
        callMicros.push_back(micros(Clock::now() - before));
    }
    std::printf("no store (a copy into a vector): per call median %.2f us, p99 %.2f us, "
                "p99.9 %.1f us, max %.0f us\n",
                percentile(callMicros, 0.5), percentile(callMicros, 0.99),
                percentile(callMicros, 0.999), percentile(callMicros, 1.0));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir spool; // never the user's own spool
    qputenv("KESTROVA_RESULTS_SPOOL", spool.path().toLocal8Bit());
    const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;

    baseline(steps);
    QTemporaryDir dir;
    measure("SQLite", dir.filePath(QStringLiteral("results.db")).toStdString(), steps);
    forwarding("SQLite", dir.filePath(QStringLiteral("forwarded.db")).toStdString(), steps);

    kestrova::test::PostgresCluster cluster(kestrova::test::PostgresCluster::Auth::Trust,
                                            kestrova::test::PostgresCluster::Sync::On);
    if (!cluster.skipReason().empty()) {
        std::printf("PostgreSQL: not measured: %s\n", cluster.skipReason().c_str());
        return 0;
    }
    if (!cluster.createDatabase("line")) {
        std::printf("PostgreSQL: not measured: createdb failed\n");
        return 0;
    }
    measure("PostgreSQL", cluster.url("line"), steps);
    forwarding("PostgreSQL", cluster.url("line"), steps);
    return 0;
}
