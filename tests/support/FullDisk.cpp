#include "FullDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kv::test {
namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Once per process: mounts made from here on stay inside this process and
// its children.
QString ownMountNamespace()
{
    static const QString problem = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("unshare(CLONE_NEWNS): ") + systemError();
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("making / private: ") + systemError();
        return QString();
    }();
    return problem;
}

QByteArray fillerPath(const QString& folder)
{
    return QFile::encodeName(folder + QStringLiteral("/.filler"));
}

} // namespace

FullDisk::FullDisk(const QString& folder, int sizeKiB)
    : folder_(folder)
{
    QDir().mkpath(folder);
    problem_ = ownMountNamespace();
    if (!problem_.isEmpty())
        return;
    const QByteArray options = "size=" + QByteArray::number(sizeKiB) + "k,mode=0700";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
        problem_ = QStringLiteral("mount -t tmpfs: ") + systemError();
        return;
    }
    mounted_ = true;
}

FullDisk::~FullDisk()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

void FullDisk::fill()
{
    const int fd = ::open(fillerPath(folder_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray chunk(64 * 1024, 'x');
    // Ever smaller pieces, so not even a few bytes are left.
    for (qsizetype size = chunk.size(); size > 0; size /= 2) {
        while (::write(fd, chunk.constData(), size_t(size)) == ssize_t(size)) {
        }
    }
    ::close(fd);
}

void FullDisk::space()
{
    ::unlink(fillerPath(folder_).constData());
}

} // namespace kv::test
