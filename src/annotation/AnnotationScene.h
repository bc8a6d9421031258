#pragma once

#include "annotation/LayerCache.h"
#include "core/ScreenGeometry.h"

#include <QGraphicsScene>
#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QSet>
#include <QTimer>

#include <map>
#include <tuple>

class QGraphicsPixmapItem;

namespace kv {

class AnnotationItem;

// One tile of a mosaic or blur effect: kind, cell or radius, tile side,
// top-left device pixel (x, y), and the picture's cache key.
using EffectTileKey = std::tuple<int, int, int, int, int, qint64>;

// The scene a picture is annotated on. The picture is one pixmap item
// under every annotation; annotations are painted into one transparent
// layer, so an eraser clears annotation pixels and never the picture.
class AnnotationScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit AnnotationScene(QObject* parent = nullptr);
    ~AnnotationScene() override;

    // Sets the picture, shown at ratio device pixels per logical pixel (0
    // or below counts as 1); the scene rect becomes its size in logical
    // pixels. background() carries the ratio.
    void setBackground(const CaptureResult& capture, double ratio);
    const QImage& background() const { return background_; }
    double ratio() const { return ratio_; }
    QRect backgroundRect() const { return backgroundRect_; }
    // True only while renderImage or renderRegion paints.
    bool isRendering() const { return rendering_; }
    // Every annotation item, bottom first.
    QList<QGraphicsItem*> annotationItems() const;

    // Picture and annotations of rect (scene coordinates) at the picture's
    // device pixel ratio; the whole picture when rect is null. A null image
    // for an empty rect.
    QImage renderImage(const QRect& rect = QRect());
    // Picture and annotations of source scaled to exactly target pixels.
    QImage renderRegion(const QRectF& source, const QSize& target);
    // The whole picture with its annotations turned or mirrored by turn (a
    // quarter turn or mirror of picture pixels, as QImage::transformed
    // takes it) in the same pass: no upright copy is made and turned.
    QImage renderTurned(const QTransform& turn);

    // Strokes and effects are painted from pixels kept per annotation
    // (ItemPaintCache); off, every paint draws them afresh. The pixels are
    // the same either way.
    void setPaintCacheEnabled(bool enabled) { paintCacheEnabled_ = enabled; }
    // A view's annotation layer is kept between its paints (LayerCache) and
    // only the parts that changed are painted anew; off, every paint draws
    // every annotation it shows. The pixels are the same either way.
    void setLayerCacheEnabled(bool enabled);

    // Annotation items report here what the kept layer must paint anew:
    // the pixels under sceneRect change; item's geometry is about to change
    // (its new area is taken at the next paint); item leaves the scene;
    // item is deleted while in it.
    void annotationChanged(const QRectF& sceneRect);
    void annotationGeometryChanging(AnnotationItem* item);
    void annotationLeaving(AnnotationItem* item);
    void annotationDeleted(AnnotationItem* item);

    // Effect tiles made during the paint under way, for the mosaics and
    // blurs that need the same one: overlapping strokes of one style
    // compute it once. Forgotten when the paint ends. Off, each stroke
    // computes its own.
    void setEffectTilesShared(bool shared) { effectTilesShared_ = shared; }
    QImage effectTile(const EffectTileKey& key) const;
    void keepEffectTile(const EffectTileKey& key, const QImage& tile);

    QJsonArray toJson() const;
    // Replaces every annotation by the items of array; unknown kinds are
    // skipped. Keeps no undo history. Stored geometry is moved near the
    // picture and the document's painting work bounded (DocumentLimits.h);
    // annotations beyond that bound are left out with a warning.
    void fromJson(const QJsonArray& array);

protected:
    void drawItems(QPainter* painter, int count, QGraphicsItem* items[],
                   const QStyleOptionGraphicsItem options[], QWidget* widget) override;

private:
    QGraphicsPixmapItem* backgroundItem() const;
    // Repaints the views' device pixels under sceneRect, edges included.
    void repaintInViews(const QRectF& sceneRect);
    // Paints into image itself: a copy would detach on the first fill and
    // cost a second picture-sized buffer per render.
    void paintPictureExactly(QPainter* painter, QGraphicsItem* item) const;
    void renderInto(QImage& image, const QRectF& target, const QRectF& source, double scale,
                    const QTransform& device = QTransform());
    // A transparent image of size to paint the annotations into.
    QImage layerImage(const QSize& size);
    // An image of the device's size and a margin on its left (kLayerLeft),
    // whose pixels of clear (device pixels) are transparent and the rest
    // hold what they held: annotations painted into it at their device
    // pixels, moved by the margin, come out the same whatever part of the
    // device a paint covers, since Qt's rasterizer rounds coordinates by
    // their magnitude.
    QImage deviceLayer(const QSize& device, const QRect& clear);
    // needed: the layer's pixels that are used; kept pixels elsewhere are
    // not laid.
    void paintAnnotations(QPainter* layer, int first, int count, QGraphicsItem* items[],
                          const QStyleOptionGraphicsItem options[], QWidget* widget, const QRect& needed);
    // The layer of device pixels p from the kept layer, its stale tiles
    // painted first.
    void paintFromLayerCache(QPainter* painter, const QRect& p, double r, QWidget* widget);
    void takePendingChanges();
    void repaintStale(const QRegion& stale, QPainter::RenderHints hints, QWidget* widget);

    QImage background_;
    QRect backgroundRect_;
    double ratio_ = 1.0;
    bool rendering_ = false;
    // The render's picture pixels are already in its image.
    bool pictureWritten_ = false;
    bool paintCacheEnabled_ = true;
    // The layer's pixels, kept between a view's paints and dropped after a
    // while without one: a layer over 32 MB is otherwise mapped afresh at
    // every paint, and on a 4K screen at ratio 2 touching its new pages
    // costs more than painting the annotations.
    QImage layerBuffer_;
    QTimer layerRelease_;
    // The kept layer is dropped after a while without a paint: a window
    // left alone should not hold its screen's worth of pixels.
    LayerCache layerCache_;
    QTimer layerCacheRelease_;
    bool layerCacheEnabled_ = true;
    // Items whose new area the kept layer has not taken yet.
    QSet<AnnotationItem*> moving_;
    // The area of the item with the focus at the last paint: an edited
    // text's caret and selection change without the item being told.
    QRectF focusArea_;
    std::map<EffectTileKey, QImage> effectTiles_;
    bool effectTilesShared_ = true;
};

} // namespace kv
