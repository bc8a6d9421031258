#include "annotation/AnnotationItem.h"

#include "annotation/AnnotationDocument.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>

namespace kv {

AnnotationItem::AnnotationItem(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
}

void AnnotationItem::applyStyle(const Style& style)
{
    prepareGeometryChange();
    style_ = style;
    invalidateShape();
    update();
}

QJsonObject AnnotationItem::baseJson(ToolKind kind) const
{
    return QJsonObject{
        {QStringLiteral("kind"), kindName(kind)},
        {QStringLiteral("pos"), pointToJson(pos())},
        {QStringLiteral("style"), styleToJson(style_)},
    };
}

void AnnotationItem::readPosAndStyle(const QJsonObject& object)
{
    setPos(pointFromJson(object.value(QStringLiteral("pos")), QPointF(0, 0)));
    style_ = styleFromJson(object.value(QStringLiteral("style")), style_);
}

void AnnotationItem::paintFrameIfSelected(QPainter* painter) const
{
    if (isSelected())
        paintSelectionFrame(painter, boundingRect());
}

QPainterPath strokeShape(const QPainterPath& path, double width, bool withInterior)
{
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(width, 8.0));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath shape = stroker.createStroke(path);
    if (withInterior)
        shape.addPath(path);
    return shape.simplified();
}

void paintSelectionFrame(QPainter* painter, const QRectF& rect)
{
    painter->save();
    painter->setBrush(Qt::NoBrush);
    QPen pen(kv::theme::accent(), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

} // namespace kv
