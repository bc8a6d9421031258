#include "annotation/LayerCache.h"

namespace kv {

void LayerCache::prepare(const QWidget* widget, const QTransform& world, double ratio, const QSize& size)
{
    if (widget_ == widget && world_ == world && ratio_ == ratio && image_.size() == size)
        return;
    widget_ = widget;
    world_ = world;
    ratio_ = ratio;
    if (image_.size() != size)
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    stale_ = image_.rect();
}

void LayerCache::release()
{
    image_ = QImage();
    widget_ = nullptr;
    stale_ = QRegion();
}

void LayerCache::invalidate(const QRectF& sceneRect)
{
    if (image_.isNull() || sceneRect.isNull())
        return;
    // Antialiased edges reach a little past an item's bounds, as the view
    // repaints them too.
    // Cut in floating point first: far-away coordinates never reach ints.
    const QRectF device = (world_ * QTransform::fromScale(ratio_, ratio_)).mapRect(sceneRect).adjusted(-2, -2, 2, 2)
        & QRectF(image_.rect());
    if (!device.isEmpty())
        stale_ += device.toAlignedRect() & image_.rect();
}

void LayerCache::invalidateAll()
{
    stale_ = image_.rect();
}

} // namespace kv
