#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "serve/http_server.h"
#include "serve/line_json.h"
#include "state/shift_settings.h"
#include "store/store_target.h"

// The line's read-only web server: the live page, one unit's history and the unit records
// for the factory's systems, all read from the results store the stations share. The line's
// state is read again every moment, by one reading at a time, whatever the number of pages
// polling it; a unit's history and a page of records are read on demand, a few at a time.
// Every reading is bounded (store/store_reading.h): a store that goes away or hangs is said on
// the page, and the next reading after it is back answers again.
namespace kestrova {

struct LineServerOptions {
    StoreTarget target;
    std::string unitKey = "serial";
    ShiftSettings shifts; // the line's ([Line]): the page's this and last shift
    // How often the line is read again (a reading under way is never doubled).
    std::chrono::milliseconds refresh{500};
    std::chrono::seconds answerWait{10};
    int readingsAtOnce = 4; // on-demand readings under way at once; more are told 503
    HttpLimits limits;
};

class LineServer : public QObject {
    Q_OBJECT

public:
    explicit LineServer(LineServerOptions options, QObject* parent = nullptr);
    ~LineServer() override;

    bool listen(const QHostAddress& address, quint16 port, std::string& error);
    quint16 port() const { return http_.port(); }

signals:
    // The store stopped or began answering (for the terminal's line).
    void storeChanged(bool answering, const std::string& why);

private:
    void handle(const HttpRequest& request, HttpServer::Respond respond);
    void refresh();
    void unitRecords(const HttpRequest& request, HttpServer::Respond respond);
    void unitHistory(const std::string& unit, HttpServer::Respond respond);
    void storeAnswered(bool answering, const std::string& why);

    LineServerOptions options_;
    HttpServer http_;
    QTimer refreshTimer_;
    bool reading_ = false;
    int readingsUnderWay_ = 0;
    std::shared_ptr<LineNow> line_;
    LivePeriods periods_;
    StoreState store_;
};

} // namespace kestrova
