#pragma once

// Pictures for tests and benchmarks that must make image encoders and
// filters work as they do on real snips.
#include <QImage>
#include <QRandomGenerator>

namespace kv::test {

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
