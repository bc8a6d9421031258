#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace kv::test {

// A small HTTP/1.1 server on a loopback address that records every request
// and answers with a scripted reply, for testing network clients without
// leaving this machine. It stops with its owner.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and raw query
        QMap<QByteArray, QByteArray> headers; // names lower-cased, values raw
        QByteArray body;
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    };

    enum class Mode {
        Respond, // send the status and body (after delayMs)
        Hang,    // read the request and never answer
        Reset,   // read the request and close the connection
        Drip,    // send the head, then the body one byte every delayMs
        CutShort, // announce more body than is sent, send the body and close
        Stream,  // send the head with no Content-Length, then the body 64 KiB
                 // every delayMs, and keep the connection open
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        Mode mode = Mode::Respond;
        int delayMs = 0;
        QByteArray location; // a Location header, for redirects
    };

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    bool listen(const QHostAddress& address = QHostAddress::LocalHost);
    // "http://127.0.0.1:<port>"
    QString url() const;

    void setReply(const Reply& reply) { reply_ = reply; }
    void respond(int status, const QByteArray& body) { reply_ = Reply{status, body, Mode::Respond, 0, {}}; }

    const QList<Request>& requests() const { return requests_; }
    void clearRequests()
    {
        requests_.clear();
        dripped_ = 0;
    }
    // Body bytes written so far by Drip and Stream replies: what a client
    // that hangs up early was spared.
    qint64 drippedBytes() const { return dripped_; }

Q_SIGNALS:
    void requestReceived();

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply);
    void drip(QTcpSocket* socket, const Reply& reply, qsizetype chunk);

    QTcpServer* server_;
    Reply reply_;
    QList<Request> requests_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    qint64 dripped_ = 0;
};

} // namespace kv::test
