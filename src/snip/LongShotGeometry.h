#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

// Where the long screenshot's pieces go on the overlay, free of widgets.
namespace kv::snip {

// The overlay's hole over the selection: its rectangle in overlay
// coordinates shrunk by one on every side.
QRect longShotHole(const QRect& selectionInOverlay);

// The physical pixels that show the live screen through a mask hole `hole`
// (overlay coordinates) of a window whose native pixels start at the
// physical point nativeOrigin: the mask reaches X with each edge scaled by
// the ratio and rounded. Frames grabbed there never contain the overlay.
QRect liveHolePhysical(const QRect& hole, double ratio, QPoint nativeOrigin);

// The preview's width in device pixels: 176 logical pixels, at least 1.
int previewWidth(double ratio);

// The preview panel beside the selection S (overlay coordinates) for a
// preview of `preview` logical pixels: right of S when it fits there or on
// neither side, else left; never lower than 32 pixels of picture. The panel
// holds the picture with a 2-pixel frame.
QRect previewPanel(const QRect& selection, QSize overlay, QSize preview);

// The largest rectangle of the image's shape inside `area`, centred on it.
QRectF fittedRect(QSize image, const QRect& area);

} // namespace kv::snip
