/*
 * Serves the live page and the JSON and CSV calls from two sources: a line state kept in memory
 * and store readings started for one request. A timer drives refresh(), which replaces line_ and
 * periods_ together when a reading succeeds and leaves both alone when it fails; storeAnswered()
 * records the outcome in store_. The live call is put together from those three without a reading
 * of its own. Unit history and unit records share the readingsUnderWay_ count and answer from
 * their completion callbacks. The members have no lock, so those callbacks must run on the
 * server's own thread.
 */
#include "serve/line_server.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "serve/live_page.h"
#include "store/run_values.h"
#include "store/store_reading.h"

namespace kestrova {
namespace {

constexpr std::uint64_t kDefaultRecords = 100;
// A larger limit is lowered to this, not refused: limit=5000 reads 1000 records.
constexpr std::uint64_t kMostRecords = 1000;

HttpResponse fileResponse(const QByteArray& body, const char* type) {
    HttpResponse response;
    response.contentType = type;
    response.body = body;
    // Only this server's own files run on its pages.
    response.headers.emplace_back("Content-Security-Policy",
                                  "default-src 'self'; img-src 'self' data:; object-src 'none'");
    return response;
}

HttpResponse jsonResponse(int status, const QByteArray& body) {
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json; charset=utf-8";
    response.body = body;
    return response;
}

// Why an API call cannot be answered, as JSON; never with the store's name or address.
HttpResponse jsonProblem(int status, const std::string& words) {
    QJsonObject out;
    out["error"] = QString::fromStdString(words);
    return jsonResponse(status, QJsonDocument(out).toJson(QJsonDocument::Compact));
}

// A format parameter decides alone, and anything but "csv" then means JSON. Otherwise CSV needs an
// Accept header that names text/csv and not application/json, so a client that lists both gets
// JSON.
bool wantsCsv(const HttpRequest& request) {
    if (const auto format = QueryValue(request.query, "format")) {
        return *format == "csv";
    }
    const std::string accept = request.header("accept");
    return accept.find("text/csv") != std::string::npos &&
           accept.find("application/json") == std::string::npos;
}

// A store time, or a local date and time the server reads in its own zone.
std::optional<std::string> sinceTime(const std::string& text) {
    QDateTime when = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    if (!when.isValid()) {
        when = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    }
    // A date alone means the start of that day in the server's zone. startOfDay() gives the first
    // moment that exists, which is not midnight where a clock change skips it.
    if (!when.isValid()) {
        const QDate day = QDate::fromString(QString::fromStdString(text), Qt::ISODate);
        if (!day.isValid()) {
            return std::nullopt;
        }
        when = day.startOfDay();
    }
    // Whatever form came in leaves as UTC: a local 06:00 on a server one hour ahead of UTC becomes
    // 05:00.
    return utcTimestamp(when);
}

} // namespace

// The limits are read from options_, because the argument has already been moved from; this relies
// on options_ being declared before http_. The handler captures `this` while later members are not
// yet built, so it must not be called during construction.
LineServer::LineServer(LineServerOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      http_([this](const HttpRequest& request, HttpServer::Respond respond) {
          handle(request, std::move(respond));
      }, options_.limits, this) {
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
    refreshTimer_.start(options_.refresh);
    // The periods get a value before any reading has succeeded. The direct refresh() after it
    // spares the first reading a wait of one timer interval.
    periods_ = livePeriods(options_.shifts, QDateTime::currentDateTimeUtc());
    refresh();
}

LineServer::~LineServer() = default;

// Readings of the line run from construction on, whether or not listening succeeds.
bool LineServer::listen(const QHostAddress& address, quint16 port, std::string& error) {
    return http_.listen(address, port, error);
}

void LineServer::storeAnswered(bool answering, const std::string& why) {
    const std::string now = utcTimestampNow();
    if (answering) {
        store_.read = now;
    }
    // store_.answering starts as false, so a first failure would not look like a change; the empty
    // `since` makes the first outcome count in either case. Later, `since` moves and the signal
    // goes out only when the state flips, while `read` moves at each success.
    if (answering != store_.answering || store_.since.empty()) {
        store_.answering = answering;
        store_.since = now;
        emit storeChanged(answering, why);
    }
}

void LineServer::refresh() {
    if (reading_) {
        return; // one reading of the line at a time, however slow the store
    }
    reading_ = true;
    // The periods are fixed when the reading starts and travel with it to the callback. If a shift
    // ends while the store is still answering, the figures are still shown under the period they
    // were counted for.
    const LivePeriods periods = livePeriods(options_.shifts, QDateTime::currentDateTimeUtc());
    ShiftQuery current;
    current.startedFrom = periods.current.from;
    current.startedBefore = periods.current.before;
    current.unitKey = options_.unitKey;
    ShiftQuery last = current;
    last.startedFrom = periods.last.from;
    last.startedBefore = periods.last.before;
    StoreReading::start<LineNow>(
        options_.target, options_.answerWait,
        [current, last](ShiftReader& reader) {
            Reading<LineNow> answer;
            Reading<std::vector<StationPresence>> stations = reader.presence();
            Reading<ShiftFigures> now = reader.figures(current);
            Reading<ShiftFigures> before = reader.figures(last);
            // One failed part fails the whole reading, so the line never mixes fresh stations with
            // missing figures. The first error in this order is the one reported.
            for (const std::string* error : {&stations.error, &now.error, &before.error}) {
                if (!error->empty()) {
                    answer.error = *error;
                    return answer;
                }
            }
            // A part may come back with neither an error nor a value; without this test the
            // dereference below would be undefined.
            if (!stations.value || !now.value || !before.value) {
                answer.error = "no answer";
                return answer;
            }
            answer.value = LineNow{std::move(*now.value), std::move(*before.value),
                                   std::move(*stations.value)};
            return answer;
        },
        [this, periods](const Reading<LineNow>& answer) {
            // Cleared for both outcomes, as a flag left set would make every later refresh()
            // return at once.
            reading_ = false;
            if (answer.value) {
                line_ = std::make_shared<LineNow>(*answer.value);
                periods_ = periods;
                storeAnswered(true, {});
            } else {
                // line_ and periods_ keep the last good reading, so clients go on getting the old
                // figures, now marked with a store that does not answer.
                storeAnswered(false, answer.error);
            }
        });
}

void LineServer::handle(const HttpRequest& request, HttpServer::Respond respond) {
    const std::string& path = request.path;
    // rfind with position 0 tests for a prefix. Every /unit/ path gets the same HTML as the root,
    // and the unit is not looked up here.
    if (path == "/" || path.rfind("/unit/", 0) == 0) {
        respond(fileResponse(LivePageHtml(), "text/html; charset=utf-8"));
    } else if (path == "/live.css") {
        respond(fileResponse(LivePageCss(), "text/css; charset=utf-8"));
    } else if (path == "/live.js") {
        respond(fileResponse(LivePageScript(), "text/javascript; charset=utf-8"));
    } else if (path == "/api/live") {
        // The same bytes for every client polling; the line is read once for all of them.
        respond(jsonResponse(200, LiveJson(line_.get(), periods_, store_,
                                           QDateTime::currentDateTimeUtc())));
    } else if (path.rfind("/api/unit/", 0) == 0 && path.size() > 10) {
        // The prefix is 10 characters long, so substr(10) is the unit. A path that ends right
        // after the prefix fails the length test and falls through to the 404.
        unitHistory(path.substr(10), std::move(respond));
    } else if (path == "/api/units") {
        unitRecords(request, std::move(respond));
    } else {
        respond(PlainResponse(404, "nothing here"));
    }
}

void LineServer::unitHistory(const std::string& unit, HttpServer::Respond respond) {
    // A request over the limit is refused at once instead of queued, so waiting requests do not
    // pile up behind a slow store.
    if (readingsUnderWay_ >= options_.readingsAtOnce) {
        respond(jsonProblem(503, "busy: ask again in a moment"));
        return;
    }
    ++readingsUnderWay_;
    StoreReading::start<UnitHistory>(
        options_.target, options_.answerWait,
        [unit, key = options_.unitKey](ShiftReader& reader) { return reader.history(key, unit); },
        [this, respond](const Reading<UnitHistory>& answer) {
            // Given back first and for either outcome; a count not given back would take one of
            // the places for good.
            --readingsUnderWay_;
            if (answer.value) {
                respond(jsonResponse(200, UnitHistoryJson(*answer.value)));
            } else {
                // The store's own error text stays out of the answer, and the client gets fixed
                // words.
                respond(jsonProblem(503, "the results store does not answer"));
            }
        });
}

// The parameters are checked before a place among the readings is taken, so a malformed request
// gets its 400 even when the server is busy. What the callbacks need is copied, since the request
// is only a reference and the answer comes later.
void LineServer::unitRecords(const HttpRequest& request, HttpServer::Respond respond) {
    UnitRecordsQuery query;
    query.unitKey = options_.unitKey;
    const auto since = QueryValue(request.query, "since");
    // A missing `since` and one that cannot be read both end as an empty optional and get the same
    // answer.
    const std::optional<std::string> from = since ? sinceTime(*since) : std::nullopt;
    if (!from) {
        respond(jsonProblem(400, "since=TIME is needed: 2026-12-18T06:00:00Z, or a local "
                                 "2026-12-18T06:00:00 or 2026-12-18"));
        return;
    }
    query.since = *from;
    if (const auto limit = QueryValue(request.query, "limit")) {
        bool ok = false;
        const qulonglong value = QString::fromStdString(*limit).toULongLong(&ok);
        // The conversion fails on a sign of minus, on other text and on a number too large for 64
        // bits; zero converts but is refused here.
        if (!ok || value == 0) {
            respond(jsonProblem(400, "limit is a number from 1 to 1000"));
            return;
        }
        query.limit = std::min<std::uint64_t>(value, kMostRecords);
    } else {
        query.limit = kDefaultRecords;
    }
    if (const auto cursor = QueryValue(request.query, "cursor")) {
        if (!ParseUnitCursor(*cursor, query.cursorStarted, query.cursorId)) {
            respond(jsonProblem(400, "the cursor is not one this server gave"));
            return;
        }
    }
    if (readingsUnderWay_ >= options_.readingsAtOnce) {
        respond(jsonProblem(503, "busy: ask again in a moment"));
        return;
    }
    ++readingsUnderWay_;
    // Settled now, because the request is not at hand in the callback.
    const bool csv = wantsCsv(request);
    StoreReading::start<UnitRecords>(
        options_.target, options_.answerWait,
        [query](ShiftReader& reader) { return reader.unitRecords(query); },
        [this, respond, csv](const Reading<UnitRecords>& answer) {
            --readingsUnderWay_;
            if (!answer.value) {
                respond(jsonProblem(503, "the results store does not answer"));
                return;
            }
            const UnitRecords& page = *answer.value;
            // A cursor is given only when more records remain. The test for an empty page guards
            // back(), which is undefined on an empty vector.
            const std::string next =
                page.more && !page.records.empty() ? UnitCursor(page.records.back()) : "";
            if (csv) {
                HttpResponse response;
                response.contentType = "text/csv; charset=utf-8";
                response.body = UnitRecordsCsv(page);
                if (!next.empty()) {
                    // CSV clients find the cursor in this header, and its absence marks the last
                    // page, as null does in the JSON.
                    response.headers.emplace_back("X-Next-Cursor", next);
                }
                respond(response);
            } else {
                respond(jsonResponse(200, UnitRecordsJson(page, next)));
            }
        });
}

} // namespace kestrova
