// The line live, end to end: a PostgreSQL server, eight headless stations (--watch over
// simulated units on pseudo-terminals) writing to it, the line's server (--serve) on a
// loopback port, and its page in headless Chromium. What the page shows is read from the
// browser itself; the API's records are checked against the store's own rows.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "postgres_cluster.h"
#include "tester_process.h"

#if defined(KT_SIM_PROGRAM) && defined(KT_TESTER_PROGRAM) && defined(KT_PAGE_DRIVER) && \
    defined(__linux__)
#include <csignal>
#include <sys/types.h>

namespace kestrova {
namespace {

using kestrova::test::PostgresCluster;
using LineLive = kestrova::testing::TesterFixture;

constexpr int kStations = 8;
// A station's unit: its firmware and serial, then the firmware checked (a unit that tells
// another fails there) and one command more.
constexpr const char* kLineScript = ";@capture firmware response <STX>44{*}<ETX>\n"
                                    "44\n"
                                    ";@capture serial decoded *DSN=\"{*}\"\n"
                                    "99\n"
                                    ";@name firmware check\n"
                                    ";@expect response <STX>44KT-PP*\n"
                                    "44\n"
                                    ";@expect response <STX>72*\n"
                                    "72\n";

struct HttpAnswer {
    int status = 0; // 0: no answer, or the connection was closed without one
    QByteArray head;
    QByteArray body;
};

// One raw request on a new connection; waits for the whole answer (Content-Length) or the close.
HttpAnswer ask(quint16 port, const QByteArray& request) {
    HttpAnswer answer;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000)) {
        return answer;
    }
    socket.write(request);
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        const int end = got.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QRegularExpression length("Content-Length: (\\d+)");
            const auto match = length.match(QString::fromLatin1(got.left(end)));
            if (match.hasMatch() && got.size() - end - 4 >= match.captured(1).toInt()) {
                break;
            }
        }
        if (!socket.waitForReadyRead(200) && socket.state() != QAbstractSocket::ConnectedState) {
            got += socket.readAll();
            break;
        }
        got += socket.readAll();
    }
    const int end = got.indexOf("\r\n\r\n");
    if (end < 0) {
        return answer;
    }
    answer.head = got.left(end);
    answer.body = got.mid(end + 4);
    answer.status = answer.head.mid(9, 3).toInt();
    return answer;
}

HttpAnswer get(quint16 port, const QString& target) {
    return ask(port, "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
}

// The browser's side: what the page shows, as the watcher prints it.
class PageWatch {
public:
    explicit PageWatch(QProcess& watcher) : watcher_(watcher) {}

    // Until the page shows what `shown` looks for (false after `limitMs`); the time it first
    // showed it, by this process's clock, in `when`.
    bool waitFor(const std::function<bool(const QJsonObject&)>& shown, int limitMs,
                 qint64* when = nullptr) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            take();
            for (const auto& [at, state] : states_) {
                if (at >= from_ && shown(state)) {
                    if (when != nullptr) {
                        *when = at;
                    }
                    return true;
                }
            }
            if (clock.elapsed() > limitMs) {
                return false;
            }
            watcher_.waitForReadyRead(100);
        }
    }
    // Later waits look only at what the page showed from now on.
    void fromNow() {
        take();
        from_ = QDateTime::currentMSecsSinceEpoch();
    }
    void take() {
        buffer_ += watcher_.readAllStandardOutput();
        int end = 0;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (line.startsWith("STATE ")) {
                states_.emplace_back(now, QJsonDocument::fromJson(line.mid(6)).object());
            } else if (line.startsWith("CONSOLE ")) {
                console.push_back(QString::fromUtf8(line.mid(8)));
            } else {
                other.push_back(QString::fromUtf8(line));
            }
        }
    }
    QJsonObject latest() {
        take();
        return states_.empty() ? QJsonObject() : states_.back().second;
    }

    std::vector<QString> console;
    std::vector<QString> other;

private:
    QProcess& watcher_;
    QByteArray buffer_;
    std::vector<std::pair<qint64, QJsonObject>> states_;
    qint64 from_ = 0;
};

QJsonObject stationShown(const QJsonObject& state, const QString& name) {
    for (const QJsonValue& station : state["stations"].toArray()) {
        if (station.toObject()["name"].toString() == name) {
            return station.toObject();
        }
    }
    return {};
}

QString fixtureLast(const QJsonObject& state, const QString& name) {
    const QJsonArray fixtures = stationShown(state, name)["fixtures"].toArray();
    return fixtures.isEmpty() ? QString() : fixtures.first().toObject()["last"].toString();
}

TEST_F(LineLive, EightStationsOnThePageAndTheirUnitsInTheApi) {
    PostgresCluster cluster;
    if (!cluster.skipReason().empty()) {
        GTEST_SKIP() << cluster.skipReason();
    }
    ASSERT_TRUE(cluster.createDatabase("line"));
    const QString target = QString::fromStdString(cluster.url("line"));
    const QString script = writeFile("unit.txt", kLineScript);

    std::vector<std::unique_ptr<QProcess>> stations;
    std::vector<std::unique_ptr<kestrova::testing::Printed>> said;
    std::vector<QString> links;
    for (int k = 0; k < kStations; ++k) {
        links.push_back(dir.filePath(QString("fixture%1").arg(k + 1)));
        stations.push_back(std::make_unique<QProcess>());
        // Each station's spool in the test's folder, its own.
        qputenv("KESTROVA_RESULTS_SPOOL", dir.filePath(QString("spool%1").arg(k + 1)).toLocal8Bit());
        startTester(*stations.back(),
                    {"--run", script, "--watch", "--port", links.back(), "--results", target,
                     "--station", QString("ST-%1").arg(k + 1), "--operator", "Operator <b>&",
                     "--max-retests", "2"});
        said.push_back(std::make_unique<kestrova::testing::Printed>(*stations.back()));
    }
    qunsetenv("KESTROVA_RESULTS_SPOOL");
    for (int k = 0; k < kStations; ++k) {
        ASSERT_TRUE(said[k]->wait(links[k] + ": waiting for a unit\n"))
            << said[k]->out.toStdString() << said[k]->err.toStdString();
    }

    QProcess server;
    server.start(KT_TESTER_PROGRAM, {"--serve", target, "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(server.waitForStarted(10000));
    kestrova::testing::Printed serverSaid(server);
    ASSERT_TRUE(serverSaid.wait("serving the line on http://127.0.0.1:"))
        << serverSaid.err.toStdString();
    const QRegularExpression served("http://127\\.0\\.0\\.1:(\\d+)/");
    const quint16 port = static_cast<quint16>(served.match(serverSaid.out).captured(1).toInt());
    ASSERT_GT(port, 0);
    const QString url = QString("http://127.0.0.1:%1/").arg(port);

    QProcess watcher;
    watcher.start("node", {KT_PAGE_WATCHER, KT_PAGE_DRIVER, url});
    ASSERT_TRUE(watcher.waitForStarted(10000));
    PageWatch page(watcher);

    // Every station, every fixture waiting.
    ASSERT_TRUE(page.waitFor(
        [](const QJsonObject& state) {
            const QJsonArray shown = state["stations"].toArray();
            if (shown.size() != kStations) {
                return false;
            }
            for (const QJsonValue& station : shown) {
                if (station.toObject()["fixtures"].toArray().size() != 1) {
                    return false;
                }
            }
            return true;
        },
        60000))
        << QJsonDocument(page.latest()).toJson().toStdString() << serverSaid.err.toStdString();
    EXPECT_TRUE(page.latest()["store"].toString().contains("answering"));

    // A unit plugged, passed; one failed: on the page after the station's own line. How soon is
    // a figure of the bench's and the README's (the page asks every 0.7 s, the server reads
    // every 0.5 s); here it is recorded, not judged, so a busy machine cannot fail it.
    const auto plug = [&](int station, const QString& serial, const QStringList& extra = {}) {
        QStringList args{"--link", links[station], "--dsn", serial};
        args << extra;
        return !startSim(args).isEmpty();
    };
    const auto unplug = [&] {
        sims.back()->closeWriteChannel();
        sims.back()->waitForFinished(10000);
    };
    const auto shownOnThePage = [&](int station, const QString& verdictLine, const QString& onPage) {
        ASSERT_TRUE(said[station]->wait(verdictLine)) << said[station]->out.toStdString();
        const qint64 printed = QDateTime::currentMSecsSinceEpoch();
        qint64 when = 0;
        const QString name = QString("ST-%1").arg(station + 1);
        ASSERT_TRUE(page.waitFor(
            [&](const QJsonObject& state) { return fixtureLast(state, name).contains(onPage); },
            30000, &when))
            << QJsonDocument(page.latest()).toJson().toStdString();
        ::testing::Test::RecordProperty(
            ("page_ms_" + name + "_" + onPage.section(' ', 0, 0)).toStdString(),
            static_cast<int>(when - printed));
    };
    page.fromNow();
    ASSERT_TRUE(plug(0, "KTSERIAL00000001"));
    shownOnThePage(0, "unit 1 PASS", "PASS KTSERIAL00000001");
    unplug();
    page.fromNow();
    ASSERT_TRUE(plug(1, "KTSERIAL00000002", {"--version-text", "ZZ 9"}));
    shownOnThePage(1, "unit 1 FAIL", "FAIL KTSERIAL00000002");
    unplug();
    // The same unit again: a retest that fails, then one refused (over the retest limit).
    ASSERT_TRUE(plug(1, "KTSERIAL00000002", {"--version-text", "ZZ 9"}));
    ASSERT_TRUE(said[1]->wait("unit 2 FAIL")) << said[1]->out.toStdString();
    unplug();
    page.fromNow();
    ASSERT_TRUE(plug(1, "KTSERIAL00000002"));
    shownOnThePage(1, "unit 3 REFUSED", "REFUSED KTSERIAL00000002");
    unplug();
    // A unit that says nothing, pulled while under test: its run ends in an error.
    ASSERT_TRUE(plug(2, "KTSERIAL00000003", {"--silent"}));
    ASSERT_TRUE(said[2]->wait("[1/4] FAIL")) << said[2]->out.toStdString();
    unplug();
    ASSERT_TRUE(said[2]->wait("unit 1 ERROR")) << said[2]->out.toStdString();
    // Passes on the others, a markup-looking serial among them.
    for (int k = 3; k < 7; ++k) {
        // Sixteen characters, as a serial is.
        ASSERT_TRUE(plug(k, QString("<i>KT</i>%1").arg(k, 7, 10, QChar('0'))));
        ASSERT_TRUE(said[k]->wait("unit 1 PASS")) << said[k]->out.toStdString();
        unplug();
    }

    // A station killed: not heard from, after its heartbeats.
    page.fromNow();
    ::kill(static_cast<pid_t>(stations[7]->processId()), SIGKILL);
    ASSERT_TRUE(stations[7]->waitForFinished(10000));
    ASSERT_TRUE(page.waitFor(
        [](const QJsonObject& state) {
            return stationShown(state, "ST-8")["heard"].toString().startsWith("not heard from since");
        },
        60000))
        << QJsonDocument(page.latest()).toJson().toStdString();
    EXPECT_FALSE(stationShown(page.latest(), "ST-1")["silent"].toBool());

    // The server's store stopped: said on the page; started again: the page recovers.
    page.fromNow();
    ASSERT_TRUE(cluster.stop());
    ASSERT_TRUE(page.waitFor(
        [](const QJsonObject& state) {
            return state["store"].toString().startsWith("results store not answering");
        },
        60000))
        << QJsonDocument(page.latest()).toJson().toStdString();
    page.fromNow();
    ASSERT_TRUE(cluster.start());
    ASSERT_TRUE(page.waitFor(
        [](const QJsonObject& state) {
            return state["store"].toString() == "results store answering" &&
                   !stationShown(state, "ST-1")["silent"].toBool();
        },
        60000))
        << QJsonDocument(page.latest()).toJson().toStdString();
    // Markup from a device is text on the page, never an element.
    EXPECT_EQ(page.latest()["markup"].toInt(), 0);
    EXPECT_TRUE(fixtureLast(page.latest(), "ST-4").contains("<i>KT</i>0000003"))
        << fixtureLast(page.latest(), "ST-4").toStdString();

    // The picture for the README.
    const QString picture = qEnvironmentVariable("KT_LIVE_PAGE_PICTURE");
    if (!picture.isEmpty()) {
        watcher.write(("shot " + picture + "\n").toUtf8());
        ASSERT_TRUE(watcher.waitForReadyRead(20000));
    }

    // The API's records against the store's rows: one per finished run, retests, the refusal
    // and the error among them, in pages.
    std::string rows;
    ASSERT_TRUE(cluster.runSql(
        "SELECT r.run_uid || '|' || r.station || '|' || r.verdict || '|' ||"
        " COALESCE(i.value, '') || '|' || r.operator FROM runs r LEFT JOIN run_identity i"
        " ON i.run_id = r.id AND i.name = 'serial' WHERE r.verdict <> 'running'"
        " ORDER BY r.started, r.id",
        "line", &rows));
    const QStringList expected = QString::fromStdString(rows).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), 9) << rows;
    const QString since = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate);
    QStringList fromApi;
    QString cursor;
    int pages = 0;
    do {
        const HttpAnswer answer =
            get(port, "/api/units?since=" + since + "&limit=3" +
                          (cursor.isEmpty() ? QString() : "&cursor=" + cursor));
        ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
        const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
        for (const QJsonValue& value : body["records"].toArray()) {
            const QJsonObject record = value.toObject();
            fromApi << QStringList{record["run_uid"].toString(), record["station"].toString(),
                                   record["verdict"].toString(), record["unit"].toString(),
                                   record["operator"].toString()}
                           .join('|');
            if (record["verdict"].toString() == "fail") {
                EXPECT_TRUE(record["failing_step"].toString().contains("firmware check"))
                    << record["failing_step"].toString().toStdString();
            }
        }
        cursor = body["next_cursor"].toString();
        ++pages;
    } while (!cursor.isEmpty() && pages < 20);
    EXPECT_EQ(fromApi, expected);
    EXPECT_EQ(pages, 3);

    // The unit's history, as /unit/SERIAL shows it: its two failures and its refusal.
    const HttpAnswer history = get(port, "/api/unit/KTSERIAL00000002");
    ASSERT_EQ(history.status, 200) << history.body.toStdString();
    QStringList verdicts;
    for (const QJsonValue& run : QJsonDocument::fromJson(history.body).object()["runs"].toArray()) {
        verdicts << run.toObject()["verdict"].toString();
    }
    EXPECT_EQ(verdicts, QStringList({"fail", "fail", "refused"}));

    // CSV, read by Python's csv module.
    const HttpAnswer csv = get(port, "/api/units?format=csv&since=" + since);
    ASSERT_EQ(csv.status, 200);
    EXPECT_TRUE(csv.head.contains("Content-Type: text/csv"));
    const QString csvPath = writeFile("units.csv", csv.body);
    QProcess python;
    python.start("python3", {"-c",
                             "import csv,sys\n"
                             "rows=list(csv.DictReader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                             "print('\\n'.join('|'.join([r['run_uid'],r['station'],r['verdict'],"
                             "r['unit'],r['operator']]) for r in rows))",
                             csvPath});
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              expected)
        << python.readAllStandardError().toStdString();

    // GET and HEAD only; no body, no head of a megabyte.
    const HttpAnswer post = ask(port, "POST /api/units HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd");
    EXPECT_EQ(post.status, 405);
    EXPECT_TRUE(post.head.contains("Allow: GET, HEAD"));
    const HttpAnswer head = ask(port, "HEAD /api/live HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    const QByteArray megabyte(1024 * 1024, 'a');
    const HttpAnswer huge = ask(port, "GET /?" + megabyte + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(huge.status, 431);
    const HttpAnswer body = ask(port, "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n" + megabyte);
    EXPECT_EQ(body.status, 413);

    // Two hundred clients at once, each answered.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int k = 0; k < 200; ++k) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    for (auto& client : clients) {
        ASSERT_TRUE(client->waitForConnected(20000));
        client->write("GET /api/live HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    }
    int answered = 0;
    for (auto& client : clients) {
        QByteArray got;
        while (client->state() == QAbstractSocket::ConnectedState && client->waitForReadyRead(20000)) {
            got += client->readAll();
        }
        got += client->readAll();
        answered += got.startsWith("HTTP/1.1 200 OK") && got.contains("\"stations\"") ? 1 : 0;
    }
    EXPECT_EQ(answered, 200);

    // No password or connection string on the page's data.
    const HttpAnswer live = get(port, "/api/live");
    EXPECT_FALSE(live.body.contains("postgresql://"));
    EXPECT_FALSE(live.body.contains(QByteArray::number(cluster.port())));

    watcher.closeWriteChannel();
    watcher.waitForFinished(30000);
    page.take();
    EXPECT_TRUE(page.console.empty()) << page.console.front().toStdString();
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(20000));
    for (auto& station : stations) {
        station->terminate();
        station->waitForFinished(20000);
    }
}

} // namespace
} // namespace kestrova

#endif
