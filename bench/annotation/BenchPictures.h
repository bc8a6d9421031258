#pragma once

// Pictures and strokes shared by the annotation benchmarks.

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace kv::bench {

// Random opaque pixels: nothing compresses or repeats.
inline QImage noisePicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xff000000u | (rng.generate() & 0xffffff);
    }
    return img;
}

// n points from from to to along a wave of 12 px.
inline QList<QPointF> wavyStroke(QPointF from, QPointF to, int n)
{
    QList<QPointF> pts;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / std::max(1, n - 1);
        pts.append(from + t * (to - from) + QPointF(0, 12 * std::sin(t * 40)));
    }
    return pts;
}

} // namespace kv::bench
