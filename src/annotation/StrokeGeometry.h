#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

namespace kv {

// The smoothed path through points: quadratic segments through the
// midpoints, the points as control points; one point gives a dot.
QPainterPath smoothPath(const QList<QPointF>& points);
// The area a square brush of size covers when moved along path.
QPainterPath squareBrushPath(const QPainterPath& path, double size);
// Squares of size centred on centres, filled as their union.
QPainterPath squaresPathOf(const QList<QPointF>& centres, double size);
// The number of squares squareBrushPath stamps along path.
qsizetype squareStampCount(const QPainterPath& path, double size);

// A walk along a flattened path that drops a square stamp every step.
struct SquareStampWalk {
    double step = 0;
    double next = 0;   // the length along the path of the next stamp
    double walked = 0; // the length walked so far
    // Walks the segments of polygon, appending the stamps on them.
    void walk(const QPolygonF& polygon, QList<QPointF>& stamps);
};

// A freehand stroke's points and the smoothed path through them, kept as
// the points arrive. The smoothing is local: a new point changes only the
// last two pieces of the path (the quadratic segment into the previous
// midpoint and the line to the new end), so a stroke is built in time
// linear in its points, and a repaint can draw only the pieces near the
// area it shows.
class StrokeGeometry {
public:
    void setPoints(const QList<QPointF>& points);
    // Appends p and returns the box of the pieces whose shape changed.
    QRectF append(const QPointF& p);

    const QList<QPointF>& points() const { return points_; }
    // The whole smoothed path, made on first use after a change.
    const QPainterPath& path() const;
    // The pieces of the path whose box grown by margin meets rect, as a
    // path of their own; exactly path() when every piece does. Drawn with
    // a pen of width up to 2 * (margin - 2), it gives the same pixels
    // inside rect as path().
    QPainterPath pathNear(const QRectF& rect, double margin) const;

    // The centres of the squares squareBrushPath(path(), size) stamps,
    // extended as points arrive.
    const QList<QPointF>& squareStamps(double size) const;

private:
    qsizetype pieceCount() const;
    QPointF pieceStart(qsizetype k) const;
    QRectF pieceBox(qsizetype k) const;
    void addPiece(QPainterPath& path, qsizetype k) const;

    QList<QPointF> points_;
    QRectF bounds_;
    mutable QPainterPath path_;
    mutable bool pathValid_ = false;

    // The stamps of the pieces that no longer change, and the walk's state
    // at their end, so a new point re-walks only the last pieces.
    mutable QList<QPointF> stamps_;
    mutable double stampSize_ = -1;
    mutable bool stampsValid_ = false;
    mutable SquareStampWalk stableWalk_;
    mutable qsizetype stableStamps_ = 0; // stamps of the stable pieces
    mutable qsizetype stablePieces_ = 0; // pieces walked into stableWalk_
};

} // namespace kv
