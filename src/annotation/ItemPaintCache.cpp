#include "annotation/ItemPaintCache.h"

#include <QGraphicsItem>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace kv {

void ItemPaintCache::invalidate()
{
    image_ = QImage();
    dirty_.clear();
    changed_ = true;
}

void ItemPaintCache::invalidate(const QRectF& itemRect)
{
    if (image_.isNull())
        return;
    // Many small areas cost more to repaint one by one than their union.
    if (dirty_.size() >= 16) {
        QRectF all = itemRect;
        for (const QRectF& r : std::as_const(dirty_))
            all |= r;
        dirty_ = {all};
        return;
    }
    dirty_.append(itemRect);
}

void ItemPaintCache::paintPart(QGraphicsItem* item, const QRect& part, const QStyleOptionGraphicsItem* option,
                               QWidget* widget, QPainter* layer)
{
    QPainter p(&image_);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(part.translated(-rect_.topLeft()), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setClipRect(part.translated(-rect_.topLeft()));
    p.setRenderHints(layer->renderHints());
    p.setWorldTransform(key_ * QTransform::fromTranslate(-rect_.x(), -rect_.y()));
    QStyleOptionGraphicsItem partOption = *option;
    partOption.exposedRect = key_.inverted().mapRect(QRectF(part)) & bounds_;
    item->paint(&p, &partOption, widget);
}

bool ItemPaintCache::paint(QPainter* layer, QGraphicsItem* item, const QStyleOptionGraphicsItem* option,
                           QWidget* widget, bool mayCreate, const QRect& needed)
{
    const QTransform device = item->sceneTransform() * layer->worldTransform();
    if (device.type() > QTransform::TxScale) {
        invalidate();
        return false;
    }
    const double wholeX = std::floor(device.dx());
    const double wholeY = std::floor(device.dy());
    const QTransform key(device.m11(), 0, 0, device.m22(), device.dx() - wholeX, device.dy() - wholeY);
    const QRectF bounds = item->boundingRect();
    if (image_.isNull() || key != key_ || bounds != bounds_) {
        // Pixels are kept once the item paints unchanged a second time:
        // while it is dragged or resized, every paint would make them anew.
        const bool settled = !changed_ && key == key_ && bounds == bounds_;
        image_ = QImage();
        dirty_.clear();
        changed_ = false;
        key_ = key;
        bounds_ = bounds;
        const QRect rect = key.mapRect(bounds).toAlignedRect();
        if (!settled || !mayCreate || rect.isEmpty() || qsizetype(rect.width()) * rect.height() > kMaxPixels)
            return false;
        image_ = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
        rect_ = rect;
        paintPart(item, rect, option, widget, layer);
    } else {
        for (const QRectF& r : std::as_const(dirty_)) {
            const QRect part = key_.mapRect(r).toAlignedRect() & rect_;
            if (!part.isEmpty())
                paintPart(item, part, option, widget, layer);
        }
        dirty_.clear();
    }
    // Laid on whole pixels, a part of them gives the same pixels as all.
    // Cut in floating point: an item far away has no int place.
    const QPointF at(wholeX + rect_.x(), wholeY + rect_.y());
    const QRect part = (QRectF(at, QSizeF(rect_.size())) & QRectF(needed)).toRect();
    if (part.isEmpty())
        return true;
    layer->save();
    layer->resetTransform();
    layer->drawImage(part.topLeft(), image_, QRectF(part).translated(-at));
    layer->restore();
    return true;
}

} // namespace kv
