#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>

namespace kv {

class AnnotationItem;

// Stored annotations come from files (pinned images restore theirs at
// start), so what one loaded document may cost is bounded: a damaged or
// crafted file must never freeze the program that opens it.

// The points a stored stroke keeps; a user's own longest strokes stay far
// below, so only a damaged or crafted stroke is thinned.
constexpr qsizetype kMaxStoredStrokePoints = 20000;
// The annotations one document may hold.
constexpr qsizetype kMaxDocumentItems = 10000;
// The painting work of one whole document, in units of about a microsecond
// of painting (see itemWork): a document at the bound paints in about a
// second, and holds several thousand strokes as a user draws them.
constexpr qsizetype kMaxDocumentWork = qsizetype(1) << 20;

// Where stored geometry is kept: the picture's scene rect grown on every
// side by its larger side (at least 4096), as far as a drag that left the
// picture could reach.
QRectF storedBounds(const QRectF& sceneRect);

// object with its "pos" and every point of its geometry ("points", "rect",
// "p1", "p2") moved into bounds (scene coordinates; the item's points are
// relative to its "pos"), and a stroke's points thinned to at most
// maxPoints.
QJsonObject boundStoredItem(const QJsonObject& object, const QRectF& bounds,
                            qsizetype maxPoints = kMaxStoredStrokePoints);

// At most cap of points, evenly spaced along the list, the first and the
// last kept (cap below 2 counts as 2).
QList<QPointF> thinPoints(const QList<QPointF>& points, qsizetype cap);

// What painting item costs: a share for the item, for each stroke point and
// square eraser stamp, for the pieces of a stroke piled on the same rows of
// pixels (what makes a crafted zigzag slow), and one per 256 pixels of
// effect a mosaic or blur stroke can cover.
qsizetype itemWork(const AnnotationItem* item);

// The running total of a document being loaded.
class DocumentBudget {
public:
    // Counts item in and returns true while the document stays within its
    // limits; false (nothing counted) for an item beyond them.
    bool take(const AnnotationItem* item);

private:
    qsizetype items_ = 0;
    qsizetype work_ = 0;
};

} // namespace kv
