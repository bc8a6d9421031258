#pragma once

#include "paste/PasterState.h"

#include <QImage>
#include <QSize>
#include <QTransform>

class QPainter;

namespace kv {

// The picture's size in logical pixels: its pixels over its device pixel
// ratio, each side rounded half away from zero; (1, 1) for a null picture.
QSize pasterLogicalSize(const QImage& picture);
// The window's size for the picture at a scale and turn: the logical size
// times the scale, each side rounded and at least 1, turned with it.
QSize pasterDisplaySize(const QImage& picture, double scale, int rotation);

// Turned first, then mirrored as seen: "Flip horizontal" mirrors left and
// right on screen whatever the rotation. The one transform of painting and
// of the handed-out image.
QTransform pasterViewTransform(const PasterState& state, double scale);

// Paints the picture (without annotations) over a window of the given
// logical size as a paster shows it: turned, mirrored and, unless shown at
// its own size, smoothly scaled.
void paintPasterPicture(QPainter& painter, const QImage& picture, const PasterState& state, QSize windowSize);

// The picture painted ahead into a window's device pixels, on any thread,
// so that painting the window is a plain copy. It stands for the window
// while the window shows the same picture, turn and mirroring at the same
// size and ratio.
struct PaintedPicture {
    QImage pixels; // device pixels with their ratio; null when not painted ahead
    qint64 source = 0; // the cache key of the picture painted
    int rotation = 0;
    bool flipH = false;
    bool flipV = false;

    bool standsFor(const QImage& picture, const PasterState& state, QSize windowSize, double ratio) const;
};

// Painting ahead pays where every paint makes the painter shrink the
// picture: a picture shown smaller than its own pixels, without annotations
// (they are painted from their own render), at a whole number of device
// pixels. Anything else gives an empty result and is painted as it comes.
PaintedPicture paintAhead(const QImage& picture, const PasterState& state, double ratio);

} // namespace kv
