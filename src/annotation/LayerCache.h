#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QTransform>
#include <QWidget>

namespace kv {

// The annotation layer of one view as it was last painted, the size of the
// view's device: a repaint copies it instead of painting every annotation
// again, and a change marks only the area it touches for painting anew.
// Memory grows with the view and its ratio, never with the number of
// annotations.
class LayerCache {
public:
    // Makes the cache fit a paint for widget through world (scene to
    // logical device pixels) onto device pixels of size at ratio; pixels
    // kept for another widget, mapping or size are dropped.
    void prepare(const QWidget* widget, const QTransform& world, double ratio, const QSize& size);
    void release();

    // Marks the device pixels under rect (scene coordinates) to be painted
    // anew.
    void invalidate(const QRectF& sceneRect);
    void invalidateAll();

    // The stale device pixels within area.
    QRegion staleIn(const QRect& area) const { return stale_ & area; }
    // The pixels of region hold the layer again.
    void markFresh(const QRegion& region) { stale_ -= region; }

    QImage& image() { return image_; }
    const QTransform& world() const { return world_; }
    double ratio() const { return ratio_; }

private:
    QImage image_;
    QPointer<const QWidget> widget_;
    QTransform world_;
    double ratio_ = 0;
    QRegion stale_;
};

} // namespace kv
