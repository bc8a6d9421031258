#pragma once

#include "snip/OverlayGeometry.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

namespace kv::snip {

// Everything the overlay's picture depends on, gathered by the widget.
struct OverlayPicture {
    const QImage* image = nullptr;         // the frozen desktop at ratio 1
    const OverlayMapping* mapping = nullptr;
    QSize size;                            // the overlay, logical
    double ratio = 1.0;                    // the overlay's device pixel ratio
    QRect selection;                       // physical; empty for none
    QRect hover;                           // physical; null for none
    bool hovering = false;                 // the model offers `hover`
    QColor border;
    bool quickDrag = false;                // no mask, no handles
    bool handles = true;
};

// Paints the frozen desktop one device pixel per physical pixel, the dim
// mask with the selection (or hovered window) clear, the border outside the
// selected pixels and the eight handles. The painter is on the overlay.
void paintOverlay(QPainter& painter, const OverlayPicture& picture);

// The same picture painted into target, an image of the overlay's device
// pixels, in horizontal bands on several threads: the overlay's first
// frame, made before the window is mapped. Pixel for pixel what
// paintOverlay paints on the widget.
void paintOverlayInBands(QImage& target, const OverlayPicture& picture);

} // namespace kv::snip
