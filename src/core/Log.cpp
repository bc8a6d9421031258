#include "core/Log.h"

#include "core/DurableFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageLogger>
#include <QMutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

struct LogState {
    QMutex mutex;
    QFile file;
    QString path; // the file's name; a QFile opened on a descriptor has none
    qint64 maxBytes = 0;
    int keep = 0;
    bool enabled = true;
};

LogState& state()
{
    static LogState s;
    return s;
}

bool stderrIsTerminal()
{
    static const bool tty = ::isatty(STDERR_FILENO) == 1;
    return tty;
}

// The log names windows and files of the user's: theirs alone to read. A
// link planted at its name is refused (the file stays closed and lines go
// to the message handler): appending through it would write elsewhere.
bool openForAppend(QFile& file, const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::fchmod(fd, 0600) != 0 || !file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Another process (a second start) may rotate the file under us: on Linux
// the rename succeeds while we hold it open. Follow the path, not the inode.
void reopenIfRenamed(LogState& s)
{
    if (!s.file.isOpen())
        return;
    struct stat held {};
    struct stat named {};
    const QByteArray path = QFile::encodeName(s.path);
    const bool same = ::fstat(s.file.handle(), &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
                      held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    if (same)
        return;
    s.file.close();
    openForAppend(s.file, s.path);
}

void rotateLogIfNeeded(LogState& s, qint64 incomingBytes)
{
    if (s.maxBytes <= 0 || !s.file.isOpen() || s.file.size() + incomingBytes <= s.maxBytes)
        return;
    const QString name = s.path;
    s.file.close();
    if (s.keep > 0) {
        QFile::remove(rotatedLogName(name, s.keep));
        for (int n = s.keep - 1; n >= 1; --n) {
            const QString from = rotatedLogName(name, n);
            if (QFile::exists(from))
                QFile::rename(from, rotatedLogName(name, n + 1));
        }
        QFile::rename(name, rotatedLogName(name, 1));
    } else {
        QFile::remove(name);
    }
    openForAppend(s.file, name);
}

} // namespace

const char* logLevelLetter(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return "I";
    case LogLevel::Warning: return "W";
    case LogLevel::Error: return "E";
    }
    return "?";
}

void logMessage(LogLevel level, const char* category, const QString& message)
{
    // Built before the lock; the message goes in last so a "%1" in it stays literal.
    const QString line = QStringLiteral("[") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                         QStringLiteral("] [") + QLatin1String(logLevelLetter(level)) + QStringLiteral("] [") +
                         QLatin1String(category ? category : "") + QStringLiteral("] ") + message;
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');

    LogState& s = state();
    bool toHandler = false;
    {
        QMutexLocker lock(&s.mutex);
        if (!s.enabled)
            return;
        if (s.file.isOpen()) {
            if (stderrIsTerminal())
                (void)!::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
            reopenIfRenamed(s);
            rotateLogIfNeeded(s, bytes.size());
            if (s.file.isOpen()) {
                s.file.write(bytes);
                s.file.flush();
            } else {
                toHandler = true; // it could not be opened again (a link planted there)
            }
        } else {
            toHandler = true;
        }
    }
    // Outside the lock: a message handler that logs must not deadlock.
    if (toHandler)
        QMessageLogger().info().noquote() << line;
}

void openLogFile(const QString& path, qint64 maxBytes, int keep)
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    s.maxBytes = maxBytes;
    s.keep = keep;
    if (s.file.isOpen())
        s.file.close();
    makePrivateDir(QFileInfo(path).absolutePath());
    s.path = path;
    openForAppend(s.file, path);
}

void setLogEnabled(bool on)
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    s.enabled = on;
}

bool isLogEnabled()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.enabled;
}

void closeLogFile()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.file.isOpen())
        s.file.close();
}

QString rotatedLogName(const QString& path, int n)
{
    const QFileInfo info(path);
    QString name = info.completeBaseName() + QLatin1Char('.') + QString::number(n);
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    return info.absolutePath() + QLatin1Char('/') + name;
}

ScopedTimer::ScopedTimer(const char* category, QString label)
    : category_(category), label_(std::move(label))
{
    clock_.start();
}

ScopedTimer::~ScopedTimer()
{
    logMessage(LogLevel::Info, category_, QStringLiteral("%1: %2 ms").arg(label_).arg(elapsed()));
}

qint64 ScopedTimer::elapsed() const
{
    return clock_.elapsed();
}

QString shownValue(const QString& text)
{
    constexpr qsizetype kShown = 200;
    if (text.size() <= kShown)
        return text;
    return text.left(kShown) + QStringLiteral("... (%1 characters)").arg(text.size());
}

} // namespace kv
