#include "annotation/DocumentLimits.h"

#include "annotation/AnnotationDocument.h"
#include "annotation/StrokeItems.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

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

qsizetype itemWork(const AnnotationItem* item)
{
    const auto* stroke = dynamic_cast<const PathItem*>(item);
    if (!stroke)
        return 1;
    qsizetype work = 1 + stroke->points().size();
    if (stroke->kind() == ToolKind::Eraser && stroke->style().squareBrush)
        work += squareStampCount(stroke->path(), stroke->penWidth());
    if (dynamic_cast<const PixelateItem*>(item)) {
        // The area a brush of this width sweeps along the path, grown by a
        // tile on each side, bounded by the stroke's own box.
        const double w = stroke->penWidth() + 2 * 128;
        const QRectF box = stroke->path().boundingRect().adjusted(-w / 2, -w / 2, w / 2, w / 2);
        const double swept = std::min((stroke->path().length() + w) * w, box.width() * box.height());
        work += qsizetype(std::min(swept / 256, double(kMaxDocumentWork)));
    }
    return work;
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
