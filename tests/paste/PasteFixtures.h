#pragma once

#include "SyntheticImages.h"
#include "paste/PasterState.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace kv::test {

inline QImage filled(int w, int h, QColor c)
{
    return solidPicture({w, h}, c, QImage::Format_ARGB32);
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
