/*
 * Serves icon pixmaps at exact device-pixel sizes from a list of source pixmaps. A paint converts
 * its logical rectangle to device pixels and asks pixmap(), which looks in the derived_ cache
 * first, then takes a source from sourceFor(), scales it if needed and fades it for the disabled
 * mode. Cached results have a pixel ratio of 1; paint() sets the painter's ratio on its own copy.
 */
#include "ui/DevicePixelIconEngine.h"

#include <QPainter>

namespace kv::ui {

// The disabled look: the same glyph at 40 % opacity. It reads as disabled
// over dark and light backgrounds alike, where the style's grey-out (made
// for the default light palette) leaves a light glyph nearly unchanged.
QPixmap fadedPixmap(const QPixmap& pm)
{
    QPixmap out(pm.size());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setOpacity(0.4);
    p.drawPixmap(0, 0, pm);
    return out;
}

// Mode and state are ignored: each source serves all of them, and the disabled look is derived in
// pixmap().
void DevicePixelIconEngine::addPixmap(const QPixmap& pixmap, QIcon::Mode, QIcon::State)
{
    if (!pixmap.isNull())
        pixmaps_ << pixmap;
}

QList<QSize> DevicePixelIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (const QPixmap& pm : pixmaps_)
        sizes << pm.size();
    return sizes;
}

QSize DevicePixelIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    return pixmaps_.isEmpty() ? QSize() : size;
}

QPixmap DevicePixelIconEngine::sourceFor(const QSize& deviceSize) const
{
    // The smallest pixmap that covers the request, else the largest.
    const QPixmap* covering = nullptr;
    const QPixmap* largest = nullptr;
    for (const QPixmap& pm : pixmaps_) {
        // With square sources 16, 32 and 64 wide, a request for 20x20 takes 32, and one for 80x80
        // falls back to 64.
        if (!largest || pm.width() > largest->width())
            largest = &pm;
        const bool covers = pm.width() >= deviceSize.width() && pm.height() >= deviceSize.height();
        if (covers && (!covering || pm.width() < covering->width()))
            covering = &pm;
    }
    const QPixmap* best = covering ? covering : largest;
    return best ? *best : QPixmap();
}

QPixmap DevicePixelIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State)
{
    if (pixmaps_.isEmpty() || size.isEmpty())
        return {};
    // Width sits in the upper 32 bits, height from bit 8 and mode in the low 8: 24x16 disabled
    // (mode 1) has 24 on top and 16 * 256 + 1 = 4097 below.
    const quint64 key = (quint64(quint32(size.width())) << 32) | (quint64(quint16(size.height())) << 8) | quint64(mode);
    const auto it = derived_.constFind(key);
    if (it != derived_.constEnd())
        return *it;

    QPixmap pm = sourceFor(size);
    if (pm.size() != size)
        pm = pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // This must precede fadedPixmap, which draws in logical units on a canvas of pm.size() pixels:
    // at ratio 2 the glyph would fill only a quarter of it.
    pm.setDevicePixelRatio(1.0);
    if (mode == QIcon::Disabled)
        pm = fadedPixmap(pm);
    derived_.insert(key, pm);
    return pm;
}

void DevicePixelIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // A 16x16 rectangle at ratio 1.25 asks for 20x20 pixels, which then land one to one on the
    // device.
    QPixmap pm = pixmap(rect.size() * ratio, mode, state);
    pm.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, pm);
}

QIconEngine* DevicePixelIconEngine::clone() const
{
    auto* copy = new DevicePixelIconEngine;
    // derived_ is left out; the copy fills its own cache on demand.
    copy->pixmaps_ = pixmaps_;
    return copy;
}

QString DevicePixelIconEngine::key() const
{
    return QStringLiteral("kv-device-pixel");
}

bool DevicePixelIconEngine::isNull()
{
    return pixmaps_.isEmpty();
}

} // namespace kv::ui
