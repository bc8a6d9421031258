#include "core/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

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
    bool ok = true;
    for (const QString& dir : {dataDir(), historyDir(), logDir(), crashesDir()})
        ok = QDir().mkpath(dir) && ok;
    return ok;
}

bool copyDirRecursive(const QString& src, const QString& dst)
{
    const QDir from(src);
    if (!QFileInfo(src).isDir())
        return false;
    QDir().mkpath(dst);
    bool copied = false;
    const QFileInfoList entries = from.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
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
