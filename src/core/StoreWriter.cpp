/*
 * Writes files and folders and turns each outcome into one shared failing state. The helpers
 * return an error text, empty on success, which settle() compares with that state under the mutex,
 * so logging and the signal happen only when it flips. The free function at the end takes the same
 * steps with or without a writer.
 */
#include "core/StoreWriter.h"

#include "core/DurableFile.h"
#include "core/Log.h"

#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>

namespace kv {

// category is kept as a bare pointer, so its text must outlive the writer.
StoreWriter::StoreWriter(const QString& folder, const char* category, QObject* parent)
    : QObject(parent)
    , folder_(folder)
    , category_(category)
{
}

bool StoreWriter::write(const QString& path, const QByteArray& bytes)
{
    return settle(path, replaceFile(path, bytes));
}

bool StoreWriter::writePng(const QString& path, const QImage& image, QByteArray* encoded)
{
    const QByteArray png = encodePng(image);
    if (encoded)
        *encoded = png;
    if (png.isEmpty()) {
        // Not the disk's fault: nothing to announce.
        logError(category_, QStringLiteral("cannot encode %1").arg(path));
        return false;
    }
    return write(path, png);
}

bool StoreWriter::makeDir(const QString& dir)
{
    // A folder that is there already proves nothing about free space.
    const QString why = makePrivateDir(dir);
    // Success returns before settle(), so an earlier failure stays in force until a file is
    // written.
    return why.isEmpty() || settle(dir, why);
}

bool StoreWriter::failing() const
{
    QMutexLocker lock(&mutex_);
    return failing_;
}

// One line and one announcement per spell of failures.
bool StoreWriter::settle(const QString& path, const QString& reason)
{
    bool announce = false;
    {
        QMutexLocker lock(&mutex_);
        const bool ok = reason.isEmpty();
        // No flip, no message: of two failures in a row, the second finds failing_ already true
        // and just returns false.
        if (ok == !failing_)
            return ok;
        failing_ = !ok;
        // Copied out so that logging and the signal run unlocked; a directly connected slot
        // calling failing() would otherwise deadlock.
        announce = failing_;
    }
    if (!announce) {
        logInfo(category_, QStringLiteral("writing to %1 works again").arg(folder_));
        return true;
    }
    logError(category_, QStringLiteral("cannot write %1: %2").arg(path, reason));
    Q_EMIT writeFailed(folder_, reason);
    return false;
}

bool writeStoredFile(StoreWriter* writer, const QString& path, const QByteArray& bytes, const char* category)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (writer)
        return writer->makeDir(folder) && writer->write(path, bytes);
    QString why = makePrivateDir(folder);
    if (why.isEmpty())
        why = replaceFile(path, bytes);
    if (!why.isEmpty())
        logError(category, QStringLiteral("cannot write %1: %2").arg(path, why));
    return why.isEmpty();
}

} // namespace kv

#include "moc_StoreWriter.cpp"
