// The shift report over a large store: the generator writes 100 000 units over 250 days on
// 4 stations (about 2 million step rows, five measurements a run) into an SQLite file and, where a server can be
// started, a PostgreSQL database; then the reading, a day's and a station's reading, a unit's
// history and the whole page (charts included) are timed, and the statements' plans printed.
//
//     build/bench/shift_report_bench [UNITS]           measure (100000 unless told)
//     build/bench/shift_report_bench --store FILE [UNITS]  only write the store into FILE
#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "headless/report_run.h"
#include "postgres_cluster.h"
#include "shift_store_generator.h"
#include "store/shift_reader.h"
#include "store/store_connection.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The best of three: the machine is shared, the best is the store's own speed.
double timed(const std::function<bool()>& work) {
    // Higher than any time expected here, so the first try replaces it.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point begin = Clock::now();
        // A failed try ends the timing at once with -1, which the callers print as the figure; a
        // negative time in the output therefore means the work failed.
        if (!work()) {
            return -1.0;
        }
        best = std::min(best, seconds(Clock::now() - begin));
    }
    return best;
}

// A statement with its values written in, for EXPLAIN (which takes no bound values).
std::string withValues(std::string sql, const std::vector<std::string>& values) {
    // Each value takes the place of the first question mark left, so the order of the values must
    // be that of the statement: "a = ? AND b = ?" with x and y becomes "a = 'x' AND b = 'y'".
    // Values go in unescaped and must hold neither a quote nor a question mark, as the next value
    // would land in the latter. Values beyond the last mark are ignored.
    for (const std::string& value : values) {
        const auto at = sql.find('?');
        if (at == std::string::npos) {
            break;
        }
        sql.replace(at, 1, "'" + value + "'");
    }
    return sql;
}

void printPlans(const kestrova::StoreTarget& target, const std::string& unit) {
    std::string problem;
    {
        // The inner block makes the connection handle and the queries go out of scope before
        // removeDatabase below; Qt warns that the connection is still in use if any of them is
        // alive then.
        QSqlDatabase db = kestrova::connectStore(target, QStringLiteral("plans"),
                                                 kestrova::StoreAccess::Read, problem);
        const bool sqlite = target.kind == kestrova::StoreKind::Sqlite;
        const kestrova::ShiftStatements all = kestrova::shiftStatements(false);
        // The form limited to one station; its runs statement takes the station as a sixth value
        // after the five of the general form.
        const kestrova::ShiftStatements one = kestrova::shiftStatements(true);
        // Each list follows the order of the question marks in its statement, so a change to a
        // statement in shiftStatements has to be matched here.
        const std::vector<std::pair<const char*, std::string>> statements{
            {"runs of a day",
             withValues(all.runs, {"serial", "firmware", "2026-03-02", "2026-03-03", "running"})},
            {"runs of a station's day",
             withValues(one.runs,
                        {"serial", "firmware", "2026-03-02", "2026-03-03", "running", "station-2"})},
            {"failing steps of a day",
             withValues(all.failingSteps, {"2026-03-02", "2026-03-03", "pass", "pass", "skip"})},
            {"a unit's runs", withValues(all.unitRuns, {"firmware", "serial", unit})},
            {"a station seen", withValues(all.stationSeen, {"station-2"})},
            {"a unit's failing steps",
             withValues(all.unitFailingSteps, {"serial", unit, "pass", "skip"})},
            {"measurements of a day",
             withValues(all.measurements, {"2026-03-02", "2026-03-03", "running"})},
        };
        for (const auto& [name, sql] : statements) {
            QSqlQuery query(db);
            // SQLite's plain EXPLAIN lists byte code, so it needs the longer form for a readable
            // plan. A statement that fails leaves just its heading, with no rows below.
            query.exec(QString::fromStdString((sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") + sql));
            std::printf("  plan, %s:\n", name);
            while (query.next()) {
                // The last column serves both: SQLite puts the readable detail after its id
                // columns, and PostgreSQL returns a single text column.
                std::printf("    %s\n",
                            query.value(query.record().count() - 1).toString().toUtf8().constData());
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plans"));
}

void measure(const char* name, const std::string& targetText, std::uint64_t units,
             const std::string& pagePath) {
    // Fills the store first, then times the readings, the page and the headline text on it, and
    // prints the plans last. A store that cannot be written or opened is reported and left, and
    // main carries on. The target text must parse, as the result is used unchecked.
    const kestrova::StoreTarget target = *kestrova::parseStoreTarget(targetText).target;
    kestrova::ShiftPlan plan;
    plan.units = units;
    // Filled by the writer with what it generated; the counts, the last day and the retested unit
    // used below come from here, not from reading the store back.
    kestrova::ShiftTruth truth;
    const Clock::time_point begin = Clock::now();
    const std::string problem = kestrova::writeShiftStore(target, plan, truth);
    if (!problem.empty()) {
        std::printf("%s: not measured: %s\n", name, problem.c_str());
        return;
    }
    std::uint64_t measured = 0;
    for (const kestrova::MeasurementTruth& set : truth.measurements) {
        measured += set.values.size();
    }
    std::printf("%s: %llu units, %llu runs, %llu step rows, %llu measurements of finished runs"
                " written in %.1f s\n",
                name, static_cast<unsigned long long>(truth.total.units),
                static_cast<unsigned long long>(truth.total.runs + 1),
                static_cast<unsigned long long>(truth.stepRows),
                static_cast<unsigned long long>(measured), seconds(Clock::now() - begin));
    kestrova::ShiftReaderOpening opening = kestrova::ShiftReader::open(target);
    if (!opening.reader) {
        std::printf("%s: %s\n", name, opening.error.c_str());
        return;
    }
    kestrova::ShiftReader& reader = *opening.reader;
    // Makes a piece of work for timed(). The query is captured by value because the parameter is
    // gone once the outer lambda returns; the reader is captured by reference and outlives the
    // calls.
    const auto figures = [&](kestrova::ShiftQuery query) {
        return [&reader, query] { return reader.figures(query).value.has_value(); };
    };
    kestrova::ShiftQuery day;
    // Both ends are the same day, the last one generated, so the query is sure to name a day of
    // this store.
    day.fromDay = truth.lastDay;
    day.toDay = truth.lastDay;
    kestrova::ShiftQuery station;
    station.station = "station-2";
    std::printf("  figures, every day:        %.2f s\n", timed(figures({})));
    std::printf("  figures, one station:      %.2f s\n", timed(figures(station)));
    kestrova::ShiftQuery byStation;
    byStation.capabilityBy = kestrova::ShiftQuery::Breakdown::Station;
    std::printf("  figures, measurements per station: %.2f s\n", timed(figures(byStation)));
    std::printf("  figures, one day:          %.3f s\n", timed(figures(day)));
    std::printf("  a unit's history:          %.4f s\n", timed([&] {
                    return reader.history("serial", truth.retestedUnit).value.has_value();
                }));
    // The report gets the target as text and not the reader opened above, so its times include its
    // own way to the store.
    kestrova::ReportOptions options;
    options.target = targetText;
    options.htmlPath = pagePath;
    // Collects the report's text so that it does not mix with the figures; out is never printed,
    // while err is shown after the timings.
    std::ostringstream out;
    std::ostringstream err;
    std::printf("  the whole page (--html):   %.2f s\n", timed([&] {
                    return kestrova::WriteShiftReport(options, "shift_report_bench", out, err) == 0;
                }));
    std::printf("  headline text:             %.2f s\n", timed([&] {
                    // Without a page path just the text is made. The shared options are changed
                    // here, so this timing has to come after that of the whole page.
                    options.htmlPath.clear();
                    return kestrova::WriteShiftReport(options, "shift_report_bench", out, err) == 0;
                }));
    if (!err.str().empty()) {
        std::printf("  %s", err.str().c_str());
    }
    printPlans(target, truth.retestedUnit);
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin when it is built; with
    // offscreen the charts can be drawn on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string storeOnly;
    if (args.size() >= 2 && args[0] == "--store") {
        storeOnly = args[1];
        // Drops the option and its file so that the units come first in both forms: "--store a.db
        // 5000" leaves "5000".
        args.erase(args.begin(), args.begin() + 2);
    }
    const std::uint64_t units = args.empty() ? 100'000 : std::strtoull(args[0].c_str(), nullptr, 10);
    if (!storeOnly.empty()) {
        kestrova::ShiftPlan plan;
        plan.units = units;
        kestrova::ShiftTruth truth;
        const std::string problem =
            kestrova::writeShiftStore(*kestrova::parseStoreTarget(storeOnly).target, plan, truth);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", storeOnly.c_str(), problem.c_str());
            return 1;
        }
        // The yields are the generator's own truth, so they can be held against what a report
        // reads from the file.
        std::printf("%s: %llu units, first-pass yield %.1f %%, final yield %.1f %%\n",
                    storeOnly.c_str(), static_cast<unsigned long long>(truth.total.units),
                    100.0 * truth.total.firstPassYield(), 100.0 * truth.total.finalYield());
        return 0;
    }
    // Holds the SQLite store and both pages, and removes them when main returns, so it has to
    // outlive both measurements.
    QTemporaryDir dir;
    measure("SQLite", dir.filePath(QStringLiteral("results.db")).toStdString(), units,
            dir.filePath(QStringLiteral("sqlite.html")).toStdString());
    kestrova::test::PostgresCluster cluster;
    if (!cluster.skipReason().empty() || !cluster.createDatabase("line")) {
        std::printf("PostgreSQL: not measured: %s\n", cluster.skipReason().c_str());
        // A machine without PostgreSQL still ends with success, as the SQLite figures are already
        // printed.
        return 0;
    }
    measure("PostgreSQL", cluster.url("line"), units,
            dir.filePath(QStringLiteral("postgres.html")).toStdString());
    return 0;
}
