// The line's server over a store of 100 000 units on PostgreSQL (a throw-away server):
// how long one reading of the live page's data takes (the stations' presence, this period's
// figures and the last period's), and what 50 pages polling every second cost the server
// and PostgreSQL in processor time.
//
//     build/bench/serve_bench [UNITS] [SECONDS] [DAYS]
//
// DAYS (250 unless told) spreads the units; fewer units over fewer days keep a day's share.
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "postgres_cluster.h"
#include "serve/live_periods.h"
#include "shift_store_generator.h"
#include "store/shift_reader.h"

namespace {

// Processor time (user + system) of the processes whose command name is `name`, in seconds.
double cpuSecondsOf(const std::string& name, long pid = 0) {
    // Adds up the two processor-time fields of each matching /proc/PID/stat. With a pid given,
    // only that process counts and name is ignored; with pid 0 the command name decides, which
    // takes in a server that runs as several processes. The result is time since each process
    // began, so a caller subtracts two readings to get the cost of a span.
    double total = 0.0;
    // The kernel gives these times in clock ticks; at 100 ticks a second, 250 ticks are 2.5 s.
    const long ticks = ::sysconf(_SC_CLK_TCK);
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return 0.0;
    }
    while (dirent* entry = ::readdir(proc)) {
        const long id = std::atol(entry->d_name);
        // atol gives 0 for entries that are not processes, such as "self" or "meminfo", so they
        // drop out here.
        if (id <= 0 || (pid != 0 && id != pid)) {
            continue;
        }
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t open = line.find('(');
        // The last closing bracket, because a command name may itself hold brackets or spaces;
        // splitting the line from its start would then shift the fields.
        const std::size_t close = line.rfind(')');
        // A process that ended since readdir leaves an empty line, which is passed over here.
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        if (pid == 0 && line.substr(open + 1, close - open - 1) != name) {
            continue;
        }
        // close + 2 skips the bracket and the space after it, so the first word read is field 3,
        // the state. That is why the count below starts at 3 and reaches utime at 14 and stime at
        // 15.
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        for (int k = 3; k <= 15 && rest >> field; ++k) {
            if (k == 14) utime = std::stoull(field);
            if (k == 15) stime = std::stoull(field);
        }
        total += static_cast<double>(utime + stime) / static_cast<double>(ticks);
    }
    ::closedir(proc);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    const std::uint64_t units = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    kestrova::test::PostgresCluster cluster;
    if (!cluster.skipReason().empty() || !cluster.createDatabase("line")) {
        std::printf("not measured: %s\n", cluster.skipReason().c_str());
        return 1;
    }
    const std::string url = cluster.url("line");
    kestrova::ShiftPlan plan;
    plan.units = units;
    if (argc > 3) {
        // atoi gives 0 for text that is no number; at least one day keeps the first day from
        // falling after today.
        plan.days = std::max(1, std::atoi(argv[3]));
    }
    // The plan's last day is today: this period has its day's share of the units.
    plan.firstDay =
        QDate::currentDate().addDays(-(plan.days - 1)).toString(Qt::ISODate).toStdString();
    kestrova::ShiftTruth truth;
    QElapsedTimer clock;
    clock.start();
    const std::string problem = kestrova::writeShiftStore(
        *kestrova::parseStoreTarget(url).target, plan, truth);
    if (!problem.empty()) {
        std::printf("cannot write the store: %s\n", problem.c_str());
        return 1;
    }
    std::printf("store: %llu units over %d days written in %.0f s\n",
                static_cast<unsigned long long>(truth.total.units), plan.days,
                clock.elapsed() / 1000.0);

    // One reading of the page's data, as the server makes it, ten times.
    kestrova::ShiftReaderOpening opening =
        kestrova::ShiftReader::open(*kestrova::parseStoreTarget(url).target);
    if (!opening.reader) {
        std::printf("%s\n", opening.error.c_str());
        return 1;
    }
    // Taken once, so all ten readings ask for the same two periods even if a period ends
    // meanwhile.
    const kestrova::LivePeriods periods = kestrova::livePeriods(kestrova::ShiftSettings{}, QDateTime::currentDateTimeUtc());
    std::vector<double> times;
    std::uint64_t periodUnits = 0;
    for (int k = 0; k < 10; ++k) {
        kestrova::ShiftQuery current;
        current.startedFrom = periods.current.from;
        current.startedBefore = periods.current.before;
        kestrova::ShiftQuery last = current;
        last.startedFrom = periods.last.from;
        last.startedBefore = periods.last.before;
        // Restarted after the queries are built, so the time covers just the three calls to the
        // reader.
        clock.restart();
        const auto presence = opening.reader->presence();
        const auto now = opening.reader->figures(current);
        const auto before = opening.reader->figures(last);
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (!now.value || !before.value || !presence.value) {
            std::printf("reading failed: %s%s%s\n", now.error.c_str(), before.error.c_str(),
                        presence.error.c_str());
            return 1;
        }
        periodUnits = now.value->total.units;
    }
    // Closed before the polling part, so this program's own reader is not open while PostgreSQL's
    // processor time is taken.
    opening.reader.reset();
    // Sorting puts the best first and the worst last; of ten times, index 5 is the upper of the
    // two middle ones.
    std::sort(times.begin(), times.end());
    std::printf("the page's data (this day %llu units, and the day before): best %.1f ms, "
                "median %.1f ms, worst %.1f ms\n",
                static_cast<unsigned long long>(periodUnits), times.front(), times[times.size() / 2],
                times.back());

    // 50 pages polling every second.
    QProcess server;
    // Port 0 lets the system pick a free port; the number is read below from the address the
    // server prints, hence the wait for its first output.
    server.start(KT_TESTER_PROGRAM, {"--serve", QString::fromStdString(url), "--listen",
                                     "127.0.0.1:0"});
    if (!server.waitForStarted(10000) || !server.waitForReadyRead(20000)) {
        std::printf("the server did not start\n");
        return 1;
    }
    const QRegularExpression served("127\\.0\\.0\\.1:(\\d+)/");
    const quint16 port = static_cast<quint16>(
        served.match(QString::fromUtf8(server.readAllStandardOutput())).captured(1).toInt());
    std::vector<std::unique_ptr<QTcpSocket>> pages;
    std::uint64_t answers = 0;
    for (int k = 0; k < 50; ++k) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = socket.get();
        // One readyRead may bring several answers or part of one, so status lines are counted and
        // not signals. The raw pointer stays good when the socket's ownership moves into pages, as
        // the object itself does not move.
        QObject::connect(raw, &QTcpSocket::readyRead, raw, [raw, &answers] {
            answers += static_cast<std::uint64_t>(raw->readAll().count("HTTP/1.1 200"));
        });
        raw->connectToHost(QHostAddress::LocalHost, port);
        pages.push_back(std::move(socket));
    }
    QThread::msleep(1500); // the server's first reading
    // Both starting figures are taken after the pause, so what the server spent on starting up
    // stays out of the result.
    const double serverBefore = cpuSecondsOf("", static_cast<long>(server.processId()));
    // By name, since PostgreSQL gives each connection a process of its own.
    const double postgresBefore = cpuSecondsOf("postgres");
    clock.restart();
    QTimer poll;
    int turn = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Spread over the second, as pages that opened at different moments are.
        const int k = turn++ % 50;
        pages[static_cast<std::size_t>(k)]->write(
            "GET /api/live HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n");
    });
    poll.start(20);
    // The sockets and the poll timer work only while app.exec() runs; this timer ends it.
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    // The time that really passed, not the seconds asked for, since the loop may end a little
    // late.
    const double wall = clock.elapsed() / 1000.0;
    // Read while the server still runs: its /proc entry goes away once it has ended and been
    // waited for.
    const double serverCpu = cpuSecondsOf("", static_cast<long>(server.processId())) - serverBefore;
    const double postgresCpu = cpuSecondsOf("postgres") - postgresBefore;
    // Shares of one core: 3 s of processor time over 30 s is 10 %, and work on several cores at
    // once can pass 100 %.
    std::printf("50 pages polling every second for %.0f s: %llu answers; the server %.1f %% of "
                "one core, PostgreSQL %.1f %%, together %.1f %%\n",
                wall, static_cast<unsigned long long>(answers), 100.0 * serverCpu / wall,
                100.0 * postgresCpu / wall, 100.0 * (serverCpu + postgresCpu) / wall);
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
