/*
 * Keeps the annotation scene informed of the areas its items change. Repaints, geometry changes,
 * moves and scene changes are reported to it before Qt's own handling goes on, so its kept layer
 * drops the pixels concerned. For moves and geometry changes the old area is reported while the
 * item can still give it. The style and position handling shared by the item kinds, the hit-test
 * outline and the selection frame build on this.
 */
#include "annotation/AnnotationItem.h"

#include "annotation/AnnotationDocument.h"
#include "annotation/AnnotationScene.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>

namespace kv {

AnnotationItem::AnnotationItem(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
    // Moves reach itemChange, so the scene's kept layer hears of them.
    setFlag(ItemSendsGeometryChanges);
}

AnnotationItem::~AnnotationItem()
{
    // Items leave through removeItem; one deleted in its scene can no longer
    // tell its area.
    if (AnnotationScene* s = annotationScene())
        s->annotationDeleted(this);
}

// Null without a scene or in a plain QGraphicsScene, which is why callers test it.
AnnotationScene* AnnotationItem::annotationScene() const
{
    return qobject_cast<AnnotationScene*>(scene());
}

// QGraphicsItem's update is not virtual: a call through a QGraphicsItem pointer skips this report
// to the scene.
void AnnotationItem::update(const QRectF& rect)
{
    if (AnnotationScene* s = annotationScene())
        s->annotationChanged(sceneTransform().mapRect(rect.isNull() ? boundingRect() : rect));
    QGraphicsItem::update(rect);
}

void AnnotationItem::prepareGeometryChange()
{
    if (AnnotationScene* s = annotationScene())
        s->annotationGeometryChanging(this);
    QGraphicsItem::prepareGeometryChange();
}

QVariant AnnotationItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    AnnotationScene* s = annotationScene();
    switch (change) {
    case ItemPositionChange:
    case ItemTransformChange:
    case ItemRotationChange:
    case ItemScaleChange:
    case ItemTransformOriginPointChange:
        // Before: the old area; the new one is taken at the next paint.
        if (s)
            s->annotationGeometryChanging(this);
        break;
    case ItemSceneChange:
        // scene() is still the scene being left here, and null for an item coming from none; under
        // ItemSceneHasChanged it is the new one.
        if (s)
            s->annotationLeaving(this);
        break;
    case ItemSceneHasChanged:
    case ItemZValueHasChanged:
    case ItemVisibleHasChanged:
    case ItemSelectedHasChanged:
    case ItemOpacityHasChanged:
    case ItemEnabledHasChanged:
        if (s)
            s->annotationChanged(sceneBoundingRect());
        break;
    default:
        break;
    }
    return QGraphicsItem::itemChange(change, value);
}

void AnnotationItem::applyStyle(const Style& style)
{
    // Must precede the new style: a wider line can enlarge the bounds, and the scene needs the old
    // ones.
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
    // Width 2 becomes 8, reaching 4 to each side; width 20 stays.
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
    // Half a unit inwards keeps the line, centred on its path, within rect at scale 1: 0 to 10 is
    // drawn from 0.5 to 9.5.
    painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

} // namespace kv
