#include "ocr/TextDetection.h"

#include "core/Log.h"
#include "ocr/RapidOcrState.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace kv {

int multipleOf32Above(int x)
{
    return std::max(32, (x + 31) / 32 * 32);
}

QImage paddedImage(const QImage& image, const QRect& part, int width, int height)
{
    QImage out(width, height, QImage::Format_RGB32);
    // The padding takes the colour of the part's corner (the background of
    // a dark theme too), so it adds no edge of its own.
    out.fill(image.pixel(part.topLeft()));
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), image, part);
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

std::vector<QRect> dbPostProcess(const float* map, int width, int height, float threshold, float boxThreshold,
                                 float unclipRatio, int minSize)
{
    std::vector<QRect> out;
    if (!map || width < 1 || height < 1)
        return out;
    std::vector<int> label(size_t(width) * size_t(height), 0);
    std::vector<int> stack;
    int next = 0;
    for (int y0 = 0; y0 < height; ++y0) {
        for (int x0 = 0; x0 < width; ++x0) {
            const size_t start = size_t(y0) * width + x0;
            if (label[start] != 0 || !(map[start] > threshold))
                continue;
            const int id = ++next;
            label[start] = id;
            stack.assign(1, int(start));
            double sum = 0;
            long count = 0;
            int minX = x0, maxX = x0, minY = y0, maxY = y0;
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int px = p % width;
                const int py = p / width;
                sum += map[p];
                ++count;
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
                            label[n] = id;
                            stack.push_back(int(n));
                        }
                    }
                }
            }
            const float mean = float(sum / count);
            if (mean < boxThreshold)
                continue;
            const int rw = maxX - minX + 1;
            const int rh = maxY - minY + 1;
            if (rw < minSize || rh < minSize)
                continue;
            const int d = int(std::round(double(unclipRatio) * (double(rw) * rh) / ((double(rw) + rh) * 2.0)));
            const QRect r = QRect(minX - d, minY - d, rw + 2 * d, rh + 2 * d) & QRect(0, 0, width, height);
            if (r.width() < minSize || r.height() < minSize)
                continue;
            out.push_back(r);
        }
    }
    return out;
}

bool readingOrderLess(const QRect& a, const QRect& b)
{
    const int ca = a.center().y();
    const int cb = b.center().y();
    const bool caOutsideB = ca < b.top() || ca > b.bottom();
    const bool cbOutsideA = cb < a.top() || cb > a.bottom();
    if (caOutsideB && cbOutsideA)
        return ca < cb;
    return a.left() < b.left();
}

namespace {

// Every field of the rectangle, vertical centre first: a total order, so
// that the rows below do not depend on the order the boxes came in.
auto centreKey(const QRect& r)
{
    return std::tuple(r.center().y(), r.left(), r.top(), r.width(), r.height());
}

// A box on the row that `first` starts: its centre less than half the
// lower box's height below first's. Lines at a close pitch overlap once
// the detector has grown their boxes, so "inside the other's rows" would
// chain them all into one.
bool onRowOf(const QRect& first, const QRect& b)
{
    return (b.center().y() - first.center().y()) * 2 < std::min(first.height(), b.height());
}

} // namespace

void sortReadingOrder(std::vector<QRect>& boxes)
{
    std::sort(boxes.begin(), boxes.end(), [](const QRect& a, const QRect& b) { return centreKey(a) < centreKey(b); });
    for (size_t start = 0; start < boxes.size();) {
        size_t end = start + 1;
        while (end < boxes.size() && onRowOf(boxes[start], boxes[end]))
            ++end;
        std::sort(boxes.begin() + std::ptrdiff_t(start), boxes.begin() + std::ptrdiff_t(end),
                  [](const QRect& a, const QRect& b) {
                      return std::pair(a.left(), centreKey(a)) < std::pair(b.left(), centreKey(b));
                  });
        start = end;
    }
}

QImage cropRegion(const QImage& image, const QRect& rect)
{
    const QRect r = rect & image.rect();
    if (r.isEmpty())
        return {};
    QImage crop = image.copy(r);
    crop.setDevicePixelRatio(1.0);
    return crop;
}

namespace {

// The last row, from edge outwards by dir, that the ink crossing the edge
// row reaches (8-connected) when it ends within `most` rows past it;
// nothing when no stroke crosses the edge or one runs on.
std::optional<int> strokeEnd(const QImage& image, const QRect& box, int edge, int dir, int most, const auto& inked)
{
    std::vector<char> run(size_t(box.width()));
    bool any = false;
    for (int x = box.left(); x <= box.right(); ++x) {
        run[size_t(x - box.left())] = inked(x, edge) && inked(x, edge - dir);
        any = any || run[size_t(x - box.left())];
    }
    if (!any)
        return std::nullopt;
    for (int y = edge, k = 0; k <= most; ++k) {
        if (y + dir < 0 || y + dir >= image.height())
            return y;
        std::vector<char> next(run.size(), 0);
        any = false;
        for (int i = 0; i < int(run.size()); ++i) {
            const bool touches = run[size_t(i)] || (i > 0 && run[size_t(i - 1)]) ||
                                 (i + 1 < int(run.size()) && run[size_t(i + 1)]);
            next[size_t(i)] = touches && inked(box.left() + i, y + dir);
            any = any || next[size_t(i)];
        }
        if (!any)
            return y;
        y += dir;
        run = std::move(next);
    }
    return std::nullopt; // still inked: the neighbouring line, not a descender
}

} // namespace

QRect recognitionRect(const QImage& image, const QRect& box)
{
    const QRect r = box & image.rect();
    if (r.height() < 3)
        return r;
    const int background = qGray(image.pixel(r.topLeft()));
    int contrast = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            contrast = std::max(contrast, std::abs(qGray(image.pixel(x, y)) - background));
    if (contrast < 40)
        return r;
    const auto inked = [&](int x, int y) { return std::abs(qGray(image.pixel(x, y)) - background) > contrast * 2 / 5; };
    const int most = std::max(2, r.height() / 4);
    QRect out = r;
    // One blank row past the stroke's end, as the recogniser saw its lines.
    if (const auto end = strokeEnd(image, r, r.bottom(), 1, most, inked))
        out.setBottom(std::min(*end + 1, image.height() - 1));
    if (const auto end = strokeEnd(image, r, r.top(), -1, most, inked))
        out.setTop(std::max(*end - 1, 0));
    return out;
}

namespace {

// The colour most of the crop's top and bottom rows have.
QRgb groundColour(const QImage& rgb)
{
    std::map<QRgb, int> count;
    for (int x = 0; x < rgb.width(); ++x) {
        ++count[rgb.pixel(x, 0)];
        ++count[rgb.pixel(x, rgb.height() - 1)];
    }
    return std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    })->first;
}

// Rows (or columns) from an edge inwards that hold no ink.
int blankLines(int count, const std::function<bool(int)>& inked)
{
    int n = 0;
    while (n < count && !inked(n))
        ++n;
    return n;
}

// The columns to add on either side of a crop whose ink comes closer to
// its side edges than kCropSideMarginPercent of the ink's height.
int sideMargin(int inkHeight, int width, const std::function<bool(int)>& inkedColumn)
{
    const int left = blankLines(width, inkedColumn);
    const int right = blankLines(width, [&](int x) { return inkedColumn(width - 1 - x); });
    return std::max(0, inkHeight * kCropSideMarginPercent / 100 - std::min(left, right));
}

} // namespace

std::vector<bool> ownRows(const std::vector<int>& inkedInRow)
{
    const int h = int(inkedInRow.size());
    std::vector<std::pair<int, int>> bands; // [first, last]
    for (int y = 0; y < h; ++y) {
        if (inkedInRow[size_t(y)] == 0)
            continue;
        if (bands.empty() || bands.back().second != y - 1)
            bands.emplace_back(y, y);
        else
            bands.back().second = y;
    }
    const auto mass = [&](const std::pair<int, int>& b) {
        long sum = 0;
        for (int y = b.first; y <= b.second; ++y)
            sum += inkedInRow[size_t(y)];
        return sum;
    };
    const auto main = std::max_element(bands.begin(), bands.end(),
                                       [&](const auto& a, const auto& b) { return mass(a) < mass(b); });
    std::vector<bool> own(size_t(h), false);
    for (auto b = bands.begin(); b != bands.end(); ++b) {
        const bool cutByEdge = b->first == 0 || b->second == h - 1;
        if (b != main && cutByEdge)
            continue;
        for (int y = b->first; y <= b->second; ++y)
            own[size_t(y)] = true;
    }
    return own;
}

QImage withBlankMargin(const QImage& crop)
{
    const int w = crop.width(), h = crop.height();
    if (w < 1 || h < 3)
        return crop;
    QImage rgb = crop.convertToFormat(QImage::Format_RGB32);
    const QRgb ground = groundColour(rgb);
    // How far each pixel's grey stands from the ground's, read once.
    std::vector<int> away(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x)
            away[size_t(y) * size_t(w) + size_t(x)] = std::abs(qGray(line[x]) - qGray(ground));
    }
    const int contrast = *std::max_element(away.begin(), away.end());
    if (contrast < 40)
        return crop;
    const auto inked = [&](int x, int y) { return away[size_t(y) * size_t(w) + size_t(x)] > contrast * 2 / 5; };
    std::vector<int> inkedInRow(size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            inkedInRow[size_t(y)] += inked(x, y);
    // The ends of the neighbouring lines at a close pitch are painted over.
    const std::vector<bool> own = ownRows(inkedInRow);
    for (int y = 0; y < h; ++y)
        if (inkedInRow[size_t(y)] > 0 && !own[size_t(y)]) {
            std::fill_n(reinterpret_cast<QRgb*>(rgb.scanLine(y)), w, ground);
            std::fill_n(away.begin() + std::ptrdiff_t(y) * w, w, 0);
            inkedInRow[size_t(y)] = 0;
        }
    const int top = blankLines(h - 1, [&](int y) { return inkedInRow[size_t(y)] > 0; });
    const int bottom = blankLines(h - 1 - top, [&](int y) { return inkedInRow[size_t(h - 1 - y)] > 0; });
    const int inkHeight = h - top - bottom;
    const int tight = int(std::lround(inkHeight * kCropTightEdge));
    const int need = std::max(kCropLeastMargin, int(std::lround(inkHeight * kCropMarginPerHeight)));
    const int above = top < tight ? need - top : 0;
    const int below = bottom < tight ? need - bottom : 0;
    const auto inkedColumn = [&](int x) {
        for (int y = 0; y < h; ++y)
            if (inked(x, y))
                return true;
        return false;
    };
    const int side = above > 0 || below > 0 ? sideMargin(inkHeight, w, inkedColumn) : 0;
    QImage out(w + 2 * side, h + above + below, QImage::Format_RGB32);
    out.fill(ground);
    QPainter painter(&out);
    painter.drawImage(side, above, rgb);
    painter.end();
    return out;
}

OcrTensor classifierInput(const QImage& crop)
{
    QImage opaque = opaqueImage(crop);
    // A long line squeezed into 192 x 48 looks upside down to the model;
    // its first part at its own proportions does not.
    const int fits = std::max(1, opaque.height()) * 4;
    if (opaque.width() > fits)
        opaque = opaque.copy(0, 0, fits, opaque.height());
    const int tw = std::clamp(int(std::ceil(opaque.width() * 48.0 / std::max(opaque.height(), 1))), 1, 192);
    const QImage scaled = opaque.scaled(tw, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return imageToTensor(scaled, 192, 48, Normalization::Symmetric);
}

bool isUpsideDown(float upright, float turned)
{
    return turned > upright && turned > 0.9f;
}

namespace {

// Runs the detector on one tile and keeps the higher probability of every
// pixel of its part in the map: overlapping tiles each see the text the
// other cuts at its edge, and the maximum does not depend on which tile
// comes first.
void detectTile(const ModelSession& detector, const QImage& image, const QRect& tile, ProbabilityMap& map,
                std::mutex& mapMutex)
{
    const QRect part = tile & image.rect();
    const OcrTensor tensor = imageToTensor(paddedImage(image, part, tile.width(), tile.height()), tile.width(),
                                           tile.height(), Normalization::ImageNet);
    const ModelOutput out = runModel(detector, tensor);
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
    runParallel(toRead.size(), workers, [&](size_t t) { detectTile(detector, image, toRead[t], map, mapMutex); });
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

TextRegions detectText(RapidOcrState& state, const QImage& image)
{
    TextRegions regions;
    const QImage view = detectorView(opaqueImage(image));
    const ProbabilityMap map = detectionMap(detectorSession(state), view, ocrThreadCount());
    const double scaleX = double(image.width()) / view.width();
    const double scaleY = double(image.height()) / view.height();
    std::vector<QRect> boxes;
    for (QRect b : dbPostProcess(map.values.data(), map.width, map.height, 0.3f, 0.6f, 1.6f, 3)) {
        b.translate(map.origin);
        boxes.emplace_back(qRound(b.x() * scaleX), qRound(b.y() * scaleY), qRound(b.width() * scaleX),
                           qRound(b.height() * scaleY));
    }
    sortReadingOrder(boxes);
    boxes = joinWordGaps(boxes);
    regions.classifier = classifierSession(state);
    for (const QRect& box : boxes) {
        // Boxes of lines at a close pitch overlap and hold each other's ink
        // at their edges already; grown, they would take in more of it.
        const bool crowded =
            std::count_if(boxes.begin(), boxes.end(), [&](const QRect& other) { return other.intersects(box); }) > 1;
        const QImage crop = withBlankMargin(cropRegion(image, crowded ? box : recognitionRect(image, box)));
        if (crop.isNull())
            continue;
        regions.boxes.push_back(box);
        regions.crops.push_back(crop);
    }
    regions.turned.assign(regions.crops.size(), TextRegions::kUnasked);
    return regions;
}

bool classifiedUpsideDown(TextRegions& regions, size_t j)
{
    if (!regions.classifier || j >= regions.crops.size())
        return false;
    if (j < regions.turned.size() && regions.turned[j] != TextRegions::kUnasked)
        return regions.turned[j] == 1;
    const ModelOutput p = runModel(*regions.classifier, classifierInput(regions.crops[j]));
    const bool turned = p.values.size() >= 2 && isUpsideDown(p.values[0], p.values[1]);
    if (j < regions.turned.size())
        regions.turned[j] = turned ? 1 : 0;
    return turned;
}

std::vector<QRect> joinWordGaps(const std::vector<QRect>& sorted)
{
    std::vector<QRect> out;
    for (const QRect& b : sorted) {
        if (!out.empty()) {
            QRect& last = out.back();
            const int lower = std::min(last.height(), b.height());
            const int overlap = std::min(last.bottom(), b.bottom()) - std::max(last.top(), b.top()) + 1;
            const int gap = b.left() - last.right() - 1;
            // One row of text (mostly shared rows, similar heights) broken
            // at a word gap: the detector splits a line where its spaces are
            // wide, as in a terminal.
            if (overlap >= lower * 0.7 && std::max(last.height(), b.height()) <= lower * 1.5 && gap >= -lower &&
                gap <= lower * kWordGapPerHeight) {
                last = last.united(b);
                continue;
            }
        }
        out.push_back(b);
    }
    return out;
}

} // namespace kv
