#pragma once

#include <QImage>
#include <QSize>

namespace kv {

// A new image of size and format, uninitialised like QImage's own. A
// picture-sized one lives in memory the kernel may back with 2 MiB pages:
// writing a new 4K image otherwise takes a page fault for each of its
// 8,100 pages, which cost more than the writing (about 250 ms on a busy
// virtual machine against 30 ms). Small images, and a failed mapping,
// come from the ordinary allocator.
QImage newLargeImage(const QSize& size, QImage::Format format);

} // namespace kv
