/*
 * Accepts loopback connections, gathers the bytes of each socket in its own buffer and cuts
 * complete requests off the front. Each request is recorded and announced by requestReceived, then
 * handled by the mode of the reply set at that moment. Replies are written at once, after a delay,
 * or piece by piece from a timer owned by the socket. All of it runs on the event loop, so a test
 * has to keep that loop turning.
 */
#include "FakeHttpServer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace kv::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Other codes still get a complete status line: 418 gives "HTTP/1.1 418 Status".
    default: return "Status";
    }
}

// Takes one complete request off the front of buffer, or returns false when
// it has not all arrived yet.
bool takeRequest(QByteArray& buffer, FakeHttpServer::Request& out)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    FakeHttpServer::Request r;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    r.method = requestLine.value(0);
    r.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // Splitting at the line feed leaves a carriage return on each line but the last, whose own
        // was cut with the head.
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Drops one character after the colon, normally the space, and keeps the rest raw: "X-A:
        // b" is stored as " b". A repeated name keeps its last value.
        if (colon > 0)
            r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).mid(1));
    }
    // Without the header this is 0, so the request ends with its head.
    const qsizetype length = r.headers.value("content-length").toLongLong();
    const qsizetype bodyStart = headEnd + 4;
    // Nothing has been removed yet, so the next readyRead parses the same request again from its
    // start.
    if (buffer.size() < bodyStart + length)
        return false;
    r.body = buffer.mid(bodyStart, length);
    // Leaves the bytes of a following request in place. With the head ending at 80 and a length of
    // 10, 94 bytes go.
    buffer.remove(0, bodyStart + length);
    out = r;
    return true;
}

} // namespace

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::listen(const QHostAddress& address)
{
    // Port 0 lets the system pick a free port, so url() is of use only after this has succeeded.
    return server_->listen(address, 0);
}

QString FakeHttpServer::url() const
{
    return QStringLiteral("http://%1:%2").arg(server_->serverAddress().toString()).arg(server_->serverPort());
}

void FakeHttpServer::onConnection()
{
    // One signal may stand for several waiting connections.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            // The socket is still emitting its signal here, so it cannot be deleted directly.
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    Request request;
    while (takeRequest(buffer, request)) {
        requests_.append(request);
        // Copied before the signal, so a slot that sets a new reply changes the next request's
        // answer and not this one's.
        const Reply reply = reply_;
        emit requestReceived();
        switch (reply.mode) {
        case Mode::Hang:
            break;
        case Mode::Reset:
            // abort() emits disconnected, which removes the entry that buffer refers to, so the
            // loop must not go round again.
            socket->abort();
            return;
        case Mode::Drip:
            drip(socket, reply, 1);
            break;
        case Mode::Stream:
            drip(socket, reply, 64 * 1024);
            break;
        case Mode::CutShort:
            answer(socket, reply);
            // Unlike abort(), this sends what is still queued before closing, so the client gets
            // the body that falls short.
            socket->disconnectFromHost();
            return;
        case Mode::Respond:
            if (reply.delayMs > 0) {
                // The client may hang up during the delay; the pointer is then null and nothing is
                // written.
                QPointer<QTcpSocket> guard(socket);
                QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
                    if (guard)
                        answer(guard, reply);
                });
            } else {
                answer(socket, reply);
            }
            break;
        }
    }
}

namespace {

// A body of 10 bytes is announced as 10, or as 74 under CutShort.
QByteArray replyHead(const FakeHttpServer::Reply& reply)
{
    // A reply cut short announces more than it has.
    const qsizetype announced = reply.body.size() + (reply.mode == FakeHttpServer::Mode::CutShort ? 64 : 0);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: application/json; charset=utf-8\r\n";
    // Without a length the body runs to the end of the connection.
    if (reply.mode != FakeHttpServer::Mode::Stream)
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    if (!reply.location.isEmpty())
        head += "Location: " + reply.location + "\r\n";
    return head + "\r\n";
}

} // namespace

void FakeHttpServer::answer(QTcpSocket* socket, const Reply& reply)
{
    socket->write(replyHead(reply) + reply.body);
}

void FakeHttpServer::drip(QTcpSocket* socket, const Reply& reply, qsizetype chunk)
{
    socket->write(replyHead(reply));
    auto* timer = new QTimer(socket); // stops with the connection
    // Shared because the count must outlive this call and change from one tick to the next.
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent, chunk, body = reply.body] {
        if (*sent >= body.size()) {
            timer->stop();
            return;
        }
        // mid() stops at the end of the body: 100000 bytes in 64 KiB chunks go out as 65536 and
        // 34464, and the third tick stops the timer.
        dripped_ += socket->write(body.mid(*sent, chunk));
        *sent += chunk;
    });
    timer->start(std::max(reply.delayMs, 1));
}

} // namespace kv::test

#include "moc_FakeHttpServer.cpp"
