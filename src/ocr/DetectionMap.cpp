#include "ocr/DetectionMap.h"

#include "core/Log.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace kv {

int multipleOf32Above(int x)
{
    return std::max(32, (x + 31) / 32 * 32);
}

QImage paddedImage(const QImage& image, const QRect& part, int width, int height, QPoint at)
{
    QImage out(width, height, QImage::Format_RGB32);
    // The padding takes the colour of the part's corner (the background of
    // a dark theme too), so it adds no edge of its own.
    out.fill(image.pixel(part.topLeft()));
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(at, image, part);
    return out;
}

bool isPlain(const QImage& image, const QRect& part)
{
    const QRect r = part & image.rect();
    if (r.isEmpty())
        return true;
    const QRgb first = image.pixel(r.topLeft());
    const auto near = [](int a, int b) { return std::abs(a - b) <= kPlainTolerance; };
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb px = line[x];
            if (!near(qRed(px), qRed(first)) || !near(qGreen(px), qGreen(first)) || !near(qBlue(px), qBlue(first)))
                return false;
        }
    }
    return true;
}

namespace {

// n spans of `span` over [0, length), the first at 0 and the last ending at
// length (or past it, padded, when one span is longer than the image),
// evenly apart.
std::vector<int> spanStarts(int length, int span, int n)
{
    std::vector<int> starts;
    for (int i = 0; i < n; ++i)
        starts.push_back(n == 1 ? 0 : int(qint64(i) * std::max(length - span, 0) / (n - 1)));
    return starts;
}

// How many tiles of at most `most` cover length with `overlap`, and their
// common size (a multiple of 32).
std::pair<int, int> tileSpan(int length, int most, int overlap)
{
    int n = 1;
    while (multipleOf32Above((length + (n - 1) * overlap + n - 1) / n) > most)
        ++n;
    return {n, multipleOf32Above((length + (n - 1) * overlap + n - 1) / n)};
}

} // namespace

std::vector<QRect> detectionTiles(QSize size, QSize most, int overlap)
{
    const auto [nx, w] = tileSpan(size.width(), most.width(), overlap);
    const auto [ny, h] = tileSpan(size.height(), most.height(), overlap);
    std::vector<QRect> tiles;
    for (int y : spanStarts(size.height(), h, ny))
        for (int x : spanStarts(size.width(), w, nx))
            tiles.emplace_back(x, y, w, h);
    return tiles;
}

void forEachComponent(const float* map, int width, int height, float threshold, std::vector<int>& label,
                      const std::function<void(const Component&)>& visit)
{
    label.assign(size_t(width) * size_t(height), 0);
    std::vector<int> stack;
    int next = 0;
    for (int y0 = 0; y0 < height; ++y0) {
        for (int x0 = 0; x0 < width; ++x0) {
            const size_t start = size_t(y0) * width + x0;
            if (label[start] != 0 || !(map[start] > threshold))
                continue;
            Component c;
            c.id = ++next;
            label[start] = c.id;
            stack.assign(1, int(start));
            int minX = x0, maxX = x0, minY = y0, maxY = y0;
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int px = p % width;
                const int py = p / width;
                c.sum += map[p];
                ++c.count;
                minX = std::min(minX, px);
                maxX = std::max(maxX, px);
                minY = std::min(minY, py);
                maxY = std::max(maxY, py);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx;
                        const int ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                            continue;
                        const size_t n = size_t(ny) * width + nx;
                        if (label[n] == 0 && map[n] > threshold) {
                            label[n] = c.id;
                            stack.push_back(int(n));
                        }
                    }
                }
            }
            c.box = QRect(QPoint(minX, minY), QPoint(maxX, maxY));
            visit(c);
        }
    }
}

std::vector<QRect> dbPostProcess(const float* map, int width, int height, float threshold, float boxThreshold,
                                 float unclipRatio, int minSize)
{
    std::vector<QRect> out;
    if (!map || width < 1 || height < 1)
        return out;
    std::vector<int> label;
    forEachComponent(map, width, height, threshold, label, [&](const Component& c) {
        const float mean = float(c.sum / c.count);
        if (mean < boxThreshold)
            return;
        const int rw = c.box.width();
        const int rh = c.box.height();
        if (rw < minSize || rh < minSize)
            return;
        const int d = int(std::round(double(unclipRatio) * (double(rw) * rh) / ((double(rw) + rh) * 2.0)));
        const QRect r = c.box.adjusted(-d, -d, d, d) & QRect(0, 0, width, height);
        if (r.width() < minSize || r.height() < minSize)
            return;
        out.push_back(r);
    });
    return out;
}

namespace {

// Whether [lo, hi] of a side `size` long lies in the band its start shares
// with a neighbour (up to lowEnd) or its end shares (from highStart), nearer
// this side's edge than the neighbour's.
bool nearerOwnEdge(int lo, int hi, int size, int lowEnd, int highStart)
{
    return (hi <= lowEnd && lo < lowEnd - hi) || (lo >= highStart && size - 1 - hi < lo - highStart);
}

} // namespace

void dropCutLines(std::vector<float>& map, int width, int height, const TileBands& bands, float threshold)
{
    const TileBands none;
    if (width < 1 || height < 1 || map.size() < size_t(width) * size_t(height) ||
        (bands.topEnd < 0 && bands.leftEnd < 0 && bands.bottomStart == none.bottomStart &&
         bands.rightStart == none.rightStart))
        return; // one tile alone: nothing is cut
    std::vector<int> label;
    std::vector<char> drop(1, 0);
    forEachComponent(map.data(), width, height, threshold, label, [&](const Component& c) {
        const QRect& b = c.box;
        // A stretch of a line a side edge cuts is joined with the
        // neighbour's reading of it by the maximum, and is kept: the
        // neighbour may see less around it. Only a column of cut ends,
        // taller than wide, is no line.
        const bool column = b.height() > b.width();
        drop.push_back(nearerOwnEdge(b.top(), b.bottom(), height, bands.topEnd, bands.bottomStart) ||
                       (column && nearerOwnEdge(b.left(), b.right(), width, bands.leftEnd, bands.rightStart)));
    });
    for (size_t i = 0; i < label.size(); ++i)
        if (drop[size_t(label[i])])
            map[i] = 0.0f;
}

namespace {

// The rows and columns a tile shares with its neighbours, in image
// coordinates.
TileBands bandsOf(const QRect& tile, const std::vector<QRect>& tiles)
{
    TileBands bands;
    for (const QRect& other : tiles) {
        if (other == tile)
            continue;
        if (other.left() == tile.left() && other.top() < tile.top() && other.bottom() >= tile.top())
            bands.topEnd = std::max(bands.topEnd, other.bottom());
        if (other.left() == tile.left() && other.top() > tile.top() && other.top() <= tile.bottom())
            bands.bottomStart = std::min(bands.bottomStart, other.top());
        if (other.top() == tile.top() && other.left() < tile.left() && other.right() >= tile.left())
            bands.leftEnd = std::max(bands.leftEnd, other.right());
        if (other.top() == tile.top() && other.left() > tile.left() && other.left() <= tile.right())
            bands.rightStart = std::min(bands.rightStart, other.left());
    }
    return bands;
}

// The bands in the tile's output grid (ow x oh for the tile's size).
TileBands bandsInOutput(const TileBands& bands, const QRect& tile, int64_t ow, int64_t oh)
{
    constexpr int kNone = TileBands{}.rightStart;
    const auto row = [&](int y) { return int(qint64(y - tile.y()) * oh / tile.height()); };
    const auto column = [&](int x) { return int(qint64(x - tile.x()) * ow / tile.width()); };
    return {bands.topEnd < tile.top() ? -1 : row(bands.topEnd),
            bands.bottomStart > tile.bottom() ? kNone : row(bands.bottomStart),
            bands.leftEnd < tile.left() ? -1 : column(bands.leftEnd),
            bands.rightStart > tile.right() ? kNone : column(bands.rightStart)};
}

// Runs the detector on one tile and keeps the higher probability of every
// pixel of its part in the map: overlapping tiles each see the text the
// other cuts at its edge, and the maximum does not depend on which tile
// comes first. Text a tile's edge cuts is left to the neighbour that sees
// it whole: the kernel of a line cut across its height lies off the line's
// own and adds a phantom line of half glyphs or stretches the real one, and
// the cut ends of lines stacked at a side edge read as a column of text
// that joins them.
void detectTile(const ModelSession& detector, const QImage& image, const QRect& tile, const TileBands& bands,
                ProbabilityMap& map, std::mutex& mapMutex)
{
    const QRect part = tile & image.rect();
    const OcrTensor tensor = imageToTensor(paddedImage(image, part, tile.width(), tile.height()), tile.width(),
                                           tile.height(), Normalization::ImageNet);
    ModelOutput out = runModel(detector, tensor);
    if (out.dims.size() != 4) {
        // A model saved under the detector's name; say so rather than
        // reporting an image without text.
        logWarning("ocr.rapid", QStringLiteral("Detector output has %1 dimensions, not 4").arg(out.dims.size()));
        throw OrtError("unexpected detector output", 2);
    }
    const int64_t ow = out.dims[3];
    const int64_t oh = out.dims[2];
    if (ow < 1 || oh < 1 || ow > tile.width() || oh > tile.height() || out.values.size() < size_t(ow * oh))
        return;
    dropCutLines(out.values, int(ow), int(oh), bandsInOutput(bands, tile, ow, oh), kDbThreshold);
    const std::lock_guard lock(mapMutex);
    for (int y = part.top(); y <= part.bottom(); ++y) {
        const float* row = out.values.data() + size_t((y - tile.y()) * oh / tile.height()) * size_t(ow);
        float* dst = map.values.data() + size_t(y - map.origin.y()) * size_t(map.width);
        for (int x = part.left(); x <= part.right(); ++x) {
            float& v = dst[x - map.origin.x()];
            v = std::max(v, row[(x - tile.x()) * ow / tile.width()]);
        }
    }
}

// Calls job(0 ... count - 1), up to `workers` at once; the first exception
// stops the others after their current job and is thrown again here.
void runParallel(size_t count, int workers, const std::function<void(size_t)>& job)
{
    std::mutex errorMutex;
    std::exception_ptr error;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            try {
                job(i);
            } catch (...) {
                const std::lock_guard lock(errorMutex);
                if (!error)
                    error = std::current_exception();
                next = count;
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        for (int i = 1; i < std::min<int>(std::max(workers, 1), int(count)); ++i)
            threads.emplace_back(work);
        work();
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace

ProbabilityMap detectionMap(const ModelSession& detector, const QImage& image, int workers)
{
    const std::vector<QRect> tiles = detectionTiles(image.size(), kDetectorTile, kDetectorOverlap);
    // Plain tiles have no text to find. The map covers only the tiles that
    // are read: a fresh map of a whole 4K screen is 33 MB to zero and fault
    // in, which cost far more than reading a blank screen's tiles. Text in a
    // read tile lies at least the overlap inside the map's edge, since a
    // plain neighbour holds none, so its grown box is not cut short.
    std::vector<char> read(tiles.size(), 0);
    runParallel(tiles.size(), workers, [&](size_t t) { read[t] = !isPlain(image, tiles[t] & image.rect()); });
    QRect area;
    std::vector<QRect> toRead;
    for (size_t t = 0; t < tiles.size(); ++t)
        if (read[t]) {
            toRead.push_back(tiles[t]);
            area |= tiles[t] & image.rect();
        }
    ProbabilityMap map{std::vector<float>(size_t(area.width()) * size_t(area.height()), 0.0f), area.width(),
                       area.height(), area.topLeft()};
    std::mutex mapMutex;
    runParallel(toRead.size(), workers, [&](size_t t) {
        detectTile(detector, image, toRead[t], bandsOf(toRead[t], tiles), map, mapMutex);
    });
    return map;
}

bool fitsTileWithMargin(QSize size)
{
    return size.width() + 2 * kDetectorMargin <= kDetectorTile.width() &&
           size.height() + 2 * kDetectorMargin <= kDetectorTile.height();
}

ProbabilityMap marginedDetectionMap(const ModelSession& detector, const QImage& image)
{
    const QRect inner(kDetectorMargin, kDetectorMargin, image.width(), image.height());
    const QImage bordered = paddedImage(image, image.rect(), inner.width() + 2 * kDetectorMargin,
                                        inner.height() + 2 * kDetectorMargin, inner.topLeft());
    // Read whole, then cut back to the image's own pixels.
    const ProbabilityMap wide = detectionMap(detector, bordered);
    const QRect area = QRect(wide.origin, QSize(wide.width, wide.height)) & inner;
    ProbabilityMap map{std::vector<float>(size_t(area.width()) * size_t(area.height()), 0.0f), area.width(),
                       area.height(), area.topLeft() - inner.topLeft()};
    for (int y = 0; y < area.height(); ++y) {
        const float* from = wide.values.data() + size_t(y + area.top() - wide.origin.y()) * size_t(wide.width) +
                            size_t(area.left() - wide.origin.x());
        std::copy_n(from, area.width(), map.values.begin() + std::ptrdiff_t(y) * area.width());
    }
    return map;
}

QImage detectorView(const QImage& image)
{
    const int longer = std::max(image.width(), image.height());
    if (longer <= kDetectorMaxSide)
        return image;
    const double s = double(kDetectorMaxSide) / longer;
    return image.scaled(std::max(1, int(std::lround(image.width() * s))),
                        std::max(1, int(std::lround(image.height() * s))), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

} // namespace kv
