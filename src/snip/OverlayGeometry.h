#pragma once

#include "platform/PlatformInterfaces.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>

#include <array>

// The snip overlay's arithmetic, free of widgets: how its logical
// coordinates map to physical desktop pixels and the scene, and where its
// child widgets go. Everything here is pure so it can be checked in tables.
namespace kv::snip {

// How one overlay maps between its own logical coordinates (origin at the
// overlay's top-left), physical desktop pixels and the annotation scene.
class OverlayMapping {
public:
    OverlayMapping() = default;
    OverlayMapping(QList<ScreenInfo> screens, QPoint origin, QRect captureRect, double sceneRatio);

    const QList<ScreenInfo>& screens() const { return screens_; }
    QPoint origin() const { return origin_; }
    QRect captureRect() const { return captureRect_; }
    double sceneRatio() const { return sceneRatio_; }

    QPoint toPhysical(QPoint overlayPos) const;
    // Null for a null rectangle; mapped through the screen of its top-left,
    // else of its centre, else the first screen.
    QRect toOverlayRect(const QRect& physical) const;
    // The same without rounding, to anchor widgets at exact positions.
    QRectF toOverlayRectF(const QRect& physical) const;
    // Scene units: physical pixels from the capture's top-left over the ratio.
    QRectF toSceneRect(const QRect& physical) const;
    // The screen a physical rectangle is drawn on (see toOverlayRect).
    const ScreenInfo* screenOf(const QRect& physical) const;
    // The screen under an overlay point, as a rectangle in overlay
    // coordinates; `fallback` when no screen contains it.
    QRect screenAreaAt(QPoint overlayPos, const QRect& fallback) const;

private:
    QList<ScreenInfo> screens_;
    QPoint origin_;
    QRect captureRect_;
    double sceneRatio_ = 1.0;
};

// The ratio of the scene: the primary screen's, or the only screen's; 1
// when neither exists; the image's own for no screens at all.
double sceneRatioFor(const QList<ScreenInfo>& screens, double imageRatio);
// The union of the screens' logical rectangles, or the image's size at the
// origin when there are none.
QRect overlayGeometryFor(const QList<ScreenInfo>& screens, QSize imageSize);

// The logical geometry that puts one window exactly over the screens'
// physical union, seen from the screen under the union's centre (the one
// Qt then gives the window): X scales a whole window by one ratio.
QRect windowGeometryFor(const QList<ScreenInfo>& screens);
// The screens as a window at `origin` with ratio q sees them: each at its
// physical offset divided by q, at ratio q.
QList<ScreenInfo> screensInWindow(QList<ScreenInfo> screens, QPoint origin, double q);

// What changed between two rectangles (overlay coordinates), with a band of
// `margin` on each side of each edge so borders and handles repaint too.
QRegion repaintBands(const QRect& before, const QRect& after, int margin);

// The eight handle points in the selection model's order: top-left, top,
// top-right, right, bottom-right, bottom, bottom-left, left.
std::array<QPointF, 8> handlePoints(const QRectF& r);
std::array<QPoint, 8> handlePoints(const QRect& r);

// The magnifier beside the cursor p, flipped left or up near the edge of
// `area` and kept inside it.
QPoint magnifierPos(QPoint p, QSize size, const QRect& area);
// The size label's device-pixel position above the selection (inside its
// top edge when there is no room above); q is the overlay's pixel ratio.
QPoint sizeLabelPhysicalPos(const QRectF& selection, double q, int labelHeight);
// The hints panel 24 px from the left and bottom of `area`.
QPoint hintsPos(const QRect& area, QSize size);

// The step of the n-th key repeat: 1 up to 3, then n - 1, at most 40.
int repeatStep(int n);
// A physical cursor step in logical pixels of a screen of `ratio`; never
// zero when the physical step is not.
QPoint logicalCursorStep(QPoint physicalStep, double ratio);

// The annotation view's rectangle over a selection (overlay coordinates),
// shrunk by one and snapped inward to multiples of `step`.
QRect annotationViewRect(const QRect& selection, int step);

} // namespace kv::snip
