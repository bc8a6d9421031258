#pragma once

// Pictures for tests and benchmarks: plain ones whose every pixel is known,
// and ones that make image encoders and filters work as on real snips.
#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>

namespace kv::test {

// One colour everywhere: opaque RGB32 at a ratio, or in another format.
inline QImage solidPicture(int w, int h, const QColor& color, double dpr = 1.0)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    img.setDevicePixelRatio(dpr);
    return img;
}

inline QImage solidPicture(QSize size, const QColor& color, QImage::Format format)
{
    QImage img(size, format);
    img.fill(color);
    return img;
}

// Every pixel differs from its neighbours, so any shift or wrong average
// shows: (x, 255 - x, 7x + 3y) in 8 bits.
inline QImage gradientPicture(int w, int h, double dpr = 1.0)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x & 255, (255 - x) & 255, (x * 7 + y * 3) & 255);
    }
    img.setDevicePixelRatio(dpr);
    return img;
}

// Every pixel differs from its neighbours in all three channels, so an
// offset by one shows in either direction.
inline QImage patternPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 7 + y) % 256, (y * 5 + 3 * x) % 256, (x * 3 + y * 11) % 256);
    }
    return image;
}

// Four coloured quadrants: red, green / blue, yellow, so every turn and
// mirror of the picture is told apart from the others.
inline QImage quadrantPicture(int w = 200, int h = 100, double dpr = 1.0)
{
    QImage image(w, h, QImage::Format_ARGB32);
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, colours[(y >= h / 2) * 2 + (x >= w / 2)]);
    image.setDevicePixelRatio(dpr);
    return image;
}

// Random opaque pixels: the worst case for every compressor.
inline QImage noisePicture(int w, int h, quint32 seed = 42)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xff000000u | (rng.generate() & 0xffffff);
    }
    return img;
}

// Something like a desktop: flat window areas, bars and a noisy photo region.
inline QImage screenshotLike(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (x > w / 2 && y > h / 3 && y < 2 * h / 3)
                line[x] = qRgb(int(rng.bounded(256)), (x + y) & 0xff, 90);
            else if ((y / 24) % 7 == 0)
                line[x] = qRgb(40, 44, 52);
            else
                line[x] = (x / 9 + y / 3) % 11 == 0 ? qRgb(20, 20, 20) : qRgb(250, 250, 250);
        }
    }
    return image;
}

} // namespace kv::test
