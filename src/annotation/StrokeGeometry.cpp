#include "annotation/StrokeGeometry.h"

#include <QLineF>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// A piece of path longer than this (logical pixels) is added in parts of
// at most this length: a repaint or a tile of it then takes only the parts
// near it, where a long piece would be drawn whole every time.
constexpr double kLongPiece = 64;

// The parts a piece from a through control c to b is cut into.
int pieceParts(const QPointF& a, const QPointF& c, const QPointF& b)
{
    const double length = QLineF(a, c).length() + QLineF(c, b).length();
    // (A NaN or infinite length fails the comparison: one part.)
    return length > kLongPiece && length < 1e6 ? int(std::ceil(length / kLongPiece)) : 1;
}

// The quadratic from a through c to b, restricted to [t0, t1]: its start,
// control and end.
struct Part {
    QPointF from, control, to;
};
Part piecePart(const QPointF& a, const QPointF& c, const QPointF& b, double t0, double t1)
{
    auto at = [&](double t) { return (1 - t) * (1 - t) * a + 2 * t * (1 - t) * c + t * t * b; };
    const QPointF slope = 2 * (1 - t0) * (c - a) + 2 * t0 * (b - c);
    return {at(t0), at(t0) + (t1 - t0) / 2 * slope, at(t1)};
}

// Calls f with each part of the piece from a through control c to b (a
// straight line to b when line), in order, the last ending on b exactly.
template <typename F>
void forEachPart(const QPointF& a, const QPointF& c, const QPointF& b, bool line, F f)
{
    const int parts = pieceParts(a, line ? a : c, b);
    if (parts == 1) {
        f(Part{a, c, b});
        return;
    }
    for (int i = 0; i < parts; ++i) {
        const double t0 = double(i) / parts;
        const double t1 = double(i + 1) / parts;
        Part part = line ? Part{a + (b - a) * t0, c, a + (b - a) * t1} : piecePart(a, c, b, t0, t1);
        if (i + 1 == parts)
            part.to = b;
        f(part);
    }
}

void addPart(QPainterPath& path, const Part& part, bool line)
{
    if (line)
        path.lineTo(part.to);
    else
        path.quadTo(part.control, part.to);
}

// Adds the piece from the path's current position through c to b.
void addPieceTo(QPainterPath& path, const QPointF& c, const QPointF& b, bool line)
{
    forEachPart(path.currentPosition(), c, b, line, [&](const Part& part) { addPart(path, part, line); });
}

} // namespace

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
        addPieceTo(path, points[i], (points[i] + points[i + 1]) / 2, false);
    addPieceTo(path, points.last(), points.last(), true);
    return path;
}

namespace {

// Square stamps a long stroke may use. A real stroke stays far below (a
// 4K diagonal at the smallest brush needs about 6,000); a corrupt stored
// path of absurd length spreads this many instead of allocating without end.
constexpr double kMaxSquareStamps = 65536;

// The distance between two square stamps along a path of length.
double squareStampStep(double length, double size)
{
    return std::max({size * 0.25, 0.5, length / kMaxSquareStamps});
}

// The step while a path is short enough that its length does not matter.
double baseStampStep(double size)
{
    return std::max(size * 0.25, 0.5);
}

// The stamp centres along path, one walk along the flattened path
// (pointAtPercent would walk the whole path again for every stamp).
QList<QPointF> stampCentres(const QPainterPath& path, double size)
{
    const double length = path.length();
    if (!(length > 0) || !std::isfinite(length))
        return {path.pointAtPercent(0)};
    QList<QPointF> centres;
    SquareStampWalk walk;
    walk.step = squareStampStep(length, size);
    for (const QPolygonF& polygon : path.toSubpathPolygons())
        walk.walk(polygon, centres);
    centres.append(path.currentPosition());
    return centres;
}

} // namespace

QPainterPath squaresPathOf(const QList<QPointF>& centres, double size)
{
    // The stamps are left as overlapping squares: a winding fill paints
    // their union, while merging them (QPainterPath::simplified) takes time
    // quadratic in their number, seconds for one long stroke.
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    const double half = size / 2;
    for (const QPointF& p : centres)
        area.addRect(p.x() - half, p.y() - half, size, size);
    return area;
}

qsizetype squareStampCount(const QPainterPath& path, double size)
{
    const double length = path.length();
    if (!(length > 0) || !std::isfinite(length))
        return 1;
    return qsizetype(length / squareStampStep(length, size)) + 2;
}

QPainterPath squareBrushPath(const QPainterPath& path, double size)
{
    return squaresPathOf(stampCentres(path, size), size);
}

// ---------------------------------------------------------- StrokeGeometry

void StrokeGeometry::setPoints(const QList<QPointF>& points)
{
    points_ = points;
    bounds_ = QRectF();
    if (!points_.isEmpty()) {
        double x0 = points_[0].x(), x1 = x0, y0 = points_[0].y(), y1 = y0;
        for (const QPointF& p : points_) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        bounds_ = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
    pathValid_ = false;
    stampsValid_ = false;
    stablePieces_ = 0;
}

QRectF StrokeGeometry::append(const QPointF& p)
{
    points_.append(p);
    bounds_ = points_.size() == 1 ? QRectF(p, p)
                                  : QRectF(QPointF(std::min(bounds_.left(), p.x()), std::min(bounds_.top(), p.y())),
                                           QPointF(std::max(bounds_.right(), p.x()), std::max(bounds_.bottom(), p.y())));
    pathValid_ = false;
    stampsValid_ = false;
    // The first point is a dot of its own: there is no piece yet.
    const qsizetype n = pieceCount();
    if (n == 0)
        return QRectF(p, p);
    // The old last piece (a line) became a quadratic segment; a line to p
    // follows it.
    QRectF changed = pieceBox(n);
    if (n >= 2)
        changed |= pieceBox(n - 1);
    return changed;
}

qsizetype StrokeGeometry::pieceCount() const
{
    return std::max<qsizetype>(points_.size() - 1, 0);
}

QPointF StrokeGeometry::pieceStart(qsizetype k) const
{
    return k == 1 ? points_[0] : (points_[k - 1] + points_[k]) / 2;
}

QRectF StrokeGeometry::pieceBox(qsizetype k) const
{
    const QPointF a = pieceStart(k);
    const QPointF& b = points_[k];
    const bool line = k == pieceCount();
    const QPointF c = line ? b : (points_[k] + points_[k + 1]) / 2;
    return QRectF(QPointF(std::min({a.x(), b.x(), c.x()}), std::min({a.y(), b.y(), c.y()})),
                  QPointF(std::max({a.x(), b.x(), c.x()}), std::max({a.y(), b.y(), c.y()})));
}

void StrokeGeometry::addPiece(QPainterPath& path, qsizetype k) const
{
    const bool line = k == pieceCount();
    addPieceTo(path, points_[k], line ? points_[k] : (points_[k] + points_[k + 1]) / 2, line);
}

const QPainterPath& StrokeGeometry::path() const
{
    if (!pathValid_) {
        path_ = smoothPath(points_);
        pathValid_ = true;
    }
    return path_;
}

QPainterPath StrokeGeometry::pathNear(const QRectF& rect, double margin) const
{
    const qsizetype n = pieceCount();
    if (n == 0 || rect.contains(bounds_.adjusted(-margin, -margin, margin, margin)))
        return path();
    QPainterPath near;
    bool every = true;
    bool inRun = false;
    // (QRectF::intersects is false for an empty box: grown first.)
    auto meets = [&](const QRectF& box) { return box.adjusted(-margin, -margin, margin, margin).intersects(rect); };
    for (qsizetype k = 1; k <= n; ++k) {
        if (!meets(pieceBox(k))) {
            every = false;
            inRun = false;
            continue;
        }
        const bool line = k == n;
        const QPointF& c = points_[k];
        forEachPart(pieceStart(k), c, line ? c : (c + points_[k + 1]) / 2, line, [&](const Part& part) {
            const QPointF lo(std::min({part.from.x(), part.control.x(), part.to.x()}),
                             std::min({part.from.y(), part.control.y(), part.to.y()}));
            const QPointF hi(std::max({part.from.x(), part.control.x(), part.to.x()}),
                             std::max({part.from.y(), part.control.y(), part.to.y()}));
            if (!meets(QRectF(lo, hi))) {
                every = false;
                inRun = false;
                return;
            }
            if (!inRun)
                near.moveTo(part.from);
            inRun = true;
            addPart(near, part, line);
        });
    }
    return every ? path() : near;
}

void SquareStampWalk::walk(const QPolygonF& polygon, QList<QPointF>& stamps)
{
    for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
        const QLineF segment(polygon[i], polygon[i + 1]);
        const double segmentLength = segment.length();
        for (; next <= walked + segmentLength; next += step)
            stamps.append(segmentLength > 0 ? segment.pointAt((next - walked) / segmentLength) : segment.p1());
        walked += segmentLength;
    }
}

const QList<QPointF>& StrokeGeometry::squareStamps(double size) const
{
    if (stampsValid_ && size == stampSize_)
        return stamps_;
    const qsizetype n = pieceCount();
    // Only the stable pieces' stamps are kept; the rest is walked anew,
    // piece by piece as the whole path's flattening walks them. Walking
    // piece by piece stops paying once the length could change the step.
    const bool extend = size == stampSize_ && stablePieces_ > 0 && n >= 2 && stablePieces_ <= n - 1;
    if (extend) {
        stamps_.resize(stableStamps_);
        auto flatten = [this](qsizetype k) {
            QPainterPath piece(pieceStart(k));
            addPiece(piece, k);
            return piece.toSubpathPolygons().value(0);
        };
        for (qsizetype k = stablePieces_ + 1; k <= n - 1; ++k)
            stableWalk_.walk(flatten(k), stamps_);
        stablePieces_ = n - 1;
        stableStamps_ = stamps_.size();
        SquareStampWalk last = stableWalk_;
        last.walk(flatten(n), stamps_);
        stamps_.append(points_.last());
        // The step stays the base step while the path is well short of the
        // length where the stamp cap would stretch it.
        if (last.walked < 0.9 * kMaxSquareStamps * baseStampStep(size)) {
            stampsValid_ = true;
            return stamps_;
        }
    }
    stamps_ = stampCentres(path(), size);
    stampSize_ = size;
    stampsValid_ = true;
    stablePieces_ = 0;
    // Remember where the stable pieces end, so the next point extends them.
    const double length = path().length();
    if (n >= 2 && length > 0 && length < 0.9 * kMaxSquareStamps * baseStampStep(size)) {
        SquareStampWalk walk;
        walk.step = baseStampStep(size);
        QList<QPointF> scratch;
        for (qsizetype k = 1; k <= n - 1; ++k) {
            QPainterPath piece(pieceStart(k));
            addPiece(piece, k);
            walk.walk(piece.toSubpathPolygons().value(0), scratch);
        }
        stableWalk_ = walk;
        stableStamps_ = scratch.size();
        stablePieces_ = n - 1;
    }
    return stamps_;
}

} // namespace kv
