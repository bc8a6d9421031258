#include "core/SingleInstance.h"

#include "core/InstanceChannel.h"
#include "core/Log.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QPointer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {
namespace {

// A start waits this long for another one deciding its role; past it, it
// takes neither role rather than risk a second primary.
constexpr int kLockWaitMs = 60000;
constexpr quint32 kNullByteArray = 0xFFFFFFFFu;
constexpr qint64 kRefusalLogGapMs = 1000;

bool peerIsSameUser(const QLocalSocket& socket)
{
    return socketPeerIsSameUser(int(socket.socketDescriptor()));
}

// Serialises the role decision of concurrent starts, and a primary's removal
// of its socket, with flock on a file beside the socket.
class RoleLock {
public:
    explicit RoleLock(const QString& serverName)
        : path_(serverName + QStringLiteral(".lock"))
    {
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            problem_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (clock.elapsed() >= kLockWaitMs) {
                problem_ = QStringLiteral("held by another start for %1 s").arg(kLockWaitMs / 1000);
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

    bool held() const { return fd_ >= 0; }
    QString problem() const { return QStringLiteral("the single-instance lock %1 cannot be had: %2").arg(path_, problem_); }

private:
    QString path_;
    QString problem_;
    int fd_ = -1;
};

// The sender closed its end: a launcher that gave up on its answer (its
// time ran out, or it was stopped), while its message still waited here.
bool senderHasGone(const QLocalSocket* socket)
{
    pollfd p{int(socket->socketDescriptor()), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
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

QString droppedText()
{
    return QStringLiteral("the running instance dropped the command");
}

} // namespace

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent)
    , serverName_(serverName)
{
    RoleLock lock(serverName_);
    if (!lock.held()) {
        // Without the lock another start may be deciding too: this one
        // never listens, it can only hand its command to a primary.
        logError("app", lock.problem());
        primary_ = false;
        return;
    }
    if (!listen(probe()))
        primary_ = false;
}

SingleInstance::~SingleInstance()
{
    if (!server_)
        return;
    // Whoever is still waiting in the queue is told, not left to find the
    // connection gone.
    refuseFromNowOn(refusal_.isEmpty() ? QStringLiteral("Korvane is quitting") : refusal_);
    // Under the role lock: a start deciding at this moment must not find
    // our socket still answering and then see it vanish, nor have the
    // socket it just created removed by our clean-up. Without the lock the
    // socket stays: the next start finds it refused and replaces it.
    RoleLock lock(serverName_);
    server_->close();
    if (lock.held())
        QLocalServer::removeServer(serverName_);
    else
        logWarning("app", lock.problem());
}

// Asks the kernel, without waiting: a connection taken, or a full queue,
// is a live primary; a refused one is a socket nobody listens on.
SingleInstance::Found SingleInstance::probe() const
{
    const int fd = connectLocalSocket(QFile::encodeName(serverName_), SOCK_NONBLOCK);
    const int error = fd >= 0 ? 0 : errno;
    // Another user's socket under our name is not our primary: it must not
    // make us a secondary that would hand it our command line.
    const bool ours = fd >= 0 ? socketPeerIsSameUser(fd) : !socketOfAnotherUser();
    if (fd >= 0)
        ::close(fd);
    if (fd >= 0 || error == EAGAIN)
        return ours ? Found::Live : Found::OtherUser;
    // No socket; or a name too long for one, which listening reports.
    if (error == ENOENT || error == ENAMETOOLONG)
        return Found::Nobody;
    if (error == ECONNREFUSED)
        return ours ? Found::Stale : Found::OtherUser;
    return Found::OtherUser; // a socket we may not even connect to
}

// Called under the role lock: a socket file the probe did not find live is
// stale (or another user's) and may be replaced.
bool SingleInstance::listen(Found found)
{
    if (found == Found::Live)
        return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (found != Found::Nobody)
        QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) {
        logError("app", QStringLiteral("cannot listen on %1: %2").arg(serverName_, server_->errorString()));
        delete server_;
        server_ = nullptr;
        return false;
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
        if (!refusal_.isEmpty()) {
            refuse(socket, {}, refusal_);
            continue;
        }
        if (connectionsWithoutCommand() > kMaxConnections) {
            refuse(socket, throttledRefusalLine(), QStringLiteral("the running instance has %1 connections open").arg(kMaxConnections), true);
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
    served_.insert(socket, {0, idle});
    idle->setSingleShot(true);
    idle->setInterval(idleMs_);
    connect(idle, &QTimer::timeout, this, [this, socket] {
        refuse(socket, QStringLiteral("command channel: dropped an idle connection holding %1 bytes").arg(socket->bytesAvailable()),
               QStringLiteral("the command took over %1 ms to arrive").arg(idleMs_));
    });
    idle->start();
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
        if (pendingCommands(socket) == 0)
            idle->start();
        readMessages(socket);
    });
    // A connection that held a large part of a message leaves its memory
    // scattered over the heap; hand it back to the system.
    connect(socket, &QObject::destroyed, this, [this, socket] {
        served_.remove(socket);
        releaseFreedMemory();
    });
    // Data may have arrived together with the connection.
    if (socket->bytesAvailable() > 0)
        readMessages(socket);
}

// Launchers behind a full channel come back many times a second: one line
// a second tells it, with how many were refused meanwhile.
QString SingleInstance::throttledRefusalLine()
{
    if (refusalLog_.isValid() && refusalLog_.elapsed() < kRefusalLogGapMs) {
        ++unloggedRefusals_;
        return {};
    }
    refusalLog_.start();
    QString line = QStringLiteral("refused a connection: %1 already open").arg(kMaxConnections);
    if (unloggedRefusals_ > 0)
        line += QStringLiteral(" (%1 more refused since the last line)").arg(std::exchange(unloggedRefusals_, 0));
    return line;
}

// Connections still sending a message: the ones that could hold memory.
// One waiting for its command's answer costs nothing more.
int SingleInstance::connectionsWithoutCommand() const
{
    const QList<QLocalSocket*> sockets = server_->findChildren<QLocalSocket*>();
    return int(std::count_if(sockets.cbegin(), sockets.cend(), [this](const QLocalSocket* s) {
        return s->state() == QLocalSocket::ConnectedState && pendingCommands(s) == 0;
    }));
}

qint64 SingleInstance::bufferedBytes() const
{
    qint64 total = 0;
    for (const QLocalSocket* socket : server_->findChildren<QLocalSocket*>())
        total += socket->bytesAvailable();
    return total;
}

// The answer goes out before the connection closes; the sender reads it
// also when it could not write all of its message.
void SingleInstance::refuse(QLocalSocket* socket, const QString& logged, const QString& told, bool retry)
{
    if (!logged.isEmpty())
        logWarning("app", logged);
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(encodeInstanceAnswer(false, told, retry));
        socket->flush();
    }
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::refuseFromNowOn(const QString& reason)
{
    refusal_ = reason;
    if (!server_)
        return;
    for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>()) {
        if (socket->state() == QLocalSocket::ConnectedState && pendingCommands(socket) == 0)
            refuse(socket, {}, reason);
    }
    // Also the connections the event loop has not seen yet.
    do {
        acceptConnections();
    } while (server_->waitForNewConnection(0));
}

CommandReply SingleInstance::replyOn(QLocalSocket* socket)
{
    Served& served = served_[socket];
    ++served.pending;
    if (served.idle)
        served.idle->stop(); // the command may take long; the sender waits for it
    QPointer<SingleInstance> self(this);
    QPointer<QLocalSocket> target(socket);
    QThread* home = thread();
    auto sink = [self, target, home](bool ok, const QString& reason) {
        auto deliver = [self, target, ok, reason] {
            if (self && target)
                self->answer(target, ok, reason);
        };
        if (QThread::currentThread() == home)
            deliver();
        else
            QMetaObject::invokeMethod(self, deliver, Qt::QueuedConnection);
    };
    return CommandReply(sink, QString());
}

void SingleInstance::answer(QLocalSocket* socket, bool ok, const QString& reason)
{
    Served& served = served_[socket];
    served.pending = qMax(0, served.pending - 1);
    if (socket->state() != QLocalSocket::ConnectedState)
        return; // a sender that did not wait
    QString told = reason;
    if (!ok && told.isEmpty())
        told = refusal_.isEmpty() ? droppedText() : refusal_;
    socket->write(encodeInstanceAnswer(ok, told));
    socket->flush();
    if (served.pending == 0 && served.idle)
        served.idle->start();
}

void SingleInstance::readMessages(QLocalSocket* socket)
{
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_0);
    while (socket->state() == QLocalSocket::ConnectedState && socket->bytesAvailable() > 0) {
        if (announcedLengthTooLarge(socket)) {
            refuse(socket, QStringLiteral("message over %1 bytes refused").arg(kMaxMessageBytes),
                   QStringLiteral("the command line is over %1 bytes").arg(kMaxMessageBytes));
            return;
        }
        in.startTransaction();
        QByteArray json;
        in >> json;
        if (!in.commitTransaction())
            break; // incomplete: wait for the rest
        const InstanceMessage message = decodeInstanceMessage(json);
        // Carried out now, it would come as a surprise: the launcher has
        // told its script it failed, and the script may try again.
        if (message.waits && senderHasGone(socket)) {
            logWarning("app", QStringLiteral("command dropped: the caller stopped waiting"));
            continue;
        }
        const QStringList& args = message.args;
        if (!refusal_.isEmpty()) {
            ++served_[socket].pending;
            answer(socket, false, refusal_);
            continue;
        }
        // The reply answers when the receiver does, or here, when nobody
        // kept it.
        emit messageReceived(args, replyOn(socket));
    }
    if (socket->state() == QLocalSocket::ConnectedState && socket->bytesAvailable() > 0 &&
        bufferedBytes() > kMaxBufferedBytes)
        refuse(socket,
               QStringLiteral("command channel: dropped a connection: over %1 bytes of unfinished messages").arg(kMaxBufferedBytes),
               QStringLiteral("the running instance holds too many unfinished commands"), true);
}

bool SingleInstance::sendToPrimary(const QStringList& args, int timeoutMs)
{
    if (primary_)
        return false;
    // A primary still starting may not listen yet: nobody at the name is
    // tried again until the time is up.
    const ForwardOutcome outcome = forwardToRunningInstance(serverName_, args, timeoutMs, [] { return true; });
    switch (outcome.result) {
    case ForwardResult::Done:
        sendError_.clear();
        return true;
    case ForwardResult::NoInstance:
        sendError_ = QStringLiteral("nobody listens at %1").arg(serverName_);
        logWarning("app", QStringLiteral("cannot reach primary: %1").arg(sendError_));
        return false;
    case ForwardResult::Unusable:
        sendError_ = outcome.reason;
        logWarning("app", QStringLiteral("cannot reach primary: %1").arg(sendError_));
        return false;
    case ForwardResult::Failed:
        break;
    }
    sendError_ = outcome.reason;
    logWarning("app", QStringLiteral("command not carried out: %1").arg(sendError_));
    return false;
}

int SingleInstance::pendingCommands(const QLocalSocket* socket) const
{
    return served_.value(socket).pending;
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
