#include "annotation/TiledPaint.h"

#include "annotation/PixelEffects.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// x (premultiplied ARGB) times f / 255, each channel rounded.
quint32 byteMul(quint32 x, quint32 f)
{
    quint32 t = (x & 0xff00ffu) * f;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * f;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// The layer image a painter paints into, when erasing may write its
// pixels directly: premultiplied, not shared, clipped by at most one
// rectangle (an annotation layer or kept pixels always is).
QImage* directLayer(QPainter* painter)
{
    QPaintDevice* device = painter->device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached())
        return nullptr;
    if (painter->hasClipping() && painter->clipRegion().rectCount() > 1)
        return nullptr;
    return image;
}

// Clears the layer's pixels of rect by the alpha of mask (whose (0, 0)
// lies on rect's top-left), as a clearing fill of that coverage does.
void eraseByMask(QImage& layer, const QRect& rect, const QImage& mask, double opacity)
{
    const quint32 scale = quint32(std::clamp(opacity, 0.0, 1.0) * 256);
    for (int y = 0; y < rect.height(); ++y) {
        auto* to = reinterpret_cast<quint32*>(layer.scanLine(rect.y() + y)) + rect.x();
        const auto* from = reinterpret_cast<const quint32*>(mask.constScanLine(y));
        for (int x = 0; x < rect.width(); ++x) {
            const quint32 a = (qAlpha(from[x]) * scale) >> 8;
            if (a)
                to[x] = byteMul(to[x], 255 - a);
        }
    }
}

// Every pixel of image times opacity: laid over the layer at full
// opacity, the pixels join it as they would join transparent kept pixels
// that are laid over it later.
void fade(QImage& image, double opacity)
{
    const quint32 f = quint32(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = byteMul(line[x], f);
    }
}

} // namespace

void paintTiled(QPainter* painter, const QRectF& area, const QPointF& anchor, TileBlend blend, double opacity,
                const TileDraw& draw)
{
    const QTransform t = painter->worldTransform();
    const QPaintDevice* device = painter->device();
    // Only where item coordinates map to device pixels by a scale and a
    // shift, which every annotation paint does.
    if (!device || t.type() > QTransform::TxScale || painter->deviceTransform() != t || area.isEmpty()) {
        painter->save();
        if (blend == TileBlend::Erase)
            painter->setCompositionMode(QPainter::CompositionMode_Clear);
        painter->setOpacity(painter->opacity() * opacity);
        draw(painter, area);
        painter->restore();
        return;
    }
    QRect pixels = t.mapRect(area).toAlignedRect() & QRect(0, 0, device->width(), device->height());
    if (painter->hasClipping())
        pixels &= t.mapRect(painter->clipBoundingRect()).adjusted(1e-6, 1e-6, -1e-6, -1e-6).toAlignedRect();
    if (pixels.isEmpty())
        return;
    const QTransform back = t.inverted();

    if (blend == TileBlend::Over && pixels.width() <= kPaintTile && pixels.height() <= kPaintTile) {
        draw(painter, area);
        return;
    }
    QImage* layer = blend == TileBlend::Erase ? directLayer(painter) : nullptr;
    QImage scratch;
    if (blend != TileBlend::Over)
        scratch = QImage(std::min(kPaintTile, pixels.width()), std::min(kPaintTile, pixels.height()),
                         QImage::Format_ARGB32_Premultiplied);
    // The grid is fixed to the item, so every paint of it, kept pixels or
    // the layer, whole or in part, cuts it into the same tiles.
    const QPointF origin = t.map(anchor);
    const int x0 = int(std::floor(origin.x())) + alignDown(pixels.left() - int(std::floor(origin.x())), kPaintTile);
    const int y0 = int(std::floor(origin.y())) + alignDown(pixels.top() - int(std::floor(origin.y())), kPaintTile);
    for (int y = y0; y <= pixels.bottom(); y += kPaintTile) {
        for (int x = x0; x <= pixels.right(); x += kPaintTile) {
            const QRect tile = QRect(x, y, kPaintTile, kPaintTile) & pixels;

            const QRectF rect = back.mapRect(QRectF(tile));
            if (blend == TileBlend::Over) {
                painter->save();
                painter->resetTransform();
                painter->setClipRect(tile, Qt::IntersectClip);
                painter->setWorldTransform(t);
                draw(painter, rect);
                painter->restore();
                continue;
            }
            // The tile drawn opaque on transparent pixels of its own.
            QImage part(scratch.bits(), tile.width(), tile.height(), scratch.bytesPerLine(),
                        QImage::Format_ARGB32_Premultiplied);
            part.fill(Qt::transparent);
            {
                QPainter p(&part);
                p.setRenderHints(painter->renderHints());
                p.setWorldTransform(t * QTransform::fromTranslate(-tile.x(), -tile.y()));
                draw(&p, rect);
            }
            if (layer) {
                eraseByMask(*layer, tile, part, painter->opacity() * opacity);
                continue;
            }
            painter->save();
            painter->resetTransform();
            if (blend == TileBlend::Erase) {
                painter->setOpacity(painter->opacity() * opacity);
                painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
            } else {
                fade(part, painter->opacity() * opacity);
                painter->setOpacity(1);
            }
            painter->drawImage(tile.topLeft(), part);
            painter->restore();
        }
    }
}

} // namespace kv
