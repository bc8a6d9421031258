/*
 * Finds the test folders through environment variables, captures Qt messages, and wraps small file
 * operations. Every MessageCapture works on the same file-level list and saved handler, not on
 * state of its own.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTest>

#include <sys/stat.h>

namespace kv::test {
namespace {

// Guards captured, since Qt calls the handler on whichever thread logs a message.
QMutex captureMutex;
QStringList captured;
QtMessageHandler previous = nullptr;

void captureHandler(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    QMutexLocker lock(&captureMutex);
    captured.append(msg);
}

} // namespace

QString sourceDir()
{
    return qEnvironmentVariable("KV_SOURCE_DIR");
}

QString binDir()
{
    return qEnvironmentVariable("KV_BIN_DIR");
}

MessageCapture::MessageCapture()
{
    clear();
    previous = qInstallMessageHandler(captureHandler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previous);
}

QStringList MessageCapture::lines() const
{
    QMutexLocker lock(&captureMutex);
    return captured;
}

bool MessageCapture::contains(const QString& text) const
{
    QMutexLocker lock(&captureMutex);
    for (const QString& l : captured)
        if (l.contains(text))
            return true;
    return false;
}

void MessageCapture::clear()
{
    QMutexLocker lock(&captureMutex);
    captured.clear();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On failure QVERIFY marks the test failed and returns from this function only, so the caller
    // carries on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned fileMode(const QString& path)
{
    // lstat() does not follow a link. The mask leaves at most 07777, so 0xFFFF cannot be mistaken
    // for a real mode.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}

} // namespace kv::test
