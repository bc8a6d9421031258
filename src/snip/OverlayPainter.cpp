/*
 * Paints one overlay frame from an OverlayPicture: the frozen desktop first, then one of two
 * layers on top. With an empty selection that is the hover tint, mask and screen frames, drawn in
 * logical coordinates; otherwise it is the mask around the selection, its border and handles,
 * drawn on the device grid. The background and selection steps save and restore the painter, since
 * each replaces its transform.
 */
#include "snip/OverlayPainter.h"

#include "platform/Screens.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace kv::snip {
namespace {

// The frozen desktop, screen by screen, unscaled on the device grid.
void paintBackground(QPainter& p, const OverlayPicture& pic)
{
    const double q = pic.ratio;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Cancels the overlay's ratio so that one painter unit is one device pixel, and the image is
    // copied without resampling.
    p.setTransform(QTransform::fromScale(1 / q, 1 / q));
    const OverlayMapping& m = *pic.mapping;
    if (m.screens().isEmpty()) {
        p.drawImage(QPoint(0, 0), *pic.image);
    } else {
        for (const ScreenInfo& s : m.screens()) {
            // The target is the screen's logical place scaled to device pixels; the source is its
            // physical rectangle counted from the capture's top-left, where the image begins.
            const QPoint at = s.geometry.topLeft() - m.origin();
            const QPoint device(roundHalfAwayFromZero(at.x() * q), roundHalfAwayFromZero(at.y() * q));
            p.drawImage(device, *pic.image, s.physical.translated(-m.captureRect().topLeft()));
        }
    }
    p.restore();
}

void paintHoverAndMask(QPainter& p, const OverlayPicture& pic)
{
    const OverlayMapping& m = *pic.mapping;
    if (pic.hovering && !pic.hover.isNull()) {
        const QRect h = m.toOverlayRect(pic.hover);
        QColor tint = pic.border;
        tint.setAlpha(40);
        p.fillRect(h, tint);
        p.setPen(QPen(pic.border, 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws a pixel beyond the rectangle's width and height, so it is shrunk
        // by one to keep the line inside.
        p.drawRect(h.adjusted(0, 0, -1, -1));
    }
    // A quick drag keeps the hover tint but gets neither mask nor screen frames.
    if (pic.quickDrag)
        return;
    p.fillRect(QRect(QPoint(0, 0), pic.size), theme::maskColor());
    p.setPen(QPen(pic.border, 1));
    p.setBrush(Qt::NoBrush);
    if (m.screens().isEmpty())
        p.drawRect(QRect(QPoint(0, 0), pic.size).adjusted(0, 0, -1, -1));
    for (const ScreenInfo& s : m.screens())
        p.drawRect(s.geometry.translated(-m.origin()).adjusted(0, 0, -1, -1));
}

// The selection in device pixels of the screen it is drawn on, with that
// screen's ratio.
QRect deviceSelection(const OverlayPicture& pic, double* ratio)
{
    const OverlayMapping& m = *pic.mapping;
    const ScreenInfo* s = m.screenOf(pic.selection);
    *ratio = s && s->devicePixelRatio > 0 ? s->devicePixelRatio : pic.ratio;
    if (!s)
        return pic.selection.translated(-m.captureRect().topLeft());
    // Only the position moves, as the selection's size is already in device pixels. For a screen
    // at logical offset 1920, ratio 2 and physical x 1920, the shift is 3840 - 1920, so physical x
    // 2000 is drawn at 3920.
    const QPoint at = s->geometry.topLeft() - m.origin();
    return pic.selection.translated(roundHalfAwayFromZero(at.x() * *ratio) - s->physical.x(),
                                    roundHalfAwayFromZero(at.y() * *ratio) - s->physical.y());
}

void paintSelection(QPainter& p, const OverlayPicture& pic)
{
    double r = 1.0;
    const QRect d = deviceSelection(pic, &r);
    p.save();
    // Uses the ratio of the selection's screen, which must match the one deviceSelection placed it
    // with.
    p.setTransform(QTransform::fromScale(1 / r, 1 / r));
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!pic.quickDrag) {
        const QRect all(0, 0, roundHalfAwayFromZero(pic.size.width() * r),
                        roundHalfAwayFromZero(pic.size.height() * r));
        // Four rectangles rather than a path with a hole: the same pixels,
        // and the raster engine fills them without rasterising a path.
        for (const QRect& band : QRegion(all).subtracted(QRegion(d)))
            p.fillRect(band, theme::maskColor());
    }
    const int w = std::max(2, roundHalfAwayFromZero(2 * r));
    QPen pen(pic.border, w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so moving the path out by half its width leaves the selected
    // pixels uncovered. At ratio 1.5 the pen is 3 wide and the path moves out by 1.5, which is why
    // this is a QRectF.
    p.drawRect(QRectF(d).adjusted(-w / 2.0, -w / 2.0, w / 2.0, w / 2.0));
    if (!pic.quickDrag && pic.handles) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::white, std::max(1.5 * r, 1.0)));
        p.setBrush(pic.border);
        const double diameter = std::max(theme::handleSize(), 8) * r;
        // The right and bottom edges of a QRectF lie past the last pixel; taking off one centres
        // those handles on the last selected row and column.
        for (const QPointF& c : handlePoints(QRectF(d).adjusted(0, 0, -1, -1)))
            p.drawEllipse(c, diameter / 2, diameter / 2);
    }
    p.restore();
}

} // namespace

void paintOverlay(QPainter& painter, const OverlayPicture& picture)
{
    paintBackground(painter, picture);
    if (picture.selection.isEmpty())
        paintHoverAndMask(painter, picture);
    else
        paintSelection(painter, picture);
}

} // namespace kv::snip
