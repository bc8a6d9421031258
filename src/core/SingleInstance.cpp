#include "core/SingleInstance.h"

#include "core/InstanceChannel.h"
#include "core/Log.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace kv {
namespace {

constexpr int kProbeMs = 300;
constexpr int kMinAttemptMs = 50;
constexpr int kRetryPauseMs = 20;
constexpr int kLockWaitMs = 2000;
constexpr quint32 kNullByteArray = 0xFFFFFFFFu;

bool peerIsSameUser(const QLocalSocket& socket)
{
    return socketPeerIsSameUser(int(socket.socketDescriptor()));
}

// Serialises the role decision of concurrent starts, and a primary's removal
// of its socket, with flock on a file beside the socket. Without the lock (a
// folder we cannot write, or a holder that does not let go) the work still
// runs, only without protection against a simultaneous start.
class RoleLock {
public:
    explicit RoleLock(const QString& serverName)
    {
        const QByteArray path = QFile::encodeName(serverName + QStringLiteral(".lock"));
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            return;
        QElapsedTimer clock;
        clock.start();
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (clock.elapsed() >= kLockWaitMs) {
                logWarning("app", QStringLiteral("single-instance lock %1 is busy, going on without it").arg(QFile::decodeName(path)));
                ::close(fd_);
                fd_ = -1;
                return;
            }
            QThread::msleep(5);
        }
    }
    ~RoleLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RoleLock(const RoleLock&) = delete;
    RoleLock& operator=(const RoleLock&) = delete;

private:
    int fd_ = -1;
};

QStringList decodeArguments(const QByteArray& json)
{
    QStringList args;
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    for (const QJsonValue& v : array)
        args.append(v.toString());
    return args;
}

// The length prefix of the next message, when at least its four bytes are there.
bool announcedLengthTooLarge(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < 4)
        return false;
    const QByteArray head = socket->peek(4);
    const quint32 length = qFromBigEndian<quint32>(head.constData());
    return length != kNullByteArray && length > SingleInstance::kMaxMessageBytes;
}

// Large buffers freed by a dropped connection stay in the allocator's heap
// unless it is told to give free pages back.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent)
    , serverName_(serverName)
{
    RoleLock lock(serverName_);
    if (probe()) {
        primary_ = false;
        return;
    }
    if (!listen())
        primary_ = false;
}

SingleInstance::~SingleInstance()
{
    if (server_) {
        // Under the role lock: a start deciding at this moment must not find
        // our socket still answering and then see it vanish, nor have the
        // socket it just created removed by our clean-up.
        RoleLock lock(serverName_);
        server_->close();
        QLocalServer::removeServer(serverName_);
    }
}

bool SingleInstance::probe()
{
    QLocalSocket socket;
    socket.connectToServer(serverName_, QIODevice::ReadWrite);
    if (!socket.waitForConnected(kProbeMs))
        return false;
    // Another user's socket under our name is not our primary: it must not
    // make us a secondary that would hand it our command line.
    const bool ours = peerIsSameUser(socket);
    socket.abort();
    return ours;
}

// Called under the role lock after the probe found nobody answering, so a
// socket file still lying there is stale and may be replaced.
bool SingleInstance::listen()
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName_)) {
        // Probed again first: without the role lock (a holder that did not
        // let go in time) another start may have begun listening meanwhile.
        if (probe()) {
            delete server_;
            server_ = nullptr;
            return false;
        }
        QLocalServer::removeServer(serverName_);
        if (!server_->listen(serverName_)) {
            logError("app", QStringLiteral("cannot listen on %1: %2").arg(serverName_, server_->errorString()));
            delete server_;
            server_ = nullptr;
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsSameUser(*socket)) {
            logWarning("app", QStringLiteral("refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (openConnections() > kMaxConnections) {
            logWarning("app", QStringLiteral("refused a connection: %1 already open").arg(kMaxConnections));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket)
{
    // One whole message at most waits in the socket; the rest stays with
    // the sender until the message before it has been taken.
    socket->setReadBufferSize(qint64(kMaxMessageBytes) + 4);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(idleMs_);
    connect(idle, &QTimer::timeout, this, [this, socket] {
        drop(socket, QStringLiteral("dropped an idle connection holding %1 bytes").arg(socket->bytesAvailable()));
    });
    idle->start();
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
        idle->start();
        readMessages(socket);
    });
    // A connection that held a large part of a message leaves its memory
    // scattered over the heap; hand it back to the system.
    connect(socket, &QObject::destroyed, this, [] { releaseFreedMemory(); });
    // Data may have arrived together with the connection.
    if (socket->bytesAvailable() > 0)
        readMessages(socket);
}

int SingleInstance::openConnections() const
{
    const QList<QLocalSocket*> sockets = server_->findChildren<QLocalSocket*>();
    return int(std::count_if(sockets.cbegin(), sockets.cend(),
                             [](const QLocalSocket* s) { return s->state() == QLocalSocket::ConnectedState; }));
}

qint64 SingleInstance::bufferedBytes() const
{
    qint64 total = 0;
    for (const QLocalSocket* socket : server_->findChildren<QLocalSocket*>())
        total += socket->bytesAvailable();
    return total;
}

void SingleInstance::drop(QLocalSocket* socket, const QString& why)
{
    logWarning("app", QStringLiteral("command channel: %1").arg(why));
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::readMessages(QLocalSocket* socket)
{
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_0);
    while (socket->bytesAvailable() > 0) {
        if (announcedLengthTooLarge(socket)) {
            logWarning("app", QStringLiteral("message over %1 bytes refused").arg(kMaxMessageBytes));
            socket->abort();
            return;
        }
        in.startTransaction();
        QByteArray json;
        in >> json;
        if (!in.commitTransaction())
            break; // incomplete: wait for the rest
        emit messageReceived(decodeArguments(json));
    }
    if (socket->bytesAvailable() > 0 && bufferedBytes() > kMaxBufferedBytes)
        drop(socket, QStringLiteral("dropped a connection: over %1 bytes of unfinished messages").arg(kMaxBufferedBytes));
}

bool SingleInstance::sendToPrimary(const QStringList& args, int timeoutMs)
{
    if (primary_)
        return false;
    QElapsedTimer clock;
    clock.start();
    const int attemptMs = qMax(timeoutMs / 4, kMinAttemptMs);
    QLocalSocket socket;
    socket.connectToServer(serverName_, QIODevice::ReadWrite);
    while (!socket.waitForConnected(attemptMs)) {
        if (clock.elapsed() >= timeoutMs) {
            logWarning("app", QStringLiteral("cannot reach primary: %1").arg(socket.errorString()));
            return false;
        }
        socket.abort();
        QThread::msleep(kRetryPauseMs);
        socket.connectToServer(serverName_, QIODevice::ReadWrite);
    }
    if (!peerIsSameUser(socket)) {
        logWarning("app", QStringLiteral("cannot reach primary: %1 belongs to another user").arg(serverName_));
        return false;
    }

    const QByteArray message = encodeInstanceMessage(args);
    if (socket.write(message) < message.size()) {
        logWarning("app", QStringLiteral("short write: %1").arg(socket.errorString()));
        return false;
    }
    socket.flush();
    socket.disconnectFromServer();
    if (socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(timeoutMs))
        return true;
    logWarning("app", QStringLiteral("send timed out: %1").arg(socket.errorString()));
    return false;
}

bool SingleInstance::socketOfAnotherUser() const
{
    struct stat st {};
    return ::lstat(QFile::encodeName(serverName_).constData(), &st) == 0 && st.st_uid != ::geteuid();
}

QString SingleInstance::defaultServerName()
{
    return instanceServerName();
}

} // namespace kv

#include "moc_SingleInstance.cpp"
