#include "annotation/PictureTurn.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kv {

namespace {

bool unitOrZero(double v)
{
    return v == 0.0 || v == 1.0 || v == -1.0;
}

// A turn maps each picture pixel onto exactly one image pixel.
bool isPixelTurn(const QTransform& t)
{
    if (t.m13() != 0.0 || t.m23() != 0.0 || t.m33() != 1.0)
        return false;
    if (!unitOrZero(t.m11()) || !unitOrZero(t.m12()) || !unitOrZero(t.m21()) || !unitOrZero(t.m22()))
        return false;
    const bool upright = t.m12() == 0.0 && t.m21() == 0.0 && t.m11() != 0.0 && t.m22() != 0.0;
    const bool quarter = t.m11() == 0.0 && t.m22() == 0.0 && t.m12() != 0.0 && t.m21() != 0.0;
    return (upright || quarter) && std::floor(t.dx()) == t.dx() && std::floor(t.dy()) == t.dy();
}

// Side of the square of picture pixels copied at a time: the image lines
// a quarter turn writes into, one per picture column, stay in the cache
// until the block has filled them.
constexpr int kBlock = 64;

template <typename Convert>
void copyTurned(const QImage& picture, QImage& image, const QTransform& t, Convert convert)
{
    const std::ptrdiff_t stride = image.bytesPerLine() / 4;
    // Pixel centres map onto pixel centres.
    const QPointF origin = t.map(QPointF(0.5, 0.5));
    auto* base = reinterpret_cast<quint32*>(image.bits()) + std::ptrdiff_t(std::floor(origin.y())) * stride
        + std::ptrdiff_t(std::floor(origin.x()));
    const std::ptrdiff_t stepX = std::ptrdiff_t(t.m11()) + std::ptrdiff_t(t.m12()) * stride;
    const std::ptrdiff_t stepY = std::ptrdiff_t(t.m21()) + std::ptrdiff_t(t.m22()) * stride;
    const int w = picture.width(), h = picture.height();
    for (int by = 0; by < h; by += kBlock) {
        const int endY = std::min(by + kBlock, h);
        for (int bx = 0; bx < w; bx += kBlock) {
            const int endX = std::min(bx + kBlock, w);
            for (int y = by; y < endY; ++y) {
                const auto* from = reinterpret_cast<const quint32*>(picture.constScanLine(y)) + bx;
                quint32* to = base + y * stepY + bx * stepX;
                for (int x = bx; x < endX; ++x, to += stepX)
                    *to = convert(*from++);
            }
        }
    }
}

} // namespace

bool writeTurnedPicture(const QImage& picture, QImage& image, const QTransform& device)
{
    if (picture.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied || !isPixelTurn(device))
        return false;
    const QRectF turned = device.mapRect(QRectF(picture.rect()));
    if (turned.topLeft() != QPointF(0, 0) || turned.size() != QSizeF(image.size()))
        return false;
    switch (picture.format()) {
    case QImage::Format_RGB32:
        // Its unused byte is not promised to be 0xff.
        copyTurned(picture, image, device, [](quint32 p) { return p | 0xff000000u; });
        return true;
    case QImage::Format_ARGB32_Premultiplied:
        copyTurned(picture, image, device, [](quint32 p) { return p; });
        return true;
    case QImage::Format_ARGB32:
        copyTurned(picture, image, device, [](quint32 p) { return quint32(qPremultiply(p)); });
        return true;
    default:
        return false;
    }
}

} // namespace kv
