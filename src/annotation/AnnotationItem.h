#pragma once

#include "annotation/AnnotationStyle.h"
#include "annotation/AnnotationTypes.h"
#include "annotation/ItemPaintCache.h"

#include <QGraphicsItem>
#include <QJsonObject>
#include <QPainterPath>

namespace kv {

// Base of every annotation on an annotation scene. One item type tells
// annotations from the picture item and from a text annotation's child.
class AnnotationItem : public QGraphicsItem {
public:
    static constexpr int Type = QGraphicsItem::UserType + 1;

    explicit AnnotationItem(QGraphicsItem* parent = nullptr);
    ~AnnotationItem() override;

    int type() const override { return Type; }

    // QGraphicsItem's update, which the scene's kept layer hears of too.
    void update(const QRectF& rect = QRectF());

    virtual ToolKind kind() const = 0;
    virtual QJsonObject toJson() const = 0;
    virtual void fromJson(const QJsonObject& object) = 0;
    virtual void setStyle(const Style& style) = 0;

    const Style& style() const { return style_; }

    // The pixels kept for repaints, for the kinds that can paint in one
    // source-over step; null for the others.
    virtual ItemPaintCache* paintCache() { return nullptr; }
    // True when a paint at scale (device pixels per logical pixel) is that
    // one step, which kept pixels reproduce exactly.
    virtual bool paintsInOneStep(double scale) const
    {
        Q_UNUSED(scale);
        return false;
    }

protected:
    // QGraphicsItem's, which the scene's kept layer hears of too.
    void prepareGeometryChange();
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

    // shape() runs on every hover move of the view; an item keeps its shape
    // until its geometry or style changes and it calls invalidateShape.
    template <typename Make>
    const QPainterPath& cachedShape(Make make) const
    {
        if (!shapeValid_) {
            shape_ = make();
            shapeValid_ = true;
        }
        return shape_;
    }
    void invalidateShape() { shapeValid_ = false; }

    // The body of every setStyle: announce the geometry change, copy,
    // forget the shape, repaint.
    void applyStyle(const Style& style);
    // "kind", "pos" and "style": the keys every item object has.
    QJsonObject baseJson(ToolKind kind) const;
    // "pos" (fallback (0, 0)) and "style" (fallback the current style).
    void readPosAndStyle(const QJsonObject& object);
    void paintFrameIfSelected(QPainter* painter) const;

    Style style_;

private:
    class AnnotationScene* annotationScene() const;

    mutable QPainterPath shape_;
    mutable bool shapeValid_ = false;
};

// The hit-test outline of path: a round stroke at least 8 wide (thin
// shapes are pickable within 4 px), plus the interior when withInterior.
QPainterPath strokeShape(const QPainterPath& path, double width, bool withInterior);

// The dashed accent frame of a selected annotation.
void paintSelectionFrame(QPainter* painter, const QRectF& rect);

} // namespace kv
