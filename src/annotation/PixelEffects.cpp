#include "annotation/PixelEffects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv {

int mosaicBlockSize(int mosaicBlock, double penWidth, double ratio)
{
    const double v = std::max(penWidth / 3, double(mosaicBlock)) * ratio;
    // The upper bound only keeps a corrupt input from wrapping the int.
    return int(std::clamp(std::lround(v), 2L, 1L << 16));
}

int alignDown(int v, int step)
{
    return v - ((v % step) + step) % step;
}

int alignUp(int v, int step)
{
    return alignDown(v + step - 1, step);
}

namespace {

// n / d rounded to the nearest integer for the window sums of a box filter
// (n <= 255 d, d < 2^16), by one multiplication instead of a division per
// channel and sample. Rounding, not truncating: six truncating passes
// darken a blurred area by up to 6 levels, a visible band across smooth
// gradients. With x = n + d / 2 < 256 d, 2^shift >= 256 d^2 and
// multiplier = ceil(2^shift / d), the error x (multiplier d - 2^shift) / d
// stays below 1 / d, so (x multiplier) >> shift is exactly x / d; the
// multiplier fits in 26 bits.
struct Divider {
    explicit Divider(quint32 d)
        : shift(8 + 2 * int(std::bit_width(d - 1)))
        , multiplier(quint32(((quint64(1) << shift) + d - 1) / d))
        , half(d / 2)
    {
    }
    quint32 operator()(quint32 n) const { return quint32((quint64(n + half) * multiplier) >> shift); }
    int shift;
    quint32 multiplier;
    quint32 half;
};

#if defined(__SSE2__)
// The four channel sums of a window in the lanes of one register, in the
// order of the pixel's bytes (blue, green, red, alpha).
struct ChannelSums {
    __m128i sums = _mm_setzero_si128();
    static __m128i spread(quint32 p)
    {
        const __m128i zero = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero);
    }
    void add(quint32 p) { sums = _mm_add_epi32(sums, spread(p)); }
    void sub(quint32 p) { sums = _mm_sub_epi32(sums, spread(p)); }
    quint32 average(const Divider& div) const
    {
        // Divider's multiplication in two 64-bit halves: lanes 0 and 2,
        // then lanes 1 and 3.
        const __m128i x = _mm_add_epi32(sums, _mm_set1_epi32(int(div.half)));
        const __m128i m = _mm_set1_epi32(int(div.multiplier));
        const __m128i shift = _mm_cvtsi32_si128(div.shift);
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(x, m), shift);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(x, 32), m), shift);
        __m128i q = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
        q = _mm_packs_epi32(q, q);
        return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
    }
};
#else
struct ChannelSums {
    quint32 a = 0, r = 0, g = 0, b = 0;
    void add(quint32 p)
    {
        a += p >> 24;
        r += (p >> 16) & 0xff;
        g += (p >> 8) & 0xff;
        b += p & 0xff;
    }
    void sub(quint32 p)
    {
        a -= p >> 24;
        r -= (p >> 16) & 0xff;
        g -= (p >> 8) & 0xff;
        b -= p & 0xff;
    }
    quint32 average(const Divider& div) const
    {
        return (div(a) << 24) | (div(r) << 16) | (div(g) << 8) | div(b);
    }
};
#endif

} // namespace

void boxBlurLine(const quint32* src, int srcStride, quint32* dst, int dstStride, int count, int radius)
{
    if (count <= 0)
        return;
    const int r = std::max(radius, 0);
    Q_ASSERT(2 * r + 1 < 65536);
    const Divider div(2 * r + 1);
    const qsizetype in = srcStride;
    const qsizetype out = dstStride;
    auto sample = [&](int i) { return src[std::clamp(i, 0, count - 1) * in]; };
    ChannelSums sums;
    for (int j = -r; j <= r; ++j)
        sums.add(sample(j));
    // Only the first r and the last r + 1 windows reach past an end; the
    // ones between read their samples without clamping.
    int k = 0;
    for (const int end = std::min(r, count); k < end; ++k) {
        dst[k * out] = sums.average(div);
        sums.sub(sample(k - r));
        sums.add(sample(k + r + 1));
    }
    for (; k < count - r - 1; ++k) {
        dst[k * out] = sums.average(div);
        sums.sub(src[(k - r) * in]);
        sums.add(src[(k + r + 1) * in]);
    }
    for (; k < count; ++k) {
        dst[k * out] = sums.average(div);
        sums.sub(sample(k - r));
        sums.add(sample(k + r + 1));
    }
}

namespace {

// Pixels of one ARGB32 image, taken once on the calling thread: QImage's
// own accessors may detach and must not run on several threads at once.
struct PixelPlane {
    quint32* bits;
    qsizetype stride; // in pixels
    int height;
    quint32* row(int y) const { return bits + y * stride; }
};

PixelPlane planeOf(QImage& image)
{
    return {reinterpret_cast<quint32*>(image.bits()), image.bytesPerLine() / 4, image.height()};
}

// The same filter as boxBlurLine down the columns x0..x1 - 1 at once: one
// running sum per column, walking the rows in memory order. Filtering each
// column on its own would touch a new cache line for every sample.
void boxBlurColumns(const PixelPlane& src, const PixelPlane& dst, int x0, int x1, int r)
{
    const int h = src.height;
    const Divider div(2 * r + 1);
    auto row = [&](int y) { return src.row(std::clamp(y, 0, h - 1)); };
    std::vector<ChannelSums> sums(std::max(x1 - x0, 0));
    for (int j = -r; j <= r; ++j) {
        const quint32* line = row(j);
        for (int x = x0; x < x1; ++x)
            sums[x - x0].add(line[x]);
    }
    for (int k = 0; k < h; ++k) {
        quint32* out = dst.row(k);
        const quint32* leaving = row(k - r);
        const quint32* entering = row(k + r + 1);
        for (int x = x0; x < x1; ++x) {
            ChannelSums& s = sums[x - x0];
            out[x] = s.average(div);
            s.sub(leaving[x]);
            s.add(entering[x]);
        }
    }
}

// Runs job(part) for part = 0..parts - 1 and returns when all are done.
// Each part but the first gets its own thread; the calling thread takes
// the first part and any whose thread cannot be started.
template <typename Job>
void runParts(int parts, const Job& job)
{
    std::vector<int> leftover;
    leftover.reserve(parts);
    std::vector<std::jthread> helpers;
    helpers.reserve(parts);
    for (int part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back([&job, part] { job(part); });
        } catch (const std::system_error&) {
            leftover.push_back(part);
        }
    }
    job(0);
    for (int part : leftover)
        job(part);
}

// How many threads share a blur: one per core, but never for less than
// about 64K pixels each, where starting a thread would cost more than it
// saves. Every pixel's result is the same however the work is split.
int blurParts(int w, int h)
{
    constexpr qsizetype pixelsPerPart = 1 << 16;
    const qsizetype byPixels = std::max<qsizetype>(qsizetype(w) * h / pixelsPerPart, 1);
    const qsizetype cores = std::max(std::thread::hardware_concurrency(), 1u);
    return int(std::min(byPixels, cores));
}

// The first of the parts' equal shares of n items; columns start on a
// 16-pixel boundary so no two threads write the same cache line.
int shareStart(int part, int parts, int n, int align)
{
    if (part >= parts)
        return n;
    return int(qsizetype(n) * part / parts) / align * align;
}

} // namespace

QImage boxBlur(const QImage& image, int radius, int passes)
{
    if (image.isNull() || radius <= 0 || passes <= 0)
        return image;
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width();
    const int h = img.height();
    if (w <= 1 || h <= 1)
        return img;
    const int c = std::min(w, h) / 2;
    const int r = std::min(radius, c < 3 ? 1 : c - 1);

    QImage tmp(w, h, QImage::Format_ARGB32);
    const PixelPlane pixels = planeOf(img);
    const PixelPlane rows = planeOf(tmp);
    const int parts = blurParts(w, h);
    for (int pass = 0; pass < passes; ++pass) {
        runParts(parts, [&](int part) {
            for (int y = shareStart(part, parts, h, 1), end = shareStart(part + 1, parts, h, 1); y < end; ++y)
                boxBlurLine(pixels.row(y), 1, rows.row(y), 1, w, r);
        });
        runParts(parts, [&](int part) {
            boxBlurColumns(rows, pixels, shareStart(part, parts, w, 16), shareStart(part + 1, parts, w, 16), r);
        });
    }
    return img;
}

void averageMosaicCells(QImage& img, int s)
{
    const int w = img.width();
    const int h = img.height();
    for (int cy = 0; cy < h; cy += s) {
        const int ch = std::min(s, h - cy);
        for (int cx = 0; cx < w; cx += s) {
            const int cw = std::min(s, w - cx);
            quint64 a = 0, r = 0, g = 0, b = 0;
            for (int y = cy; y < cy + ch; ++y) {
                const auto* line = reinterpret_cast<const quint32*>(img.constScanLine(y));
                for (int x = cx; x < cx + cw; ++x) {
                    const quint32 p = line[x];
                    a += p >> 24;
                    r += (p >> 16) & 0xff;
                    g += (p >> 8) & 0xff;
                    b += p & 0xff;
                }
            }
            const quint64 n = quint64(cw) * ch;
            const quint32 avg = quint32(((a / n) << 24) | ((r / n) << 16) | ((g / n) << 8) | (b / n));
            for (int y = cy; y < cy + ch; ++y) {
                auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
                std::fill(line + cx, line + cx + cw, avg);
            }
        }
    }
}

} // namespace kv
