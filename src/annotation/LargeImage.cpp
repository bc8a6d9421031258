/*
 * Gives large images a mapping of their own, aligned and rounded up to whole huge pages, which
 * QImage's cleanup callback releases; smaller sizes and a failed mapping use QImage's own
 * allocation.
 */
#include "annotation/LargeImage.h"

#include <sys/mman.h>

#include <cstdint>

namespace kv {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this the few page faults saved do not pay for a mapping of its own.
constexpr std::size_t kSmallest = std::size_t(8) << 20;

// Handed to QImage as the cleanup argument; bytes is the rounded length, not the image's own size.
struct Mapping {
    void* start;
    std::size_t bytes;
};

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->start, mapping->bytes);
    delete mapping;
}

// bytes of fresh memory starting on a huge-page boundary, so that all of
// it can be backed by huge pages.
void* mapAligned(std::size_t bytes)
{
    // mmap aligns only to ordinary pages; one extra huge page ensures an aligned start with bytes
    // after it.
    const std::size_t padded = bytes + kHugePage;
    void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > begin)
        munmap(raw, aligned - begin);
    const std::size_t tail = begin + padded - (aligned + bytes);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    // Only a hint: if refused, the memory still works with ordinary pages.
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

QImage newLargeImage(const QSize& size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return QImage(size, format);
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Lines pad to 32 bits: three 24-bit pixels, 72 bits, take 12 bytes.
    const qint64 bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
    const qint64 wanted = bytesPerLine * size.height();
    if (bytesPerLine > INT32_MAX || std::size_t(wanted) < kSmallest)
        return QImage(size, format);
    // 3840 x 2160 at 4 bytes a pixel, 33,177,600 bytes, becomes 16 huge pages.
    const std::size_t bytes = (std::size_t(wanted) + kHugePage - 1) & ~(kHugePage - 1);
    void* memory = mapAligned(bytes);
    if (!memory)
        return QImage(size, format);
    // unmap runs when the last QImage sharing these pixels goes.
    QImage image(static_cast<uchar*>(memory), size.width(), size.height(), qsizetype(bytesPerLine), format, unmap,
                 new Mapping{memory, bytes});
    if (image.isNull())
        unmap(new Mapping{memory, bytes});
    return image;
}

} // namespace kv
