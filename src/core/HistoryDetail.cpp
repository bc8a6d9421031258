#include "core/HistoryDetail.h"

#include "core/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kv::history_detail {
namespace {

// Qt refuses images over 256 MB by default; a long screenshot of a wide
// screen is larger than that and is still our own file.
constexpr int kImageAllocationLimitMiB = 1024;
constexpr int kDecoderNice = 10; // added to the program's own

} // namespace

void yieldToInteractiveThreads()
{
    static thread_local const bool lowered = [] {
        const id_t thread = id_t(gettid());
        const int nice = std::min(19, getpriority(PRIO_PROCESS, thread) + kDecoderNice);
        return setpriority(PRIO_PROCESS, thread, nice) == 0;
    }();
    Q_UNUSED(lowered);
}

void runOnlyWhenIdle()
{
    static thread_local const bool idle = [] {
        sched_param param {};
        return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
    }();
    Q_UNUSED(idle);
}

qint64 monotonicMs()
{
    return QDeadlineTimer::current().deadline();
}

QImage readImageFile(const QString& path, double dpr)
{
    QImageReader reader(path);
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
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString canonical = info.canonicalFilePath();
    const QString canonicalRoot = QDir(root).canonicalPath();
    const bool inside = !canonical.isEmpty() && !canonicalRoot.isEmpty() && info.isDir() && !info.isSymLink() &&
                        QFileInfo(canonical).absolutePath() == canonicalRoot;
    if (!inside) {
        logWarning(kCategory, QStringLiteral("refusing to remove %1: not a folder inside %2").arg(dir, root));
        return false;
    }
    return QDir(canonical).removeRecursively();
}

} // namespace kv::history_detail
