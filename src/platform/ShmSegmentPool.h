#pragma once

#include <QImage>

#include <xcb/xcb.h>

namespace kv::win {

// A System V shared-memory segment attached to the X server, which
// ShmGetImage fills and a QImage then wraps without a copy.
struct ShmSegment {
    xcb_connection_t* connection = nullptr;
    quint32 xid = 0; // the server's name for the segment
    uchar* data = nullptr;
    size_t size = 0;
};

// Reuses segments across captures: a fresh 33 MB segment costs about
// 100 ms of page faults, a reused one nothing. Images built by wrap()
// hand their segment back when the last copy is gone, from any thread.
namespace shm {

// Whether the server and this process can share memory (asked once per
// connection).
bool available(xcb_connection_t* c);

// A segment of at least size bytes, or one with data == nullptr on failure.
ShmSegment acquire(xcb_connection_t* c, size_t size);
// Gives a segment back without an image (after a failed request).
void release(const ShmSegment& segment);
// An RGB32 image over the segment's bytes that releases it when the last
// copy is destroyed.
QImage wrap(const ShmSegment& segment, int width, int height);
// Detaches and frees every idle segment (for tests: ipcs shows no leftovers).
void drain();

} // namespace shm
} // namespace kv::win
