#pragma once

#include "paste/PasterState.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace kv::test {

// Four coloured quadrants: red, green / blue, yellow, so every turn and
// mirror of the image is told apart from the others.
inline QImage quadrants(int w = 200, int h = 100, double dpr = 1.0)
{
    QImage image(w, h, QImage::Format_ARGB32);
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, colours[(y >= h / 2) * 2 + (x >= w / 2)]);
    image.setDevicePixelRatio(dpr);
    return image;
}

inline QImage filled(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(c);
    return image;
}

// A filled magenta rectangle as the annotation document stores it.
inline QJsonObject rectAnnotation(int x, int y, int w, int h)
{
    return QJsonObject{
        {"kind", "rect"},
        {"pos", QJsonArray{0, 0}},
        {"rect", QJsonArray{x, y, w, h}},
        {"style", QJsonObject{{"color", "#ffff00ff"}, {"width", 2}, {"filled", true}}},
    };
}

} // namespace kv::test
