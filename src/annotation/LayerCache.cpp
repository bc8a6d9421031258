#include "annotation/LayerCache.h"

#include <algorithm>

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
    columns_ = (size.width() + kTile - 1) / kTile;
    rows_ = (size.height() + kTile - 1) / kTile;
    fresh_.assign(std::size_t(columns_) * std::size_t(rows_), false);
}

void LayerCache::release()
{
    image_ = QImage();
    widget_ = nullptr;
    columns_ = rows_ = 0;
    fresh_.clear();
}

QRect LayerCache::tilesOf(const QRect& deviceRect) const
{
    const QRect cut = deviceRect & image_.rect();
    if (cut.isEmpty())
        return QRect();
    return QRect(QPoint(cut.left() / kTile, cut.top() / kTile), QPoint(cut.right() / kTile, cut.bottom() / kTile));
}

void LayerCache::invalidate(const QRectF& sceneRect)
{
    if (fresh_.empty() || sceneRect.isNull())
        return;
    // Antialiased edges reach a little past an item's bounds, as the view
    // repaints them too.
    const QRectF device = (world_ * QTransform::fromScale(ratio_, ratio_)).mapRect(sceneRect);
    const QRect tiles = tilesOf(device.toAlignedRect().adjusted(-2, -2, 2, 2));
    for (int y = tiles.top(); y <= tiles.bottom() && !tiles.isEmpty(); ++y)
        std::fill_n(fresh_.begin() + y * columns_ + tiles.left(), tiles.width(), false);
}

void LayerCache::invalidateAll()
{
    std::fill(fresh_.begin(), fresh_.end(), false);
}

QRegion LayerCache::staleIn(const QRect& area) const
{
    QRegion stale;
    const QRect tiles = tilesOf(area);
    for (int y = tiles.top(); y <= tiles.bottom() && !tiles.isEmpty(); ++y) {
        // One rect per run of stale tiles in a row keeps the region small.
        for (int x = tiles.left(); x <= tiles.right(); ++x) {
            if (fresh_[std::size_t(y * columns_ + x)])
                continue;
            int end = x;
            while (end + 1 <= tiles.right() && !fresh_[std::size_t(y * columns_ + end + 1)])
                ++end;
            stale += QRect(x * kTile, y * kTile, (end - x + 1) * kTile, kTile) & image_.rect();
            x = end;
        }
    }
    return stale;
}

void LayerCache::markFresh(const QRegion& region)
{
    for (const QRect& r : region) {
        const QRect tiles = tilesOf(r);
        for (int y = tiles.top(); y <= tiles.bottom() && !tiles.isEmpty(); ++y)
            std::fill_n(fresh_.begin() + y * columns_ + tiles.left(), tiles.width(), true);
    }
}

} // namespace kv
