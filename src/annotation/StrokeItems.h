#pragma once

#include "annotation/AnnotationItem.h"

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

    // Appends p unless it is closer than 1 to the last point.
    void addPoint(const QPointF& p);
    void setPoints(const QList<QPointF>& points);
    const QList<QPointF>& points() const { return points_; }
    const QPainterPath& path() const { return path_; }

    // The drawn line width: 3 times the width for markers and erasers.
    double penWidth() const;
    virtual void rebuildPath();
    void updateFlags();

protected:
    // Reads "pos", "style" and "points" into this item, after announcing
    // the geometry change (the width moves the bounds).
    void readStroke(const QJsonObject& object);
    QJsonObject strokeJson(ToolKind kind) const;

private:
    const QPainterPath& squareBrushArea() const;

    ToolKind kind_;
    QList<QPointF> points_;
    QPainterPath path_;
    // The eraser's square-brush area, made on first paint after a change.
    mutable QPainterPath squareArea_;
    mutable bool squareAreaValid_ = false;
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

private:
    int tileSize() const;
    int mosaicCell(double ratio) const;
    // Top-left corners of the tiles the stroke's outline may touch.
    QList<QPoint> tilesUnderStroke(const QRect& pictureRect, int tile) const;

    ToolKind effectKind_;
    QHash<QPoint, QImage> tiles_; // keyed by the tile's top-left device pixel
    double effectRatio_ = 1.0;
    qint64 backgroundKey_ = 0;
};

// The smoothed path through points: quadratic segments through the
// midpoints, the points as control points; one point gives a dot.
QPainterPath smoothPath(const QList<QPointF>& points);
// The area a square brush of size covers when moved along path.
QPainterPath squareBrushPath(const QPainterPath& path, double size);
// The mosaic cell in device pixels: never smaller than a third of the
// brush, at least 2.
int mosaicBlockSize(int mosaicBlock, double penWidth, double ratio);
// Three passes of this box blur approximate a Gaussian; linear in the
// pixels, whatever the radius.
QImage boxBlur(const QImage& image, int radius, int passes);
// One box-filtered row or column of ARGB32 pixels; strides in pixels. Each
// output channel is its window's mean rounded to the nearest integer.
void boxBlurLine(const quint32* src, int srcStride, quint32* dst, int dstStride, int count, int radius);
int alignDown(int v, int step);
int alignUp(int v, int step);

} // namespace kv
