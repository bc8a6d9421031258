/*
 * Reads one image file through checks ordered by cost: what the file system says, then the size
 * the picture declares, then the decoded pixels. The first check that fails ends the read with a
 * null image and an error text; only an oversized picture also carries its size.
 */
#include "paste/ImageFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

namespace kv {

namespace {

// Enough for the largest pinnable picture in 32-bit pixels.
constexpr int kDecodeLimitMiB = int(kMaxPinnedBytes >> 20);

ImageFileRead failure(const QString& error)
{
    return ImageFileRead{QImage(), error, QSize()};
}

ImageFileRead tooLarge(QSize size)
{
    const QString error = QCoreApplication::translate("kv::ImageFile", "the picture is too large (%1 x %2 pixels)").arg(size.width()).arg(size.height());
    return ImageFileRead{QImage(), error, size};
}

} // namespace

bool isPinnableSize(QSize size)
{
    if (size.width() > kMaxPinnedSide || size.height() > kMaxPinnedSide)
        return false;
    // Multiplied in 64 bits, as two sides of 32768 make 4294967296 bytes. 16384 x 16384 is exactly
    // 1 GiB and passes; empty or negative sides count as zero and pass too.
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0) * 4 <= kMaxPinnedBytes;
}

ImageFileRead readPinnableImageFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failure(QCoreApplication::translate("kv::ImageFile", "the file does not exist"));
    if (!info.isFile())
        return failure(QCoreApplication::translate("kv::ImageFile", "not a regular file"));
    if (info.size() > kMaxImageFileBytes)
        return failure(QCoreApplication::translate("kv::ImageFile", "the file is larger than %1 MB")
                           .arg(kMaxImageFileBytes >> 20));
    QImageReader reader(path);
    // The content decides the format, so a wrong file suffix does no harm.
    reader.setDecideFormatFromContent(true);
    // Given in MiB, here 1024. The setting is static in Qt and so holds for other readers in the
    // process too.
    reader.setAllocationLimit(kDecodeLimitMiB);
    // Not every format can tell its size before decoding; an invalid size goes on to read(), and
    // the decoded image is checked instead.
    const QSize size = reader.size();
    if (size.isValid() && !isPinnableSize(size))
        return tooLarge(size);
    QImage image = reader.read();
    if (image.isNull())
        return failure(reader.errorString());
    if (!isPinnableSize(image.size()))
        return tooLarge(image.size());
    return ImageFileRead{std::move(image), QString(), QSize()};
}

} // namespace kv
