#pragma once

// Helpers the history store's source files share; not for other users.

#include "core/WorkerPriority.h"

#include <QImage>
#include <QString>

#include <atomic>

namespace kv::history_detail {

inline constexpr const char* kCategory = "history";

inline QString imagePathIn(const QString& entryDir)
{
    return entryDir + QStringLiteral("/image.png");
}

inline QString metaPathIn(const QString& entryDir)
{
    return entryDir + QStringLiteral("/meta.json");
}

// Milliseconds of a clock that never jumps.
qint64 monotonicMs();

// The picture at path with dpr set; a null image when it does not read, or
// when cancel (if given) reads true: the decoder's next read of the file
// then fails, and the read is given up.
QImage readImageFile(const QString& path, double dpr, const std::atomic<bool>* cancel = nullptr);

// Deletes an entry folder only when it is a real folder directly inside the
// history folder: a symbolic link or a path that resolves elsewhere is refused.
bool removeEntryFolder(const QString& root, const QString& dir);

} // namespace kv::history_detail
