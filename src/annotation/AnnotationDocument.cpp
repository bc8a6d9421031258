/*
 * Turns points, rectangles and whole annotation items into flat JSON arrays or objects and back.
 * Reading is tolerant: a value of the wrong type or length gives the fallback or an empty list. A
 * stored item goes from its kind name through createItem, which picks the class, to that class's
 * own fromJson, which fills it.
 */
#include "annotation/AnnotationDocument.h"

#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"
#include "annotation/TextItem.h"

namespace kv {

QJsonArray pointToJson(const QPointF& point)
{
    return QJsonArray{point.x(), point.y()};
}

QJsonArray pointsToJson(const QList<QPointF>& points)
{
    QJsonArray a;
    for (const QPointF& p : points) {
        a.append(p.x());
        a.append(p.y());
    }
    return a;
}

QJsonArray rectToJson(const QRectF& rect)
{
    // Width and height are stored, not the far corner: (10, 20) to (40, 60) gives [10, 20, 30,
    // 40].
    return QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()};
}

QPointF pointFromJson(const QJsonValue& value, const QPointF& fallback)
{
    const QJsonArray a = value.toArray();
    if (a.size() < 2)
        return fallback;
    return QPointF(a.at(0).toDouble(0), a.at(1).toDouble(0));
}

QList<QPointF> pointsFromJson(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    QList<QPointF> points;
    points.reserve(a.size() / 2);
    // Testing i + 1 keeps the pair inside the array: with five numbers i takes 0 and 2, then stops
    // at 4 because 5 < 5 fails.
    for (qsizetype i = 0; i + 1 < a.size(); i += 2)
        points.append(QPointF(a.at(i).toDouble(0), a.at(i + 1).toDouble(0)));
    return points;
}

QRectF rectFromJson(const QJsonValue& value, const QRectF& fallback)
{
    const QJsonArray a = value.toArray();
    if (a.size() < 4)
        return fallback;
    return QRectF(a.at(0).toDouble(0), a.at(1).toDouble(0), a.at(2).toDouble(0), a.at(3).toDouble(0));
}

AnnotationItem* createItem(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Rect:
    case ToolKind::Ellipse:
        return new RectItem(kind);
    case ToolKind::Line:
    case ToolKind::Arrow:
    case ToolKind::DoubleArrow:
        return new LineItem(kind);
    case ToolKind::Pen:
    case ToolKind::Marker:
    case ToolKind::Eraser:
        return new PathItem(kind);
    case ToolKind::Mosaic:
    case ToolKind::Blur:
        return new PixelateItem(kind);
    case ToolKind::Text:
        return new TextItem;
    case ToolKind::Number:
        return new NumberItem(1);
    default:
        return nullptr;
    }
}

AnnotationItem* itemFromJson(const QJsonObject& object)
{
    AnnotationItem* item = createItem(kindFromName(object.value(QStringLiteral("kind")).toString()));
    if (item)
        item->fromJson(object);
    return item;
}

} // namespace kv
