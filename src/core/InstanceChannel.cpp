#include "core/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <cerrno>
#include <cstring>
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

} // namespace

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

QByteArray encodeInstanceMessage(const QStringList& args)
{
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact);
    QByteArray message(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(json.size()), message.data());
    return message + json;
}

ForwardResult forwardToRunningInstance(const QString& serverName, const QStringList& args, int timeoutMs)
{
    const QByteArray path = QFile::encodeName(serverName);
    sockaddr_un addr{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof addr.sun_path)
        return ForwardResult::Failed;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));

    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return ForwardResult::Failed;
    // A local connect succeeds at once while the listener's queue has room
    // (also when the listener is busy or stopped) and is refused when nobody
    // listens; a full queue is waited on for at most the time-out, and so is
    // room for the message.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int rc;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        // No socket, or one left behind by an instance that is gone.
        if (errno == ENOENT || errno == ECONNREFUSED)
            return ForwardResult::NoInstance;
        return ForwardResult::Failed;
    }
    // Another user's socket under our name gets no command line of ours.
    if (!socketPeerIsSameUser(fd.get()))
        return ForwardResult::Failed;
    // Once written, the message waits in the socket for the instance to read
    // it, also after we have gone.
    return writeAll(fd.get(), encodeInstanceMessage(args)) ? ForwardResult::Sent : ForwardResult::Failed;
}

QStringList withAbsolutePaths(const QStringList& args, const QString& baseDir)
{
    const QDir base(baseDir);
    const auto absolute = [&base](const QString& path) { return path.isEmpty() ? path : base.absoluteFilePath(path); };
    QStringList out = args;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i) == QLatin1String("--output") && i + 1 < out.size()) {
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
