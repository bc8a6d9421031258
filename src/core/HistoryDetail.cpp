/*
 * Reads a history picture so that a flag can stop the decoding midway, and deletes an entry's
 * folder only once its resolved path is found directly under the root. No state is kept between
 * calls.
 */
#include "core/HistoryDetail.h"

#include "core/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace kv::history_detail {
namespace {

// Qt refuses images over 256 MB by default; a long screenshot of a wide
// screen is larger than that and is still our own file.
constexpr int kImageAllocationLimitMiB = 1024;

class CancellableFile : public QFile {
public:
    CancellableFile(const QString& path, const std::atomic<bool>* cancel)
        : QFile(path)
        , cancel_(cancel)
    {
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // The flag is looked at once per read, so decoding of data already read still goes on.
        return cancel_ && *cancel_ ? -1 : QFile::readData(data, maxSize);
    }

private:
    // Not owned: the flag must outlive the file.
    const std::atomic<bool>* cancel_;
};

} // namespace

qint64 monotonicMs()
{
    return QDeadlineTimer::current().deadline();
}

QImage readImageFile(const QString& path, double dpr, const std::atomic<bool>* cancel)
{
    CancellableFile file(path, cancel);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kImageAllocationLimitMiB);
    QImage image = reader.read();
    if (!image.isNull())
        image.setDevicePixelRatio(dpr);
    return image;
}

bool removeEntryFolder(const QString& root, const QString& dir)
{
    const QFileInfo info(dir);
    // exists() follows links and is false for a dangling one; isSymLink() keeps that from passing
    // as already gone.
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString canonical = info.canonicalFilePath();
    const QString canonicalRoot = QDir(root).canonicalPath();
    // With root /h, /h/a passes, but /h/a/b has the parent /h/a and is refused, as is /h itself.
    const bool inside = !canonical.isEmpty() && !canonicalRoot.isEmpty() && info.isDir() && !info.isSymLink() &&
                        QFileInfo(canonical).absolutePath() == canonicalRoot;
    if (!inside) {
        logWarning(kCategory, QStringLiteral("refusing to remove %1: not a folder inside %2").arg(dir, root));
        return false;
    }
    return QDir(canonical).removeRecursively();
}

} // namespace kv::history_detail
