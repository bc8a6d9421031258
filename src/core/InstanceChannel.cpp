#include "core/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv {
namespace {

QString loginName()
{
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name[0])
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(::geteuid());
}

bool isPrivateFolder(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

class Fd {
public:
    explicit Fd(int fd)
        : fd_(fd)
    {
    }
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Writes all of data; each wait for room is bounded by the socket's send
// time-out.
bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            return false;
    }
    return true;
}


// Between the tries of a refusal marked as passing, and of a name nobody
// listens at yet.
constexpr int kRetryPauseUs = 50 * 1000;
constexpr int kMaxRetryPauseSteps = 10; // at most half a second apart
constexpr int kNobodyPauseUs = 20 * 1000;
// An answer is a short object; anything longer is not one. A reason is
// cut well below that, even when every character takes six bytes escaped.
constexpr quint32 kMaxAnswerBytes = 64 * 1024;
constexpr qsizetype kMaxReasonChars = 8000;

QByteArray frame(const QByteArray& payload)
{
    QByteArray message(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), message.data());
    return message + payload;
}

class Deadline {
public:
    explicit Deadline(int ms)
        : limitMs_(ms)
    {
        clock_.start();
    }
    int remainingMs() const { return int(qMax<qint64>(0, limitMs_ - clock_.elapsed())); }
    bool expired() const { return remainingMs() == 0; }
    // The whole bound, as the user is told it.
    QString bound() const
    {
        return limitMs_ % 1000 == 0 ? QStringLiteral("%1 s").arg(limitMs_ / 1000) : QStringLiteral("%1 ms").arg(limitMs_);
    }

private:
    QElapsedTimer clock_;
    int limitMs_;
};

struct Attempt {
    ForwardOutcome outcome;
    bool retry = false;
    bool answered = false; // the outcome is the instance's own answer
};

void setSendTimeout(int fd, int ms)
{
    const int bounded = qMax(ms, 1);
    const timeval limit{bounded / 1000, (bounded % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Reads exactly size bytes before the deadline; false on the end of the
// connection, an error or the deadline (errno tells which: 0, the error,
// ETIMEDOUT).
bool readExactly(int fd, char* into, size_t size, const Deadline& deadline)
{
    size_t done = 0;
    while (done < size) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, deadline.remainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        const ssize_t n = ::recv(fd, into + done, size - done, 0);
        if (n > 0)
            done += size_t(n);
        else if (n == 0) {
            errno = 0;
            return false;
        } else if (errno != EINTR && errno != EAGAIN) {
            return false;
        }
    }
    return true;
}

Attempt readAnswer(int fd, const Deadline& deadline)
{
    char head[4];
    QByteArray body;
    bool whole = readExactly(fd, head, sizeof head, deadline);
    if (whole) {
        const quint32 length = qFromBigEndian<quint32>(head);
        if (length > kMaxAnswerBytes)
            return {{ForwardResult::Failed, QStringLiteral("the running instance gave an answer of %1 bytes").arg(length)}};
        body.resize(qsizetype(length));
        whole = readExactly(fd, body.data(), size_t(length), deadline);
    }
    if (!whole) {
        if (errno == ETIMEDOUT)
            return {{ForwardResult::Failed, QStringLiteral("no answer from the running instance within %1").arg(deadline.bound())}};
        return {{ForwardResult::Failed, QStringLiteral("the running instance ended the connection without an answer")}};
    }
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    if (answer.value(QStringLiteral("ok")).toBool())
        return {{ForwardResult::Done, {}}, false, true};
    QString reason = answer.value(QStringLiteral("reason")).toString();
    if (reason.isEmpty())
        reason = QStringLiteral("the running instance did not carry the command out");
    return {{ForwardResult::Failed, reason}, answer.value(QStringLiteral("retry")).toBool(), true};
}

Attempt forwardOnce(const QString& serverName, const QByteArray& message, const Deadline& deadline)
{
    // A local connect succeeds at once while the listener's queue has room
    // (also when the listener is busy or stopped) and is refused when nobody
    // listens; a full queue is waited on until the deadline, and so is room
    // for the message.
    const Fd fd(connectLocalSocket(QFile::encodeName(serverName), 0, qMax(1, deadline.remainingMs())));
    if (fd.get() < 0) {
        // No socket, or one left behind by an instance that is gone.
        if (errno == ENOENT || errno == ECONNREFUSED)
            return {{ForwardResult::NoInstance, {}}};
        if (errno == EAGAIN)
            return {{ForwardResult::Failed,
                     QStringLiteral("the running instance took no connection within %1").arg(deadline.bound())}};
        if (errno == ENAMETOOLONG)
            return {{ForwardResult::Unusable, QStringLiteral("the channel name %1 is too long").arg(serverName)}};
        return {{ForwardResult::Unusable, QString::fromLocal8Bit(std::strerror(errno))}};
    }
    // Another user's socket under our name gets no command line of ours.
    if (!socketPeerIsSameUser(fd.get()))
        return {{ForwardResult::Unusable, QStringLiteral("the channel belongs to another user")}};
    setSendTimeout(fd.get(), deadline.remainingMs());
    if (!writeAll(fd.get(), message)) {
        const int writeError = errno;
        // A refusal hangs up on the rest of the message: its answer may
        // still be there to read.
        Attempt refused = readAnswer(fd.get(), deadline);
        if (refused.answered)
            return refused;
        if (writeError == EAGAIN)
            return {{ForwardResult::Failed,
                     QStringLiteral("the running instance did not read the command within %1").arg(deadline.bound())}};
        return {{ForwardResult::Failed, QStringLiteral("the running instance ended the connection: %1")
                                            .arg(QString::fromLocal8Bit(std::strerror(writeError)))}};
    }
    return readAnswer(fd.get(), deadline);
}
} // namespace

int connectLocalSocket(const QByteArray& path, int socketFlags, int sendTimeoutMs)
{
    sockaddr_un addr{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | socketFlags, 0);
    if (fd < 0)
        return -1;
    if (sendTimeoutMs > 0)
        setSendTimeout(fd, sendTimeoutMs);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool socketPeerIsSameUser(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

QString instanceServerName()
{
    const QString name = QStringLiteral("Korvane-") + loginName();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return QDir(runtime).filePath(name);
    return QDir(QDir::tempPath()).filePath(name + QLatin1Char('-') + QString::number(::geteuid()));
}

QByteArray encodeInstanceMessage(const QStringList& args, bool waitsForAnswer)
{
    const QJsonArray array = QJsonArray::fromStringList(args);
    if (!waitsForAnswer)
        return frame(QJsonDocument(array).toJson(QJsonDocument::Compact));
    const QJsonObject message{{QStringLiteral("args"), array}, {QStringLiteral("waits"), true}};
    return frame(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

InstanceMessage decodeInstanceMessage(const QByteArray& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QJsonObject object = doc.object();
    const QJsonArray array = doc.isObject() ? object.value(QStringLiteral("args")).toArray() : doc.array();
    InstanceMessage message;
    for (const QJsonValue& v : array)
        message.args.append(v.toString());
    message.waits = object.value(QStringLiteral("waits")).toBool();
    return message;
}

QByteArray encodeInstanceAnswer(bool ok, const QString& reason, bool retry)
{
    QJsonObject answer{{QStringLiteral("ok"), ok}};
    if (reason.size() > kMaxReasonChars)
        answer.insert(QStringLiteral("reason"),
                      reason.left(kMaxReasonChars) + QStringLiteral("\n... (%1 more characters)").arg(reason.size() - kMaxReasonChars));
    else if (!reason.isEmpty())
        answer.insert(QStringLiteral("reason"), reason);
    if (retry)
        answer.insert(QStringLiteral("retry"), true);
    return frame(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

ForwardOutcome forwardToRunningInstance(const QString& serverName, const QStringList& args, int timeoutMs,
                                        const std::function<bool()>& waitForInstance)
{
    const QByteArray message = encodeInstanceMessage(args, true);
    const Deadline deadline(timeoutMs);
    QString refused; // the last refusal marked as passing
    int refusals = 0;
    for (;;) {
        Attempt attempt = forwardOnce(serverName, message, deadline);
        const bool nobody = attempt.outcome.result == ForwardResult::NoInstance;
        // Refused again and again, then out of time on the last try: the
        // refusal is what the user must hear, not the time-out.
        if (!attempt.answered && !nobody && deadline.expired() && !refused.isEmpty())
            return {ForwardResult::Failed, QStringLiteral("%1; before that: %2").arg(attempt.outcome.reason, refused)};
        if (!attempt.retry && !(nobody && waitForInstance && waitForInstance()))
            return attempt.outcome;
        if (deadline.expired())
            return nobody ? attempt.outcome : ForwardOutcome{ForwardResult::Failed, attempt.outcome.reason};
        if (attempt.retry) {
            refused = attempt.outcome.reason;
            ++refusals;
        }
        // A busy instance is asked less often the longer it stays busy.
        ::usleep(nobody ? kNobodyPauseUs : kRetryPauseUs * std::min(refusals, kMaxRetryPauseSteps));
    }
}

QStringList withAbsolutePaths(const QStringList& args, const QString& baseDir)
{
    const QDir base(baseDir);
    const auto absolute = [&base](const QString& path) { return path.isEmpty() ? path : base.absoluteFilePath(path); };
    QStringList out = args;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // A value is taken as it stands, also one that looks like an option.
        if ((out.at(i) == QLatin1String("--output") || out.at(i) == QLatin1String("--config")) && i + 1 < out.size()) {
            ++i;
            out[i] = absolute(out.at(i));
        } else if (out.at(i) == QLatin1String("--files")) {
            while (i + 1 < out.size() && !out.at(i + 1).startsWith(QLatin1String("--"))) {
                ++i;
                out[i] = absolute(out.at(i));
            }
        }
    }
    return out;
}

} // namespace kv
