#include "core/DurableFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

const QString kTempMarker = QStringLiteral(".kvtmp-");

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// All of bytes, or the error that stopped it: a short write is an error.
int writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        data += n;
        left -= n;
    }
    return 0;
}

// Failures a test asked for: the next count calls fail with error.
struct SeededFailures {
    std::atomic<int> left {0};
    std::atomic<int> error {0};

    // True, with errno set, when one of them is due.
    bool due()
    {
        for (int n = left.load(); n > 0; n = left.load()) {
            if (left.compare_exchange_weak(n, n - 1)) {
                errno = error.load();
                return true;
            }
        }
        return false;
    }
    void seed(int e, int count)
    {
        error = e;
        left = count;
    }
};

SeededFailures failingSyncs;
SeededFailures failingUnlinks;
std::atomic<int> pngEncodings {0};

int syncData(int fd)
{
    return failingSyncs.due() ? -1 : ::fsync(fd);
}

// The rename reaches the disk only when the folder is synced as well.
void syncFolder(const QByteArray& dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

namespace durable_test {
void failNextSyncs(int error, int count)
{
    failingSyncs.seed(error, count);
}

void failNextLinkRemovals(int error, int count)
{
    failingUnlinks.seed(error, count);
}

int pngEncodes()
{
    return pngEncodings.load();
}
} // namespace durable_test

QString replaceFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray temp = QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName() + kTempMarker) + "XXXXXX";
    // mkostemp opens a new file exclusively, mode 0600: nothing planted at
    // the temporary name is ever written through.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errorText(errno);
    int error = ::fchmod(fd, 0600) != 0 ? errno : 0;
    if (error == 0)
        error = writeAll(fd, bytes);
    // The bytes are on the disk before the name is: a crash after the
    // rename never leaves an empty or cut file under it.
    if (error == 0 && syncData(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // rename replaces a link at the target by the file, never its target.
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return errorText(error);
    }
    syncFolder(folder);
    return {};
}

QString copyFile(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return in.errorString();
    return replaceFile(to, bytes);
}

QString makePrivateDir(const QString& dir)
{
    const QString absolute = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return {};
    const QString parent = QFileInfo(absolute).absolutePath();
    if (parent != absolute) {
        const QString why = makePrivateDir(parent);
        if (!why.isEmpty())
            return why;
    }
    if (::mkdir(QFile::encodeName(absolute).constData(), 0700) != 0 && errno != EEXIST)
        return errorText(errno);
    // A umask can only take bits away; 0700 is what we asked for.
    return QFileInfo(absolute).isDir() ? QString() : errorText(ENOTDIR);
}

bool setOwnModeOnly(const QString& path, unsigned mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, mode_t(mode)) == 0;
    ::close(fd);
    return ok;
}

RemovedLink removeLink(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return {};
    RemovedLink link;
    link.target = info.symLinkTarget();
    if (link.target.isEmpty())
        link.target = QStringLiteral("?");
    if (failingUnlinks.due() || ::unlink(QFile::encodeName(path).constData()) != 0)
        link.error = errorText(errno);
    return link;
}

QByteArray encodePng(const QImage& image, bool quick)
{
    ++pngEncodings;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt maps a PNG's quality 80 to zlib's level 1.
    if (image.isNull() || !image.save(&buffer, "PNG", quick ? 80 : -1))
        return {};
    return bytes;
}

bool isTemporaryFileName(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) && name.contains(kTempMarker);
}

QStringList removeTemporaryFiles(const QString& folder, const QString& prefix)
{
    QStringList removed;
    const QStringList names = QDir(folder).entryList({QStringLiteral(".") + prefix + QLatin1Char('*') + kTempMarker + QLatin1Char('*')},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (isTemporaryFileName(name) && QFile::remove(folder + QLatin1Char('/') + name))
            removed.append(name);
    }
    return removed;
}

} // namespace kv
