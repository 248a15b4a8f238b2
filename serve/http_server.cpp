/*
 * Serves HTTP over Qt's TCP sockets on the event loop, with bounds on connections, time and unsent
 * bytes. accept turns a socket into a Connection, which gathers bytes, parses one head, hands the
 * request to the handler and writes the answer when the callback comes. A kept connection then
 * takes the next request from its buffer; one that is to close shuts its sending side, lingers and
 * deletes itself. busy_ and closing_ steer this path, one deadline timer is restarted from stage
 * to stage, and open_ in the server counts the living connections.
 */
#include "serve/http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <string_view>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace kestrova {
namespace {

const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

} // namespace

HttpResponse PlainResponse(int status, const std::string& words) {
    HttpResponse response;
    response.status = status;
    response.body = QByteArray::fromStdString(words + "\n");
    return response;
}

// One client's connection: reads one head at a time, hands it over, writes the answer, and
// ends itself on any bound.
class HttpServer::Connection : public QObject {
public:
    Connection(HttpServer& server, QTcpSocket* socket)
        : QObject(&server), server_(server), socket_(socket) {
        socket_->setParent(this);
        // Paired with the destructor: a finished connection keeps its place in the count until
        // deleteLater has run.
        ++server_.open_;
        connect(socket_, &QTcpSocket::readyRead, this, [this] { readMore(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { finish(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] { finish(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (closing_ && socket_->bytesToWrite() == 0) {
                linger();
            }
        });
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] {
            // Too slow to ask, or to take its answer: the connection goes.
            if (busy_) {
                // busy_ is also set while closing, when an answer is already written and a 408
                // could not follow it.
                finish();
            } else {
                refuse(408, "no whole request within the time allowed");
            }
        });
        deadline_.start(server_.limits_.requestMs);
    }
    ~Connection() override { --server_.open_; }

private:
    void readMore() {
        if (closing_) {
            socket_->readAll(); // a refused request's rest is not read into memory
            return;
        }
        buffer_.append(socket_->readAll());
        handleNext();
        // While a request is under way handleNext leaves the buffer alone, so this limit of 32768
        // bytes is what stops a client that keeps sending.
        if (!closing_ && static_cast<std::size_t>(buffer_.size()) > 2 * kMaxRequestHead) {
            // Requests sent ahead of their answers, past any head's bound.
            finish();
        }
    }

    void handleNext() {
        // One request at a time: the next head waits in the buffer, so answers leave in the order
        // of the requests.
        if (busy_ || closing_) {
            return;
        }
        const HeadParse parse = ParseRequestHead(std::string_view(buffer_.constData(),
                                                                  static_cast<std::size_t>(buffer_.size())));
        switch (parse.status) {
        case HeadStatus::Incomplete:
            return;
        case HeadStatus::TooLarge:
            refuse(431, "the request is too large");
            return;
        case HeadStatus::Malformed:
            refuse(400, "the request is not understood");
            return;
        case HeadStatus::Complete:
            break;
        }
        const HttpRequest& request = parse.request;
        // The parsed request holds its own strings, so the head can go now and the buffer starts
        // right behind it.
        buffer_.remove(0, static_cast<qsizetype>(request.headBytes));
        if (request.method != "GET" && request.method != "HEAD") {
            HttpResponse response = PlainResponse(405, "only GET and HEAD are served");
            response.headers.emplace_back("Allow", "GET, HEAD");
            answer(response, false, request.method == "HEAD");
            return;
        }
        // The body's bytes would otherwise be read as the next head; refuse closes the connection,
        // so they are dropped.
        if (request.bodyLength() > 0) {
            refuse(413, "a request with a body is not taken");
            return;
        }
        // Set before the handler runs, since the callback may come from inside that call and is
        // ignored while busy_ is false.
        busy_ = true;
        head_ = request.method == "HEAD";
        keepAlive_ = request.keepAlive();
        // The answer may come after the connection is deleted; the QPointer is null then. The
        // request itself lives only in this call, so a handler that answers later needs its own
        // copy.
        QPointer<Connection> self(this);
        const bool keep = keepAlive_;
        const bool head = head_;
        server_.handler_(request, [self, keep, head](HttpResponse response) {
            if (!self.isNull() && self->busy_) {
                self->busy_ = false;
                self->answer(response, keep, head);
            }
        });
    }

    void refuse(int status, const std::string& words) {
        answer(PlainResponse(status, words), false, false);
    }

    void answer(const HttpResponse& response, bool keepAlive, bool head) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " " +
                         reasonPhrase(response.status) + "\r\n";
        out += "Content-Type: " + QByteArray::fromStdString(response.contentType) + "\r\n";
        // The full size even for HEAD, which gets the same headers as GET but no body.
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "X-Content-Type-Options: nosniff\r\n";
        out += "Cache-Control: no-store\r\n";
        for (const auto& [name, value] : response.headers) {
            out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) +
                   "\r\n";
        }
        out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (!head) {
            out += response.body;
        }
        socket_->write(out);
        // Counts this answer with earlier ones the client has not taken; past the bound the
        // connection is aborted and the unsent part is lost.
        if (socket_->bytesToWrite() > server_.limits_.unsentBytes) {
            finish();
            return;
        }
        if (!keepAlive) {
            closing_ = true;
            buffer_.clear();
            busy_ = true; // the deadline ends the connection
            deadline_.start(server_.limits_.requestMs);
            // If bytes remain, the bytesWritten handler calls linger once they are out.
            if (socket_->bytesToWrite() == 0) {
                linger();
            }
            return;
        }
        deadline_.start(server_.limits_.requestMs);
        // A request that is already in the buffer need not bring another readyRead, so it is taken
        // up here.
        handleNext();
    }

    // The answer is out: only our side closes, and what the client still sends (the rest of a
    // refused request) is read and dropped for a moment, so a close with unread bytes does not
    // reset the connection and take the answer with it.
    void linger() {
        if (lingering_) {
            return;
        }
        lingering_ = true;
        // Done on the descriptor because Qt's own close would end both directions.
        const qintptr descriptor = socket_->socketDescriptor();
        if (descriptor != -1) {
#if defined(_WIN32)
            ::shutdown(static_cast<SOCKET>(descriptor), SD_SEND);
#else
            ::shutdown(static_cast<int>(descriptor), SHUT_WR);
#endif
        }
        // busy_ is set by now, so the timeout ends in finish; a client that closes sooner gets
        // there through disconnected.
        deadline_.start(kLingerMs);
    }

    void finish() {
        if (finished_) {
            return;
        }
        // Set before abort, which can emit disconnected and so call finish again. The object goes
        // by deleteLater, not delete, because the caller can be a signal handler of its own socket
        // or timer.
        finished_ = true;
        deadline_.stop();
        socket_->abort();
        deleteLater();
    }

    HttpServer& server_;
    QTcpSocket* socket_;
    QByteArray buffer_;
    QTimer deadline_;
    bool busy_ = false;
    bool head_ = false;
    bool keepAlive_ = false;
    bool closing_ = false;
    bool finished_ = false;
    bool lingering_ = false;
    static constexpr int kLingerMs = 2000;
};

HttpServer::HttpServer(Handler handler, HttpLimits limits, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), limits_(limits) {
    // Many clients that connect at once wait in the kernel's queue, not refused.
    server_.setListenBacklogSize(limits_.connections);
    server_.setMaxPendingConnections(limits_.connections);
    connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress& address, quint16 port, std::string& error) {
    if (!server_.listen(address, port)) {
        error = server_.errorString().toStdString();
        return false;
    }
    return true;
}

void HttpServer::accept() {
    // One newConnection may stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        if (open_ >= limits_.connections) {
            // Over the bound: told at once, never queued behind the others.
            socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        // No pointer is kept: the server owns it as its parent, and finish deletes it sooner.
        new Connection(*this, socket);
    }
}

} // namespace kestrova
