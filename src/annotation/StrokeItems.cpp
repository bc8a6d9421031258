#include "annotation/StrokeItems.h"

#include "annotation/AnnotationDocument.h"
#include "annotation/AnnotationScene.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QSet>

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

// ---------------------------------------------------------------- helpers

QPainterPath smoothPath(const QList<QPointF>& points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    if (points.size() == 1) {
        // A zero-length line draws nothing; a tiny one shows the round cap.
        path.lineTo(points.first() + QPointF(0.01, 0));
        return path;
    }
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points.last());
    return path;
}

namespace {

// Square stamps a long stroke may use. A real stroke stays far below (a
// 4K diagonal at the smallest brush needs about 6,000); a corrupt stored
// path of absurd length spreads this many instead of allocating without end.
constexpr double kMaxSquareStamps = 65536;

} // namespace

QPainterPath squareBrushPath(const QPainterPath& path, double size)
{
    // The stamps are left as overlapping squares: a winding fill paints
    // their union, while merging them (QPainterPath::simplified) takes time
    // quadratic in their number, seconds for one long stroke.
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    const double half = size / 2;
    auto stamp = [&](const QPointF& p) { area.addRect(p.x() - half, p.y() - half, size, size); };
    const double length = path.length();
    if (!(length > 0) || !std::isfinite(length)) {
        stamp(path.pointAtPercent(0));
        return area;
    }
    const double step = std::max({size * 0.25, 0.5, length / kMaxSquareStamps});
    // One walk along the flattened path; pointAtPercent would walk the
    // whole path again for every stamp.
    double next = 0; // the length along the path of the next stamp
    double walked = 0;
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
            const QLineF segment(polygon[i], polygon[i + 1]);
            const double segmentLength = segment.length();
            for (; next <= walked + segmentLength; next += step)
                stamp(segmentLength > 0 ? segment.pointAt((next - walked) / segmentLength) : segment.p1());
            walked += segmentLength;
        }
    }
    stamp(path.currentPosition());
    return area;
}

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

// --------------------------------------------------------------- PathItem

namespace {

ToolKind strokeKind(ToolKind kind)
{
    return kind == ToolKind::Marker || kind == ToolKind::Eraser ? kind : ToolKind::Pen;
}

} // namespace

PathItem::PathItem(ToolKind kind)
    : kind_(strokeKind(kind))
{
    updateFlags();
}

void PathItem::updateFlags()
{
    setFlag(ItemIsSelectable, kind_ != ToolKind::Eraser);
    setFlag(ItemIsMovable, false);
    setAcceptedMouseButtons(kind_ == ToolKind::Eraser ? Qt::NoButton : Qt::AllButtons);
}

void PathItem::addPoint(const QPointF& p)
{
    if (!points_.isEmpty() && QLineF(points_.last(), p).length() < 1)
        return;
    points_.append(p);
    rebuildPath();
}

void PathItem::setPoints(const QList<QPointF>& points)
{
    points_ = points;
    rebuildPath();
}

double PathItem::penWidth() const
{
    const double w = strokeWidth(style_);
    return kind_ == ToolKind::Marker || kind_ == ToolKind::Eraser ? 3 * w : w;
}

void PathItem::rebuildPath()
{
    prepareGeometryChange();
    path_ = smoothPath(points_);
    invalidateShape();
    squareAreaValid_ = false;
    update();
}

void PathItem::setStyle(const Style& style)
{
    applyStyle(style);
    squareAreaValid_ = false;
}

QRectF PathItem::boundingRect() const
{
    const double f = kind_ == ToolKind::Eraser && style_.squareBrush ? M_SQRT2 : 1.0;
    const double m = penWidth() * 0.5 * f + 2;
    return path_.boundingRect().adjusted(-m, -m, m, m);
}

QPainterPath PathItem::shape() const
{
    if (kind_ == ToolKind::Eraser)
        return QPainterPath();
    return cachedShape([this] { return strokeShape(path_, penWidth(), false); });
}

const QPainterPath& PathItem::squareBrushArea() const
{
    if (!squareAreaValid_) {
        squareArea_ = squareBrushPath(path_, penWidth());
        squareAreaValid_ = true;
    }
    return squareArea_;
}

void PathItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (points_.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    QPen pen(style_.color, penWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    if (kind_ == ToolKind::Eraser) {
        // Clears the layer the scene paints annotations into, never the picture.
        painter->setCompositionMode(QPainter::CompositionMode_Clear);
        if (style_.squareBrush) {
            painter->setPen(Qt::NoPen);
            painter->fillPath(squareBrushArea(), Qt::black);
        } else {
            pen.setColor(Qt::black);
            painter->setPen(pen);
            painter->drawPath(path_);
        }
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }

    const double opacity = painter->opacity();
    if (kind_ == ToolKind::Marker) {
        QColor opaque = style_.color;
        opaque.setAlpha(255);
        pen.setColor(opaque);
        // One path at one opacity: where the stroke crosses itself it does
        // not get darker. A NaN alpha fails the comparison and draws nothing.
        const double alpha = style_.markerAlpha >= 0 ? std::min(style_.markerAlpha, 1.0) : 0.0;
        painter->setOpacity(opacity * alpha);
    }
    painter->setPen(pen);
    painter->drawPath(path_);
    painter->setOpacity(opacity);
    paintFrameIfSelected(painter);
}

QJsonObject PathItem::strokeJson(ToolKind kind) const
{
    QJsonObject o = baseJson(kind);
    o.insert(QStringLiteral("points"), pointsToJson(points_));
    return o;
}

QJsonObject PathItem::toJson() const
{
    return strokeJson(kind_);
}

void PathItem::readStroke(const QJsonObject& object)
{
    prepareGeometryChange();
    readPosAndStyle(object);
    setPoints(pointsFromJson(object.value(QStringLiteral("points"))));
}

void PathItem::fromJson(const QJsonObject& object)
{
    prepareGeometryChange();
    kind_ = strokeKind(kindFromName(object.value(QStringLiteral("kind")).toString()));
    updateFlags();
    readStroke(object);
}

// ----------------------------------------------------------- PixelateItem

namespace {

ToolKind effectKind(ToolKind kind)
{
    return kind == ToolKind::Blur ? ToolKind::Blur : ToolKind::Mosaic;
}

// Tiles of about this many device pixels a side: small enough that a long
// diagonal stroke keeps little beyond what it covers, large enough that a
// blur tile does not spend most of its work on its margin.
constexpr int kTileBase = 128;

// The extra picture pixels a blur piece reads on every side, so pieces
// computed separately join without seams.
int blurMargin(int radius)
{
    return 3 * radius + 1;
}

} // namespace

PixelateItem::PixelateItem(ToolKind kind)
    : PathItem(ToolKind::Pen)
    , effectKind_(effectKind(kind))
{
}

QJsonObject PixelateItem::toJson() const
{
    return strokeJson(effectKind_);
}

void PixelateItem::fromJson(const QJsonObject& object)
{
    effectKind_ = effectKind(kindFromName(object.value(QStringLiteral("kind")).toString()));
    readStroke(object);
    invalidateCache();
}

void PixelateItem::setStyle(const Style& style)
{
    PathItem::setStyle(style);
    invalidateCache();
}

void PixelateItem::invalidateCache()
{
    tiles_.clear();
    backgroundKey_ = 0;
    update();
}

QImage PixelateItem::sceneBackground() const
{
    if (const auto* s = qobject_cast<const AnnotationScene*>(scene()))
        return s->background();
    return QImage();
}

qsizetype PixelateItem::effectBytes() const
{
    qsizetype bytes = 0;
    for (const QImage& tile : tiles_)
        bytes += tile.sizeInBytes();
    return bytes;
}

int PixelateItem::mosaicCell(double ratio) const
{
    return mosaicBlockSize(clampedMosaicBlock(style_), penWidth(), ratio);
}

namespace {

int blurRadiusAt(const Style& style, double ratio)
{
    return std::max(1, int(std::lround(clampedBlurRadius(style) * ratio)));
}

} // namespace

int PixelateItem::tileSize() const
{
    if (effectKind_ == ToolKind::Mosaic) {
        // Whole cells per tile, so no cell is averaged twice.
        const int s = mosaicCell(effectRatio_);
        return alignUp(kTileBase, s);
    }
    return alignUp(std::max(kTileBase, 2 * blurMargin(blurRadiusAt(style_, effectRatio_))), kTileBase);
}

QList<QPoint> PixelateItem::tilesUnderStroke(const QRect& pictureRect, int tile) const
{
    // Each piece of the smoothed path lies inside the box of three
    // consecutive points; grown by half the pen and the antialiasing
    // margin, the boxes cover every pixel the clip can show.
    const QList<QPointF>& pts = points();
    const double grow = std::max(penWidth(), 2.0) * 0.5 + 2;
    const QRectF picture(pictureRect);
    QSet<QPoint> seen;
    QList<QPoint> corners;
    for (qsizetype i = 0; i < pts.size(); ++i) {
        // (QRectF::united ignores empty rectangles, so not with that.)
        const QPointF& a = pts[std::max<qsizetype>(i - 1, 0)];
        const QPointF& b = pts[i];
        const QPointF& c = pts[std::min(i + 1, pts.size() - 1)];
        const QPointF lo(std::min({a.x(), b.x(), c.x()}), std::min({a.y(), b.y(), c.y()}));
        const QPointF hi(std::max({a.x(), b.x(), c.x()}), std::max({a.y(), b.y(), c.y()}));
        const QRectF box = QRectF(lo, hi).adjusted(-grow, -grow, grow, grow).translated(pos());
        // Clip in floating point before converting, so far-away stored
        // coordinates never reach int arithmetic.
        const QRectF device =
            QRectF(box.x() * effectRatio_, box.y() * effectRatio_, box.width() * effectRatio_,
                   box.height() * effectRatio_)
                .intersected(picture);
        if (device.isEmpty())
            continue;
        const QRect pixels = device.toAlignedRect() & pictureRect;
        for (int y = alignDown(pixels.top(), tile); y <= pixels.bottom(); y += tile) {
            for (int x = alignDown(pixels.left(), tile); x <= pixels.right(); x += tile) {
                const QPoint corner(x, y);
                if (!seen.contains(corner)) {
                    seen.insert(corner);
                    corners.append(corner);
                }
            }
        }
    }
    return corners;
}

void PixelateItem::updateEffect(const QImage& background)
{
    const double ratio = background.devicePixelRatio() > 0 ? background.devicePixelRatio() : 1.0;
    if (background.cacheKey() != backgroundKey_ || !qFuzzyCompare(ratio, effectRatio_)) {
        tiles_.clear();
        effectRatio_ = ratio;
        backgroundKey_ = background.cacheKey();
    }
    if (background.isNull())
        return;
    const int tile = tileSize();
    const QRect picture = background.rect();
    for (const QPoint& corner : tilesUnderStroke(picture, tile)) {
        if (tiles_.contains(corner))
            continue;
        const QRect tileRect = QRect(corner, QSize(tile, tile)) & picture;
        QImage image(tileRect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        renderEffectRect(image, tileRect, tileRect, background);
        tiles_.insert(corner, image);
    }
}

namespace {

// Each channel of each s x s cell (cut at the image's edge) becomes the
// integer average of that channel over the cell.
void averageCells(QImage& img, int s)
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

} // namespace

void PixelateItem::renderEffectRect(QImage& target, const QRect& targetRect, const QRect& part,
                                    const QImage& background) const
{
    const QRect b = part & background.rect();
    if (b.isEmpty())
        return;
    // Pixels are averaged with their alpha applied: the colour of a
    // transparent pixel (often black) must not darken its neighbours.
    QImage img;
    if (effectKind_ == ToolKind::Mosaic) {
        // Cells lie on a grid anchored at the picture's (0, 0), so pieces
        // computed at different times agree with their neighbours.
        const int s = mosaicCell(effectRatio_);
        const QRect src = QRect(QPoint(alignDown(b.left(), s), alignDown(b.top(), s)),
                                QPoint(alignUp(b.right() + 1, s) - 1, alignUp(b.bottom() + 1, s) - 1))
            & background.rect();
        img = background.copy(src).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        averageCells(img, s);
        img = img.copy(b.translated(-src.topLeft()));
    } else {
        const int e = blurRadiusAt(style_, effectRatio_);
        const int margin = blurMargin(e);
        const QRect src = b.adjusted(-margin, -margin, margin, margin) & background.rect();
        // boxBlur filters the four channels as they are; given premultiplied
        // pixels, its result is premultiplied too.
        QImage piece = background.copy(src).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        piece.reinterpretAsFormat(QImage::Format_ARGB32);
        img = boxBlur(piece, e, 3);
        img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        img = img.copy(QRect(b.topLeft() - src.topLeft(), b.size()));
    }
    img.setDevicePixelRatio(1);
    QPainter p(&target);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(b.topLeft() - targetRect.topLeft(), img);
}

void PixelateItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (points().isEmpty())
        return;
    const QImage background = sceneBackground();
    if (background.isNull())
        return;
    updateEffect(background);
    if (tiles_.isEmpty())
        return;

    QPainterPathStroker stroker;
    stroker.setWidth(std::max(penWidth(), 2.0));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);

    painter->save();
    painter->setClipPath(stroker.createStroke(path()), Qt::IntersectClip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Each effect pixel lands on the picture pixel it was made from.
    const QPointF offset = -pos();
    for (auto it = tiles_.cbegin(); it != tiles_.cend(); ++it) {
        const QRect r(it.key(), it.value().size());
        const QRectF to(r.x() / effectRatio_, r.y() / effectRatio_, r.width() / effectRatio_,
                        r.height() / effectRatio_);
        painter->drawImage(to.translated(offset), it.value());
    }
    painter->restore();
    paintFrameIfSelected(painter);
}

} // namespace kv
