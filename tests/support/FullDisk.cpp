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

bool FullDisk::keepRoomFor(const QString& file, qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Blocks past the end that belong to the file without changing its
    // size: the file's appends land in them, and the filler cannot take them.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const bool kept = end >= 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, end, off_t(bytes)) == 0;
    ::close(fd);
    return kept;
}

void FullDisk::space()
{
    ::unlink(fillerPath(folder_).constData());
}

} // namespace kv::test
