/*
 * Each function derives a rectangle or width from its arguments alone and keeps no state. Overlay
 * values turn into physical ones by multiplying with the ratio and rounding half away from zero.
 */
#include "snip/LongShotGeometry.h"

#include "platform/Screens.h"

#include <algorithm>

namespace kv::snip {

namespace {

constexpr int kPreviewLogicalWidth = 176;
constexpr int kPanelGap = 12;
constexpr int kPanelFrame = 4; // 2 on each side
constexpr int kMinPanelPicture = 32;

int scaled(int v, double ratio)
{
    return roundHalfAwayFromZero(v * ratio);
}

} // namespace

QRect longShotHole(const QRect& selectionInOverlay)
{
    return selectionInOverlay.adjusted(1, 1, -1, -1);
}

QRect liveHolePhysical(const QRect& hole, double ratio, QPoint nativeOrigin)
{
    if (hole.isEmpty())
        return {};
    // The edges are scaled, not the size: at ratio 1.5 a hole at left 1, width 3 runs from
    // round(1.5) = 2 to round(6) = 6, so 4 pixels, while its width alone would round to 5.
    const QPoint topLeft(scaled(hole.left(), ratio), scaled(hole.top(), ratio));
    const QPoint end(scaled(hole.left() + hole.width(), ratio), scaled(hole.top() + hole.height(), ratio));
    return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())).translated(nativeOrigin);
}

int previewWidth(double ratio)
{
    return std::max(1, scaled(kPreviewLogicalWidth, ratio));
}

QRect previewPanel(const QRect& s, QSize overlay, QSize preview)
{
    const int pw = preview.width();
    const int right = s.right() + kPanelGap;
    const bool fitsRight = overlay.width() - right >= pw + kPanelFrame;
    const bool fitsLeft = s.left() - kPanelGap >= pw + kPanelFrame;
    // 16 is the gap of 12 plus the frame of 4.
    const int x = fitsRight || !fitsLeft ? right : s.left() - (pw + 16);
    const int y = s.top();
    // With an overlay 800 high and y = 700 the picture gets at most 84 rows; the framed panel then
    // ends 12 above the overlay's bottom.
    const int h = std::min(preview.height(), std::max(kMinPanelPicture, overlay.height() - (y + 16)));
    return QRect(x, y, pw + kPanelFrame, h + kPanelFrame);
}

QRectF fittedRect(QSize image, const QRect& area)
{
    if (image.isEmpty() || area.isEmpty())
        return {};
    const double s = std::min(double(area.height()) / image.height(), double(area.width()) / image.width());
    QRectF r(0, 0, image.width() * s, image.height() * s);
    r.moveCenter(QRectF(area).center());
    return r;
}

} // namespace kv::snip
