#include "ocr/LoadedLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>

namespace kv::dl {

bool isMapped(const char* fileName)
{
    void* lib = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD);
    if (lib)
        dlclose(lib); // drops only the reference NOLOAD took
    return lib != nullptr;
}

qint64 pageOut(const char* fileName)
{
    void* lib = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD);
    if (!lib)
        return 0;
    link_map* map = nullptr;
    const bool found = dlinfo(lib, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name;
    const QByteArray path = found ? QByteArray(map->l_name) : QByteArray();
    dlclose(lib); // drops only the reference NOLOAD took
    if (path.isEmpty())
        return 0;
    const QByteArray real = QFileInfo(QFile::decodeName(path)).canonicalFilePath().toLocal8Bit();
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    qint64 asked = 0;
    // "start-end perms offset dev inode path": every mapping of the file.
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0 || (line.mid(slash) != path && line.mid(slash) != real))
            continue;
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        const quintptr start = range.value(0).toULongLong(nullptr, 16);
        const quintptr end = range.value(1).toULongLong(nullptr, 16);
        // A hint, never a loss: written pages stay unless they can be swapped.
        if (end > start && ::madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT) == 0)
            asked += qint64(end - start);
    }
    return asked;
}

void* openForGood(const char* fileName, QString& error)
{
    void* lib = dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib)
        error = QStringLiteral("cannot load %1: %2").arg(QLatin1String(fileName), QString::fromLocal8Bit(dlerror()));
    return lib;
}

} // namespace kv::dl
