#include "ocr/TextDetection.h"

#include "ocr/RapidOcrState.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

namespace kv {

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

// A pixel is ink when its grey differs from the ground's by more than this.
constexpr int kInkTolerance = 48;
// The boxes leave text out when this share of the ink lies outside them (a
// line of thin faint glyphs boxed for a few of them only); a margined read
// is kept when it leaves out less than this share of what they did.
constexpr double kMissedInkShare = 0.1;
constexpr double kRetryKeptShare = 0.5;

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

// The columns from a side edge of `tall` (dir 1 from the left, -1 from the
// right) that differ from the ground by more than `least` in kWallShare of
// its rows: the border of another panel, running on above and below the
// line (a window's edge on the desktop, a table's rule), which the
// recogniser reads as a bracket or a bar. A glyph's stem stops at its
// line. None when a quarter of the columns are so inked: that is no border.
int wallColumns(const QImage& tall, QRgb ground, int least, int dir)
{
    const int w = tall.width(), h = tall.height();
    int n = 0;
    for (int x = dir > 0 ? 0 : w - 1; n <= w / 4; x += dir, ++n) {
        int count = 0;
        for (int y = 0; y < h; ++y)
            count += std::abs(qGray(tall.pixel(x, y)) - qGray(ground)) > least;
        if (count < h * kWallShare)
            return n;
    }
    return 0;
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

QImage withBlankMargin(const QImage& crop, const QImage& tall)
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
    const int least = contrast * 2 / 5;
    const auto inked = [&](int x, int y) { return away[size_t(y) * size_t(w) + size_t(x)] > least; };
    for (int dir : {1, -1}) {
        const int wall = tall.height() > h && tall.width() == w ? wallColumns(tall, ground, least, dir) : 0;
        for (int i = 0; i < wall; ++i) {
            const int x = dir > 0 ? i : w - 1 - i;
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb*>(rgb.scanLine(y))[x] = ground;
                away[size_t(y) * size_t(w) + size_t(x)] = 0;
            }
        }
    }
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

// The boxes of the map's regions, in the view's pixels.
std::vector<QRect> boxesOf(const ProbabilityMap& map)
{
    std::vector<QRect> boxes = dbPostProcess(map.values.data(), map.width, map.height, kDbThreshold, 0.6f, 1.6f, 3);
    for (QRect& b : boxes)
        b.translate(map.origin);
    return boxes;
}

// How many of the view's inked pixels (off the ground colour of its edge
// rows) lie outside every box, and how many there are in all.
std::pair<long, long> inkOutside(const QImage& view, const std::vector<QRect>& boxes)
{
    const int w = view.width();
    std::vector<char> covered(size_t(w) * size_t(view.height()), 0);
    for (const QRect& box : boxes) {
        const QRect b = box & view.rect();
        for (int y = b.top(); y <= b.bottom(); ++y)
            std::fill_n(covered.begin() + std::ptrdiff_t(y) * w + b.left(), b.width(), 1);
    }
    const int ground = qGray(groundColour(view));
    long outside = 0, all = 0;
    for (int y = 0; y < view.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(view.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (std::abs(qGray(line[x]) - ground) > kInkTolerance) {
                ++all;
                outside += !covered[size_t(y) * size_t(w) + size_t(x)];
            }
    }
    return {outside, all};
}

// The view's boxes; read again with a margin around it where those boxes
// leave much of its ink out and the margin's boxes take in more.
std::vector<QRect> viewBoxes(RapidOcrState& state, const QImage& view)
{
    std::vector<QRect> boxes = boxesOf(detectionMap(detectorSession(state), view, ocrThreadCount()));
    if (!fitsTileWithMargin(view.size()))
        return boxes;
    const auto [missed, ink] = inkOutside(view, boxes);
    if (ink == 0 || missed < kMissedInkShare * double(ink))
        return boxes;
    std::vector<QRect> again = boxesOf(marginedDetectionMap(detectorSession(state), view));
    return inkOutside(view, again).first < missed * kRetryKeptShare ? again : boxes;
}

} // namespace

TextRegions detectText(RapidOcrState& state, const QImage& image)
{
    TextRegions regions;
    const QImage view = detectorView(opaqueImage(image));
    const double scaleX = double(image.width()) / view.width();
    const double scaleY = double(image.height()) / view.height();
    std::vector<QRect> boxes;
    for (const QRect& b : viewBoxes(state, view))
        boxes.emplace_back(qRound(b.x() * scaleX), qRound(b.y() * scaleY), qRound(b.width() * scaleX),
                           qRound(b.height() * scaleY));
    sortReadingOrder(boxes);
    boxes = joinWordGaps(boxes);
    regions.classifier = classifierSession(state);
    for (const QRect& box : boxes) {
        // Boxes of lines at a close pitch overlap and hold each other's ink
        // at their edges already; grown, they would take in more of it.
        const bool crowded =
            std::count_if(boxes.begin(), boxes.end(), [&](const QRect& other) { return other.intersects(box); }) > 1;
        const QRect rect = crowded ? box : recognitionRect(image, box);
        const int reach = rect.height() / 2;
        const QImage crop =
            withBlankMargin(cropRegion(image, rect), cropRegion(image, rect.adjusted(0, -reach, 0, reach)));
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
            const bool brokenRow = overlap >= lower * 0.7 && std::max(last.height(), b.height()) <= lower * 1.5 &&
                                   gap >= -lower && gap <= lower * kWordGapPerHeight;
            // A short piece within the rows of the box it overlaps: a dash
            // or a sliver of the next letter the detector boxed apart. Read
            // alone it is lost, read twice or read as a "1".
            const bool pieceOfRow = overlap >= lower * kPieceInsideRows && gap < 0;
            if (brokenRow || pieceOfRow) {
                last = last.united(b);
                continue;
            }
        }
        out.push_back(b);
    }
    return out;
}

} // namespace kv
