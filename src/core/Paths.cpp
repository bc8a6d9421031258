/*
 * Computes the program's paths from two roots, creates and checks the data folder, locks it for
 * one instance and copies an older configuration into it. Data paths all start from dataDir(),
 * which reads the shared override under a mutex, so changing that override later splits files
 * between two folders. The checks and copies report failure as text, where empty means success.
 */
#include "core/Paths.h"

#include "core/DurableFile.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

QMutex overrideMutex;
// Hands out the shared string itself, so callers hold overrideMutex for as long as they use the
// reference.
QString& overrideDir()
{
    static QString dir;
    return dir;
}

} // namespace

QString appDir()
{
    return QCoreApplication::applicationDirPath();
}

QString langDir()
{
    return appDir() + QStringLiteral("/lang");
}

QString soundDir()
{
    return appDir() + QStringLiteral("/sound");
}

QString dataDir()
{
    {
        // The returned copy is made before the lock is released, so setDataDirOverride() on
        // another thread cannot change it midway.
        QMutexLocker lock(&overrideMutex);
        if (!overrideDir().isEmpty())
            return overrideDir();
    }
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("Korvane");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name;
}

QString configFilePath()
{
    return dataDir() + QStringLiteral("/config.ini");
}

QString historyDir()
{
    return dataDir() + QStringLiteral("/history");
}

QString crashesDir()
{
    return dataDir() + QStringLiteral("/crashes");
}

QString logDir()
{
    return dataDir();
}

QString logFilePath()
{
    return logDir() + QStringLiteral("/kvlog.txt");
}

void setDataDirOverride(const QString& dir)
{
    QMutexLocker lock(&overrideMutex);
    overrideDir() = dir;
}

bool ensureDataDirs()
{
    // Screenshots, the log and the settings are the user's alone. A folder
    // made by an older version is closed too; a link is left as it is.
    bool ok = true;
    for (const QString& dir : {dataDir(), historyDir(), logDir(), crashesDir()}) {
        const bool made = makePrivateDir(dir).isEmpty();
        if (made && !QFileInfo(dir).isSymLink())
            setOwnModeOnly(dir, 0700);
        // A failure is remembered but does not end the loop: the remaining folders are still
        // tried.
        ok = made && ok;
    }
    return ok;
}

QString dataDirProblem()
{
    const QByteArray path = QFile::encodeName(dataDir());
    if (QFileInfo(dataDir()).isDir())
        return ::access(path.constData(), W_OK | X_OK) == 0 ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    // Ask the system why the first missing folder cannot be made.
    QString missing = QFileInfo(dataDir()).absoluteFilePath();
    // Climbs until the parent exists: with /home/u/.config missing, /home/u/.config/Korvane
    // becomes /home/u/.config. The second test ends the climb at the root, which is its own
    // parent.
    while (!QFileInfo(QFileInfo(missing).absolutePath()).exists() && QFileInfo(missing).absolutePath() != missing)
        missing = QFileInfo(missing).absolutePath();
    // Only a real attempt sets errno to the reason. If it succeeds the folder is removed again,
    // and the answer still is not empty, because the data folder does not exist.
    if (::mkdir(QFile::encodeName(missing).constData(), 0700) == 0) {
        ::rmdir(QFile::encodeName(missing).constData());
        return QStringLiteral("cannot be created");
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString folderProblem(const QString& folder)
{
    QFileInfo existing(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    while (!existing.exists() && existing.absolutePath() != existing.absoluteFilePath())
        existing.setFile(existing.absolutePath());
    if (!existing.isDir())
        return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    if (::access(QFile::encodeName(existing.absoluteFilePath()).constData(), W_OK | X_OK) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// The data folder must exist first, since QLockFile creates the lock file but not its folder.
DataDirLock lockDataDir()
{
    DataDirLock result;
    const QString lockPath = dataDir() + QStringLiteral("/korvane.lock");
    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0); // a live holder is never stale; a dead one always is
    if (lock->tryLock(0)) {
        // It names our process id and host: ours alone, like the rest.
        setOwnModeOnly(lockPath, 0600);
        // QLockFile unlocks in its destructor, so the lock lasts only while the caller keeps the
        // result.
        result.lock = std::move(lock);
        return result;
    }
    qint64 pid = 0;
    QString host;
    QString app;
    // Other errors, such as no permission to create the file, leave this false with a null lock,
    // so a caller can tell them from a running instance.
    result.heldElsewhere = lock->error() == QLockFile::LockFailedError;
    if (result.heldElsewhere && lock->getLockInfo(&pid, &host, &app))
        result.holderPid = pid;
    return result;
}

// A source that is missing, a plain file or a link gives zero copies and no failure, so
// migrateConfiguration() passes over a tree that was never there.
TreeCopy copyDirRecursive(const QString& src, const QString& dst)
{
    TreeCopy result;
    // Links are never followed: a link to a parent folder would copy the
    // tree into itself until the paths grow too long.
    if (!QFileInfo(src).isDir() || QFileInfo(src).isSymLink())
        return result;
    const auto fail = [&result](const QString& path, const QString& why) {
        // Keeps the first failure only, and ignores an empty reason so that results can be passed
        // in unchecked.
        if (result.failed.isEmpty() && !why.isEmpty())
            result.failed = path + QStringLiteral(": ") + why;
    };
    fail(dst, makePrivateDir(dst));
    if (!result.failed.isEmpty())
        return result;
    const QDir from(src);
    const QFileInfoList entries = from.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    // One failed entry does not stop its siblings. Files already at the target are not counted:
    // with a.png there and sub/b.png new, copied is 1.
    for (const QFileInfo& entry : entries) {
        const QString target = dst + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            const TreeCopy inner = copyDirRecursive(entry.filePath(), target);
            result.copied += inner.copied;
            if (result.failed.isEmpty())
                result.failed = inner.failed;
        } else if (!QFileInfo::exists(target)) {
            const QString why = copyFile(entry.filePath(), target);
            fail(target, why);
            result.copied += why.isEmpty() ? 1 : 0;
        }
    }
    return result;
}

bool migrateFromProgramFolder()
{
    return migrateConfiguration(appDir(), dataDir());
}

bool migrateConfiguration(const QString& program, const QString& data)
{
    const QString config = QStringLiteral("/config.ini");
    // A config.ini in the data folder marks the copy as finished, so later starts leave here.
    if (program == data || !QFileInfo::exists(program + config) || QFileInfo::exists(data + config))
        return false;
    QString failed;
    if (const QString why = makePrivateDir(data); !why.isEmpty())
        failed = data + QStringLiteral(": ") + why;
    for (const char* tree : {"history", "crashes"}) {
        const QString name = QLatin1Char('/') + QLatin1String(tree);
        if (failed.isEmpty())
            failed = copyDirRecursive(program + name, data + name).failed;
    }
    // Writing config.ini after a failed tree would make the check at the top skip the missing
    // files for good.
    if (failed.isEmpty()) {
        const QString why = copyFile(program + config, data + config);
        if (!why.isEmpty())
            failed = data + config + QStringLiteral(": ") + why;
    }
    if (!failed.isEmpty()) {
        logWarning("app", QStringLiteral("Cannot copy the configuration from %1 (%2); the next start tries again")
                              .arg(program, failed));
        return false;
    }
    return true;
}

} // namespace kv
