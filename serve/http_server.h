#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "serve/http_request.h"

// A small read-only HTTP/1.1 server on one event loop. Its bounds are its own: a number of
// connections, a request's head (a body is never taken), a time to send a request and to
// take an answer, so a slow or hostile client holds only its own connection. GET and HEAD
// only; an answer may come later (a reading of the store), or never, when the client left.
namespace kestrova {

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    QByteArray body;
};

// The text of a plain answer with a status and a line of words.
HttpResponse PlainResponse(int status, const std::string& words);

struct HttpLimits {
    int connections = 512;
    // From a connection's first byte (or its last answer) to a whole request head.
    int requestMs = 10000;
    // Answers not yet taken by a client beyond this end its connection.
    qint64 unsentBytes = 8 * 1024 * 1024;
};

class HttpServer : public QObject {
    Q_OBJECT

public:
    using Respond = std::function<void(HttpResponse)>;
    // Called for each GET or HEAD; `respond` answers it, at once or later, at most once.
    using Handler = std::function<void(const HttpRequest&, Respond)>;

    HttpServer(Handler handler, HttpLimits limits = {}, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port, std::string& error);
    quint16 port() const { return server_.serverPort(); }
    int openConnections() const { return open_; }

private:
    class Connection;
    void accept();

    Handler handler_;
    HttpLimits limits_;
    QTcpServer server_;
    int open_ = 0;
};

} // namespace kestrova
