#pragma once

#include "core/InstanceChannel.h"

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace kv {

// One process per user owns the program's work; every later start hands its
// command line to that process over a local socket and ends.
//
// The first process to open the channel becomes the primary and listens. The
// role is decided under a lock file beside the socket, so two starts at the
// same moment never both become primary, and a socket left behind by a killed
// primary is replaced only after a probe found nobody answering. Only peers
// running as the same user are served or sent to.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // serverName is a socket path (or a bare name, which Qt places in the
    // temporary folder); the program passes defaultServerName().
    explicit SingleInstance(const QString& serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isPrimary() const { return primary_; }

    // Delivers one message to the primary, retrying the connection until
    // timeoutMs has passed. A primary gets false at once and sends nothing.
    bool sendToPrimary(const QStringList& args, int timeoutMs);

    // instanceServerName().
    static QString defaultServerName();

    // Whether the channel's socket file belongs to another user: a start
    // can then neither use nor replace it (a shared temporary folder).
    bool socketOfAnotherUser() const;

    // Messages larger than this are refused and their connection dropped.
    static constexpr quint32 kMaxMessageBytes = 1024 * 1024;
    // What all connections together may hold of unfinished messages, and
    // how many may be open at once: a connection past either is dropped.
    static constexpr qint64 kMaxBufferedBytes = 8 * qint64(kMaxMessageBytes);
    static constexpr int kMaxConnections = 32;
    // A connection that sends nothing for this long is dropped, with
    // whatever part of a message it had sent.
    static constexpr int kIdleMs = 3000;

    // Tests shorten the idle time-out.
    void setIdleTimeoutMs(int ms) { idleMs_ = ms; }

signals:
    void messageReceived(const QStringList& args);

private:
    bool probe();
    bool listen();
    void acceptConnections();
    void serve(QLocalSocket* socket);
    void readMessages(QLocalSocket* socket);
    void drop(QLocalSocket* socket, const QString& why);
    int openConnections() const;
    qint64 bufferedBytes() const;

    QString serverName_;
    bool primary_ = true;
    QLocalServer* server_ = nullptr;
    int idleMs_ = kIdleMs;
};


} // namespace kv
