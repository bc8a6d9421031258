#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace kv {

// The largest picture the program pins: no side over kMaxPinnedSide pixels
// and no more than kMaxPinnedBytes of 32-bit pixels. Anything larger cannot
// be shown and would take the memory of the whole machine.
inline constexpr int kMaxPinnedSide = 32768;
inline constexpr qint64 kMaxPinnedBytes = qint64(1) << 30;
// Image files larger than this are not read at all.
inline constexpr qint64 kMaxImageFileBytes = qint64(256) << 20;

bool isPinnableSize(QSize size);

// One image file read for pinning. On failure the image is null and error
// says why (for "Cannot pin <file>: <error>"); tooLarge is the picture's
// size when that was the reason.
struct ImageFileRead {
    QImage image;
    QString error;
    QSize tooLarge;
};

// Only a regular file is opened (a FIFO or a device would block the
// reader), a file over kMaxImageFileBytes is refused before it is read, and
// a picture too large to pin before it is decoded. Blocks on slow storage:
// call it off the GUI thread where the path comes from outside.
ImageFileRead readPinnableImageFile(const QString& path);

} // namespace kv
