#include "ui/PixelAlignedEffect.h"

#include "ui/PaintHelpers.h"

#include <QPainter>

namespace kv::ui {

PixelAlignedEffect::PixelAlignedEffect(QWidget* target)
    : QGraphicsEffect(target)
    , target_(target)
{
}

QRectF PixelAlignedEffect::boundingRectFor(const QRectF& rect) const
{
    // Room for the shift of up to one pixel that draw() applies.
    return rect.adjusted(-1, -1, 1, 1);
}

void PixelAlignedEffect::setPhysicalPos(const QPoint& physical)
{
    if (!target_)
        return;
    const bool changed = physical_ != physical;
    physical_ = physical;
    const double r = target_->devicePixelRatioF();
    const QPoint logical(roundHalfAwayFromZero(physical.x() / r), roundHalfAwayFromZero(physical.y() / r));
    if (target_->pos() != logical)
        target_->move(logical);
    if (changed)
        update();
}

void PixelAlignedEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap pm = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    // The offset of a widget source is relative to the window, so it pairs
    // with a painter whose world transform is reset; what remains of the
    // device transform is the scaling to device pixels.
    painter->save();
    painter->setWorldTransform(QTransform());
    const QTransform device = painter->deviceTransform();
    bool invertible = false;
    const QTransform inverse = device.inverted(&invertible);
    if (invertible) {
        QPointF at = device.map(QPointF(offset));
        if (physical_ && target_) {
            // Shift by what the logical position lost to rounding.
            const double r = target_->devicePixelRatioF();
            at += QPointF(physical_->x() - target_->x() * r, physical_->y() - target_->y() * r);
        }
        const QPointF snapped(roundHalfAwayFromZero(at.x()), roundHalfAwayFromZero(at.y()));
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawPixmap(inverse.map(snapped), pm);
    }
    painter->restore();
}

} // namespace kv::ui

#include "moc_PixelAlignedEffect.cpp"
