#include "platform/ShmSegmentPool.h"

#include "platform/XConnection.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>

#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace kv::win::shm {
namespace {

// A desktop-sized and a region-sized segment are the usual pair; a third
// covers a capture still held by the previous snip.
constexpr int kMaxIdle = 3;

QMutex mutex;
// The connection the idle segments are attached to; null once Qt's
// connection is about to close, after which segments are only unmapped.
xcb_connection_t* poolConnection = nullptr;
QList<ShmSegment> idle;
xcb_connection_t* unavailableOn = nullptr;
bool teardownRegistered = false;

// Caller holds the mutex.
void destroy(const ShmSegment& s)
{
    if (s.connection && s.connection == poolConnection) {
        xcb_shm_detach(s.connection, s.xid);
        xcb_flush(s.connection);
    }
    shmdt(s.data);
}

void drainLocked()
{
    for (const ShmSegment& s : idle)
        destroy(s);
    idle.clear();
}

void teardown()
{
    QMutexLocker lock(&mutex);
    drainLocked();
    poolConnection = nullptr;
}

ShmSegment create(xcb_connection_t* c, size_t size)
{
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return {};
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return {};
    }
    const quint32 xid = xcb_generate_id(c);
    const int error = x::checkRequest(c, xcb_shm_attach_checked(c, xid, quint32(id), 0));
    // Both sides are attached now (or never will be): marking the segment
    // for removal frees it with the last detach, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(addr);
        unavailableOn = c; // a remote server, or another IPC namespace
        return {};
    }
    return {c, xid, static_cast<uchar*>(addr), size};
}

void cleanupImage(void* info)
{
    auto* segment = static_cast<ShmSegment*>(info);
    release(*segment);
    delete segment;
}

} // namespace

bool available(xcb_connection_t* c)
{
    if (!c || c == unavailableOn)
        return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id);
    return ext && ext->present;
}

ShmSegment acquire(xcb_connection_t* c, size_t size)
{
    QMutexLocker lock(&mutex);
    if (!teardownRegistered) {
        qAddPostRoutine(teardown);
        teardownRegistered = true;
    }
    if (poolConnection != c) {
        drainLocked();
        poolConnection = c;
    }
    // The smallest idle segment that fits without wasting most of itself.
    int best = -1;
    for (int i = 0; i < idle.size(); ++i)
        if (idle[i].size >= size && idle[i].size <= 4 * size && (best < 0 || idle[i].size < idle[best].size))
            best = i;
    if (best >= 0)
        return idle.takeAt(best);
    return create(c, size);
}

void release(const ShmSegment& segment)
{
    QMutexLocker lock(&mutex);
    if (segment.connection != poolConnection) {
        destroy(segment);
        return;
    }
    idle.append(segment);
    while (idle.size() > kMaxIdle)
        destroy(idle.takeFirst());
}

QImage wrap(const ShmSegment& segment, int width, int height)
{
    auto* holder = new ShmSegment(segment);
    QImage image(segment.data, width, height, qsizetype(width) * 4, QImage::Format_RGB32, cleanupImage, holder);
    if (image.isNull())
        cleanupImage(holder);
    return image;
}

void drain()
{
    QMutexLocker lock(&mutex);
    drainLocked();
}

} // namespace kv::win::shm
