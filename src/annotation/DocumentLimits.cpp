#include "annotation/DocumentLimits.h"

#include "annotation/AnnotationDocument.h"
#include "annotation/StrokeItems.h"

#include <QJsonArray>
#include <QLineF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

QRectF storedBounds(const QRectF& sceneRect)
{
    const QRectF r = sceneRect.normalized();
    const double margin = std::max({r.width(), r.height(), 4096.0});
    return r.adjusted(-margin, -margin, margin, margin);
}

namespace {

// v moved into [lo, hi]; NaN (which no comparison catches) goes to lo.
double clampCoordinate(double v, double lo, double hi)
{
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

QPointF clampPoint(const QPointF& p, const QRectF& area)
{
    return QPointF(clampCoordinate(p.x(), area.left(), area.right()),
                   clampCoordinate(p.y(), area.top(), area.bottom()));
}

} // namespace

QList<QPointF> thinPoints(const QList<QPointF>& points, qsizetype cap)
{
    const qsizetype n = points.size();
    cap = std::max<qsizetype>(cap, 2);
    if (n <= cap)
        return points;
    QList<QPointF> kept;
    kept.reserve(cap);
    for (qsizetype i = 0; i < cap; ++i)
        kept.append(points[i * (n - 1) / (cap - 1)]);
    return kept;
}

QJsonObject boundStoredItem(const QJsonObject& object, const QRectF& bounds, qsizetype maxPoints)
{
    QJsonObject o = object;
    const QString posKey = QStringLiteral("pos");
    const QPointF pos = clampPoint(pointFromJson(o.value(posKey), QPointF(0, 0)), bounds);
    if (o.contains(posKey))
        o.insert(posKey, pointToJson(pos));
    // The item's own coordinates, relative to its position.
    const QRectF local = bounds.translated(-pos);

    const QString pointsKey = QStringLiteral("points");
    if (o.contains(pointsKey)) {
        QList<QPointF> points = thinPoints(pointsFromJson(o.value(pointsKey)), maxPoints);
        for (QPointF& p : points)
            p = clampPoint(p, local);
        o.insert(pointsKey, pointsToJson(points));
    }
    for (const QString& key : {QStringLiteral("p1"), QStringLiteral("p2")}) {
        if (o.contains(key))
            o.insert(key, pointToJson(clampPoint(pointFromJson(o.value(key), QPointF(0, 0)), local)));
    }
    const QString rectKey = QStringLiteral("rect");
    if (o.contains(rectKey)) {
        const QRectF r = rectFromJson(o.value(rectKey), QRectF());
        // Each corner on its own: an infinite width must not become NaN.
        const QPointF a = clampPoint(r.topLeft(), local);
        const QPointF b = clampPoint(QPointF(r.x() + r.width(), r.y() + r.height()), local);
        o.insert(rectKey, rectToJson(QRectF(a, b)));
    }
    return o;
}

namespace {

// What one item costs before its geometry: a paint's setup and state.
constexpr qsizetype kItemWork = 25;
// A stroke point: its piece of path, stroked and filled.
constexpr qsizetype kPointWork = 3;
// Crossing units (crossingWork) in one work unit.
constexpr double kCrossingsPerWork = 40;
// Points times pixels of length (lengthWork) in one work unit.
constexpr double kLengthPointsPerWork = 4000;

// How far the stroke turns at point i, from 0 running straight on to 1
// turning back; 1 at either end (a round cap).
double turn(const QList<QPointF>& points, qsizetype i)
{
    if (i <= 0 || i + 1 >= points.size())
        return 1;
    const QPointF a = points[i] - points[i - 1];
    const QPointF b = points[i + 1] - points[i];
    const double la = std::hypot(a.x(), a.y());
    const double lb = std::hypot(b.x(), b.y());
    if (!(la > 0 && lb > 0))
        return 0;
    return (1 - QPointF::dotProduct(a, b) / (la * lb)) / 2;
}

// One long path costs more than its pieces drawn apart: the rasterizer
// works in a fixed amount of memory and, when a path's cells (about two
// per pixel of length) overflow it, goes through the whole path again for
// each band of rows it splits the work into. A stroke of 20,000 points
// snaking over a 4K picture takes about two seconds that way; sixty
// strokes of a few hundred points, a few milliseconds.
double lengthWork(const PathItem* stroke)
{
    const double length = stroke->path().length();
    return std::isfinite(length) ? length * double(stroke->points().size())
                                 : double(kMaxDocumentWork) * kLengthPointsPerWork;
}

// Qt's rasterizer keeps the cells of each pixel row in a list sorted by x,
// and every cell an outline adds walks past those already in its row: a
// path costs about the sum over its rows of the square of the pieces that
// cross each. Here a piece is the segment between two points; the square
// stamps of an eraser count as half a piece each (their straight edges
// cost less), spread over their segment's rows. Seconds of painting come
// from pieces piled on the same rows, which a count of points misses.
double crossingWork(const PathItem* stroke, bool stamps)
{
    const QList<QPointF>& points = stroke->points();
    if (points.size() < 2)
        return 0;
    const double pen = stroke->penWidth();
    const QRectF box = stroke->path().boundingRect().adjusted(0, -pen, 0, pen);
    const double top = std::floor(box.top());
    const qsizetype rows = qsizetype(std::ceil(box.bottom()) - top) + 1;
    if (!std::isfinite(top) || rows <= 0)
        return 0;
    if (rows > (qsizetype(1) << 20))
        return double(kMaxDocumentWork) * kCrossingsPerWork; // over the bound by itself
    double step = 0;
    if (stamps) {
        const double length = stroke->path().length();
        step = length / double(std::max<qsizetype>(squareStampCount(stroke->path(), pen) - 2, 1));
    }
    std::vector<double> change(size_t(rows) + 1, 0.0);
    const qsizetype n = points.size();
    for (qsizetype i = 1; i < n; ++i) {
        // A stamp spans the pen's rows; a piece of outline spans its own,
        // and the pen's only as far as the stroke turns there (a round join
        // or cap) rather than runs on.
        const double turns = std::max(turn(points, i - 1), turn(points, i));
        const double grow = stamps ? pen / 2 : pen / 2 * turns;
        const double y0 = std::min(points[i - 1].y(), points[i].y()) - grow - top;
        const double y1 = std::max(points[i - 1].y(), points[i].y()) + grow - top;
        const qsizetype from = std::clamp<qsizetype>(qsizetype(y0), 0, rows - 1);
        const qsizetype to = std::clamp<qsizetype>(qsizetype(std::ceil(y1)), from + 1, rows);
        // A piece running on within one row extends the edges already
        // there, which costs little: it counts by how far it climbs or turns.
        double pieces = std::min(1.0, std::abs(points[i].y() - points[i - 1].y()) + turns);
        if (stamps && step > 0) {
            const double count = QLineF(points[i - 1], points[i]).length() / step;
            pieces = 0.5 * count * std::min(pen / std::max(y1 - y0, 1.0), 1.0);
        }
        change[size_t(from)] += pieces;
        change[size_t(to)] -= pieces;
    }
    double crossing = 0;
    double sum = 0;
    for (qsizetype r = 0; r < rows; ++r) {
        crossing += change[size_t(r)];
        sum += crossing * crossing;
    }
    return sum;
}

} // namespace

qsizetype itemWork(const AnnotationItem* item)
{
    const auto* stroke = dynamic_cast<const PathItem*>(item);
    if (!stroke)
        return kItemWork;
    const bool square = stroke->kind() == ToolKind::Eraser && stroke->style().squareBrush;
    double work = double(kItemWork + kPointWork * stroke->points().size());
    if (square)
        work += double(squareStampCount(stroke->path(), stroke->penWidth()));
    work += crossingWork(stroke, square) / kCrossingsPerWork;
    work += lengthWork(stroke) / kLengthPointsPerWork;
    if (dynamic_cast<const PixelateItem*>(item)) {
        // The area a brush of this width sweeps along the path, grown by a
        // tile on each side, bounded by the stroke's own box.
        const double w = stroke->penWidth() + 2 * 128;
        const QRectF box = stroke->path().boundingRect().adjusted(-w / 2, -w / 2, w / 2, w / 2);
        const double swept = std::min((stroke->path().length() + w) * w, box.width() * box.height());
        work += swept / 256;
    }
    // (A NaN fails the comparison: over the bound.)
    return work <= double(kMaxDocumentWork) ? qsizetype(work) : kMaxDocumentWork + 1;
}

bool DocumentBudget::take(const AnnotationItem* item)
{
    const qsizetype work = itemWork(item);
    if (items_ + 1 > kMaxDocumentItems || work > kMaxDocumentWork - work_)
        return false;
    ++items_;
    work_ += work;
    return true;
}

} // namespace kv
