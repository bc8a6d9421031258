#include "core/Paths.h"

#include "core/DurableFile.h"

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
    while (!QFileInfo(QFileInfo(missing).absolutePath()).exists() && QFileInfo(missing).absolutePath() != missing)
        missing = QFileInfo(missing).absolutePath();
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

DataDirLock lockDataDir()
{
    DataDirLock result;
    const QString lockPath = dataDir() + QStringLiteral("/korvane.lock");
    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0); // a live holder is never stale; a dead one always is
    if (lock->tryLock(0)) {
        // It names our process id and host: ours alone, like the rest.
        setOwnModeOnly(lockPath, 0600);
        result.lock = std::move(lock);
        return result;
    }
    qint64 pid = 0;
    QString host;
    QString app;
    result.heldElsewhere = lock->error() == QLockFile::LockFailedError;
    if (result.heldElsewhere && lock->getLockInfo(&pid, &host, &app))
        result.holderPid = pid;
    return result;
}

bool copyDirRecursive(const QString& src, const QString& dst)
{
    const QDir from(src);
    // Links are never followed: a link to a parent folder would copy the
    // tree into itself until the paths grow too long.
    if (!QFileInfo(src).isDir() || QFileInfo(src).isSymLink())
        return false;
    QDir().mkpath(dst);
    bool copied = false;
    const QFileInfoList entries = from.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QString target = dst + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (copyDirRecursive(entry.filePath(), target))
                copied = true;
        } else if (!QFileInfo::exists(target)) {
            if (QFile::copy(entry.filePath(), target))
                copied = true;
        }
    }
    return copied;
}

bool migrateFromProgramFolder()
{
    return migrateConfiguration(appDir(), dataDir());
}

bool migrateConfiguration(const QString& program, const QString& data)
{
    if (program == data)
        return false;
    if (!QFileInfo::exists(program + QStringLiteral("/config.ini")) || QFileInfo::exists(data + QStringLiteral("/config.ini")))
        return false;
    QDir().mkpath(data);
    bool result = QFile::copy(program + QStringLiteral("/config.ini"), data + QStringLiteral("/config.ini"));
    for (const char* tree : {"history", "crashes"}) {
        const QString name = QLatin1String(tree);
        if (copyDirRecursive(program + QLatin1Char('/') + name, data + QLatin1Char('/') + name))
            result = true;
    }
    return result;
}

} // namespace kv
