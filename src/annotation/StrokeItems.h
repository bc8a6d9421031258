#pragma once

#include "annotation/AnnotationItem.h"
#include "annotation/PixelEffects.h"
#include "annotation/StrokeGeometry.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>

namespace kv {

// A freehand stroke drawn as a pen line, a translucent marker or an eraser
// that clears the annotation pixels below it.
class PathItem : public AnnotationItem {
public:
    // Marker and Eraser are kept; anything else makes a Pen.
    explicit PathItem(ToolKind kind);

    ToolKind kind() const override { return kind_; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& object) override;
    void setStyle(const Style& style) override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Appends p unless it is closer than 1 to the last point; repaints
    // only the area of the pieces it changed.
    void addPoint(const QPointF& p);
    // Fits the bounds to the path once the points stop arriving (while
    // they arrive, the bounds grow ahead of the stroke).
    void finishStroke();
    void setPoints(const QList<QPointF>& points);
    const QList<QPointF>& points() const { return geometry_.points(); }
    const QPainterPath& path() const { return geometry_.path(); }

    // The drawn line width: 3 times the width for markers and erasers.
    double penWidth() const;
    // How far the drawn stroke reaches beyond its path: half the pen (a
    // square brush's diagonal) and the antialiasing.
    double paintMargin() const;
    void updateFlags();
    ItemPaintCache* paintCache() override { return &paintCache_; }
    // Not an eraser (it clears), not selected (the frame), not a pen of a
    // device pixel or less.
    bool paintsInOneStep(double scale) const override;

protected:
    // Reads "pos", "style" and "points" into this item, after announcing
    // the geometry change (the width moves the bounds).
    void readStroke(const QJsonObject& object);
    QJsonObject strokeJson(ToolKind kind) const;

    // The area paint must cover: the exposed rectangle when the view
    // gives one, else the whole item.
    QRectF exposedArea(const QStyleOptionGraphicsItem* option) const;
    // The pieces of the path (the square stamps) that can reach exposed.
    QPainterPath pathNear(const QRectF& exposed) const;
    QPainterPath squareAreaNear(const QRectF& exposed) const;
    // Called when setPoints replaced the points (not when one was added).
    virtual void pointsReplaced() {}

private:
    ToolKind kind_;
    StrokeGeometry geometry_;
    // The path's box, or while points arrive a box grown ahead of it.
    QRectF reserved_;
    ItemPaintCache paintCache_;
};

// A mosaic or blur stroke: shows the effect of the scene's picture under
// the stroke. The effect is computed in the picture's device pixels, only
// for tiles the stroke touches, and kept until the style or picture changes.
class PixelateItem : public PathItem {
public:
    // Blur is kept; anything else makes a Mosaic.
    explicit PixelateItem(ToolKind kind);

    ToolKind kind() const override { return effectKind_; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& object) override;
    void setStyle(const Style& style) override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Drops the computed effect; the next paint recomputes it.
    void invalidateCache();
    // The picture of the item's annotation scene, or a null image.
    QImage sceneBackground() const;
    // Computes the effect for the tiles under the stroke not yet cached.
    void updateEffect(const QImage& background);
    // Computes the effect of part (device pixels of background) into
    // target, which covers targetRect.
    void renderEffectRect(QImage& target, const QRect& targetRect, const QRect& part,
                          const QImage& background) const;

    // Bytes of computed effect pixels the item keeps.
    qsizetype effectBytes() const;
    // Effect tiles computed so far, kept or since dropped.
    qsizetype tilesComputed() const { return tilesComputed_; }

private:
    int tileSize() const;
    int mosaicCell(double ratio) const;
    // Top-left corners of the tiles the stroke's outline may touch near
    // the points from index from on.
    QList<QPoint> tilesUnderStroke(const QRect& pictureRect, int tile, qsizetype from) const;
    void pointsReplaced() override;
    // A moved, scaled or turned stroke lies over other picture pixels.
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

    ToolKind effectKind_;
    QHash<QPoint, QImage> tiles_; // keyed by the tile's top-left device pixel
    qsizetype scanned_ = 0;       // points whose tiles are in tiles_
    double effectRatio_ = 1.0;
    qint64 backgroundKey_ = 0;
    qsizetype tilesComputed_ = 0;
};


} // namespace kv
