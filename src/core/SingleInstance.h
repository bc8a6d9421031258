#pragma once

#include "core/CommandReply.h"
#include "core/InstanceChannel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace kv {

// One process per user owns the program's work; every later start hands its
// command line to that process over a local socket and ends.
//
// The first process to open the channel becomes the primary and listens. The
// role is decided under a lock file beside the socket, so two starts at the
// same moment never both become primary; a start that cannot have the lock
// takes neither role. A socket left behind by a killed primary (nobody
// listens: the connection is refused) is replaced; a busy one (its queue is
// full) is live and never touched. Only peers running as the same user are
// served or sent to.
//
// Every message is answered once on its connection (encodeInstanceAnswer):
// when the receiver of messageReceived answers its reply, or at once with
// the reason the message was not taken.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // serverName is a socket path (or a bare name, which Qt places in the
    // temporary folder); the program passes defaultServerName().
    explicit SingleInstance(const QString& serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isPrimary() const { return primary_; }

    // Delivers one message to the primary and waits for its answer, retrying
    // the connection until timeoutMs has passed: true when the primary
    // carried it out. A primary gets false at once and sends nothing.
    bool sendToPrimary(const QStringList& args, int timeoutMs);
    // Why the last sendToPrimary gave false.
    QString sendError() const { return sendError_; }

    // From now on every message, and every connection still waiting, is
    // answered with this refusal; commands already taken keep their replies.
    void refuseFromNowOn(const QString& reason);

    // instanceServerName().
    static QString defaultServerName();

    // Whether the channel's socket file belongs to another user: a start
    // can then neither use nor replace it (a shared temporary folder).
    bool socketOfAnotherUser() const;

    // Messages larger than this are refused and their connection closed.
    static constexpr quint32 kMaxMessageBytes = 1024 * 1024;
    // What all connections together may hold of unfinished messages, and
    // how many may be open at once without a command in progress: a
    // connection past either is refused and closed.
    static constexpr qint64 kMaxBufferedBytes = 8 * qint64(kMaxMessageBytes);
    static constexpr int kMaxConnections = 32;
    // A connection that sends nothing for this long is dropped, with
    // whatever part of a message it had sent.
    static constexpr int kIdleMs = 3000;

    // Tests shorten the idle time-out.
    void setIdleTimeoutMs(int ms) { idleMs_ = ms; }

signals:
    // The reply goes back to the sender; one left unanswered answers that
    // the command was dropped.
    void messageReceived(const QStringList& args, const kv::CommandReply& reply);

private:
    enum class Found { Nobody, Stale, Live, OtherUser };
    Found probe() const;
    bool listen(Found found);
    void acceptConnections();
    void serve(QLocalSocket* socket);
    void readMessages(QLocalSocket* socket);
    CommandReply replyOn(QLocalSocket* socket);
    void answer(QLocalSocket* socket, bool ok, const QString& reason);
    void refuse(QLocalSocket* socket, const QString& logged, const QString& told, bool retry = false);
    int pendingCommands(const QLocalSocket* socket) const;
    int connectionsWithoutCommand() const;
    QString throttledRefusalLine();
    qint64 bufferedBytes() const;

    // A connection being served: commands taken on it and not answered yet,
    // and the timer that drops it when it sends nothing meanwhile.
    struct Served {
        int pending = 0;
        QTimer* idle = nullptr;
    };

    QString serverName_;
    bool primary_ = true;
    QLocalServer* server_ = nullptr;
    QHash<const QLocalSocket*, Served> served_;
    int idleMs_ = kIdleMs;
    QString refusal_; // set once the program quits
    QElapsedTimer refusalLog_;
    int unloggedRefusals_ = 0;
    QString sendError_;
};


} // namespace kv
