/*
 * Converts between three coordinate spaces: physical desktop pixels, the overlay's logical
 * coordinates and the annotation scene. An OverlayMapping holds the screens, the overlay's origin
 * and the capture rectangle; its methods pick a screen first and then map through that screen's
 * own ratio, falling back to plain offsets from the capture's top-left when there are no screens.
 * The free functions keep no state: some derive window and screen rectangles from the screen list,
 * the others place handles, labels, the magnifier and the annotation view.
 */
#include "snip/OverlayGeometry.h"

#include "core/ScreenGeometry.h"
#include "platform/Screens.h"

#include <algorithm>
#include <cmath>

namespace kv::snip {

// The ratio goes through usableRatio once here, because toSceneRect divides by the stored value
// without checking it.
OverlayMapping::OverlayMapping(QList<ScreenInfo> screens, QPoint origin, QRect captureRect, double sceneRatio)
    : screens_(std::move(screens))
    , origin_(origin)
    , captureRect_(captureRect)
    , sceneRatio_(usableRatio(sceneRatio))
{
}

QPoint OverlayMapping::toPhysical(QPoint overlayPos) const
{
    // Screens are looked up in desktop logical coordinates, so the overlay's origin is added
    // first. A point in a gap between screens maps through the first screen.
    const QPoint logical = origin_ + overlayPos;
    const ScreenInfo* s = screenAtLogical(screens_, logical);
    if (!s && !screens_.isEmpty())
        s = &screens_.first();
    return s ? logicalToPhysical(logical, *s) : captureRect_.topLeft() + overlayPos;
}

const ScreenInfo* OverlayMapping::screenOf(const QRect& physical) const
{
    // A selection may start outside the screens, so its centre is tried next. The result is null
    // only when the list is empty, which callers use to choose their plain-offset path.
    const ScreenInfo* s = screenAtPhysical(screens_, physical.topLeft());
    if (!s)
        s = screenAtPhysical(screens_, physical.center());
    if (!s && !screens_.isEmpty())
        s = &screens_.first();
    return s;
}

QRect OverlayMapping::toOverlayRect(const QRect& physical) const
{
    if (physical.isNull())
        return {};
    if (const ScreenInfo* s = screenOf(physical))
        return physicalToLogical(physical, *s).translated(-origin_);
    return physical.translated(-captureRect_.topLeft());
}

QRectF OverlayMapping::toOverlayRectF(const QRect& physical) const
{
    if (physical.isNull())
        return {};
    const ScreenInfo* s = screenOf(physical);
    if (!s)
        return QRectF(physical.translated(-captureRect_.topLeft()));
    // The offset inside the screen is divided by the ratio, then the screen's logical place in the
    // overlay is added. At ratio 1.5, 100 physical pixels in give 66.67, which toOverlayRect would
    // have to round.
    const double r = usableRatio(s->devicePixelRatio);
    const QPointF topLeft = QPointF(physical.topLeft() - s->physical.topLeft()) / r
                            + QPointF(s->geometry.topLeft() - origin_);
    return {topLeft, QSizeF(physical.size()) / r};
}

QRectF OverlayMapping::toSceneRect(const QRect& physical) const
{
    const QRect r = physical.translated(-captureRect_.topLeft());
    return {r.x() / sceneRatio_, r.y() / sceneRatio_, r.width() / sceneRatio_, r.height() / sceneRatio_};
}

QRect OverlayMapping::screenAreaAt(QPoint overlayPos, const QRect& fallback) const
{
    const ScreenInfo* s = screenAtLogical(screens_, origin_ + overlayPos);
    return s ? s->geometry.translated(-origin_) : fallback;
}

double sceneRatioFor(const QList<ScreenInfo>& screens, double imageRatio)
{
    if (screens.isEmpty())
        return usableRatio(imageRatio);
    const ScreenInfo* chosen = nullptr;
    for (const ScreenInfo& s : screens)
        if (s.primary) {
            chosen = &s;
            break;
        }
    // Several screens with none marked primary leave no clear choice, so the ratio becomes 1.
    if (!chosen && screens.size() == 1)
        chosen = &screens.first();
    return chosen ? usableRatio(chosen->devicePixelRatio) : 1.0;
}

QRect overlayGeometryFor(const QList<ScreenInfo>& screens, QSize imageSize)
{
    QRect united;
    for (const ScreenInfo& s : screens)
        united = united.united(s.geometry);
    return united.isEmpty() ? QRect(QPoint(0, 0), imageSize) : united;
}

QRect windowGeometryFor(const QList<ScreenInfo>& screens)
{
    // Example: a 1920x1080 screen at ratio 1 stands left of a 3840x2160 one at ratio 2 whose
    // logical and physical x are both 1920. The union is 5760x2160 and its centre lies on the
    // second screen, so x is 1920 + (0 - 1920) / 2 = 960 and the size 2880x1080.
    const QRect desktop = physicalDesktopRect(screens);
    const ScreenInfo* s = screenAtPhysical(screens, desktop.center());
    if (!s)
        s = &screens.first();
    const double f = usableRatio(s->devicePixelRatio);
    const QPoint topLeft = s->geometry.topLeft() + QPoint(roundHalfAwayFromZero((desktop.x() - s->physical.x()) / f),
                                                          roundHalfAwayFromZero((desktop.y() - s->physical.y()) / f));
    return {topLeft, QSize(roundHalfAwayFromZero(desktop.width() / f), roundHalfAwayFromZero(desktop.height() / f))};
}

QList<ScreenInfo> screensInWindow(QList<ScreenInfo> screens, QPoint origin, double q)
{
    const double r = usableRatio(q);
    // Taken once before the loop, which rewrites only the logical geometry and ratio and leaves
    // the physical rectangles as they were.
    const QPoint desktop = physicalDesktopRect(screens).topLeft();
    for (ScreenInfo& s : screens) {
        const QPoint offset = s.physical.topLeft() - desktop;
        s.geometry = QRect(origin + QPoint(roundHalfAwayFromZero(offset.x() / r), roundHalfAwayFromZero(offset.y() / r)),
                           QSize(roundHalfAwayFromZero(s.physical.width() / r), roundHalfAwayFromZero(s.physical.height() / r)));
        s.devicePixelRatio = r;
    }
    return screens;
}

QRegion repaintBands(const QRect& before, const QRect& after, int margin)
{
    // The xor covers the area that entered or left the rectangle. Each non-empty rectangle then
    // adds a frame 2 * margin wide centred on its edges; one too small for a hole is repainted
    // whole.
    QRegion region = QRegion(before).xored(QRegion(after));
    for (const QRect& r : {before, after})
        if (!r.isEmpty())
            region += QRegion(r.adjusted(-margin, -margin, margin, margin))
                          .subtracted(QRegion(r.adjusted(margin, margin, -margin, -margin)));
    return region;
}

std::array<QPointF, 8> handlePoints(const QRectF& r)
{
    const QPointF c = r.center();
    return {r.topLeft(), QPointF(c.x(), r.top()), r.topRight(), QPointF(r.right(), c.y()),
            r.bottomRight(), QPointF(c.x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), c.y())};
}

std::array<QPoint, 8> handlePoints(const QRect& r)
{
    // For integer rectangles right() and bottom() are the last pixel inside, so these handles sit
    // one pixel further in than the QRectF ones.
    const QPoint c = r.center();
    return {r.topLeft(), QPoint(c.x(), r.top()), r.topRight(), QPoint(r.right(), c.y()),
            r.bottomRight(), QPoint(c.x(), r.bottom()), r.bottomLeft(), QPoint(r.left(), c.y())};
}

QPoint magnifierPos(QPoint p, QSize size, const QRect& area)
{
    constexpr int kOffset = 16;
    const int w = size.width();
    const int h = size.height();
    // Example: with p.x 1900, width 200 and an area ending at 1919, 2116 is past the edge, so x
    // flips to 1900 - 216 = 1684.
    int x = p.x() + kOffset;
    if (area.right() < p.x() + w + kOffset)
        x = p.x() - w - kOffset;
    int y = p.y() + kOffset;
    if (area.bottom() < p.y() + h + kOffset)
        y = p.y() - h - kOffset;
    // The inner max stops the upper limit from falling below the area's left edge, so a magnifier
    // wider than the area starts at that edge.
    x = std::max(area.left(), std::min(x, std::max(area.left(), area.right() - w)));
    y = std::max(area.top(), std::min(y, std::max(area.top(), area.bottom() - h)));
    return {x, y};
}

QPoint sizeLabelPhysicalPos(const QRectF& selection, double q, int labelHeight)
{
    const int gap = roundHalfAwayFromZero(4 * q);
    const int top = roundHalfAwayFromZero(selection.top() * q);
    // Example: at q 1.5 with top 20 and label height 20, the gap is 6 and y is 30 - 30 - 6 = -6,
    // so the label moves inside to 36.
    int y = top - roundHalfAwayFromZero(labelHeight * q) - gap;
    if (y < 0)
        y = top + gap;
    const int x = std::max(0, roundHalfAwayFromZero(selection.left() * q));
    return {x, y};
}

QPoint hintsPos(const QRect& area, QSize size)
{
    constexpr int kMargin = 24;
    return {area.left() + kMargin, area.bottom() - size.height() - kMargin};
}

int repeatStep(int n)
{
    // The step jumps from 1 to 3 at the fourth repeat and reaches 40 at the 41st.
    return n <= 3 ? 1 : std::min(n - 1, 40);
}

QPoint logicalCursorStep(QPoint physicalStep, double ratio)
{
    const double r = usableRatio(ratio);
    QPoint step(roundHalfAwayFromZero(physicalStep.x() / r), roundHalfAwayFromZero(physicalStep.y() / r));
    // Applies only when both axes round to zero: a step of (1, 0) at ratio 3 becomes (1, 0), while
    // (1, 3) stays (0, 1).
    if (step.isNull()) {
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        step = {sign(physicalStep.x()), sign(physicalStep.y())};
    }
    return step;
}

namespace {

int floorDiv(int a, int b)
{
    // C++ division truncates towards zero, so one is taken off when there is a remainder and the
    // signs differ: -7 / 2 gives -4, not -3. Screens left of or above the origin need this.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int ceilTo(int v, int k)
{
    // Rounding up is rounding down the negated value: 5 with k 4 gives -(-2) * 4 = 8.
    return -floorDiv(-v, k) * k;
}

int floorTo(int v, int k)
{
    return floorDiv(v, k) * k;
}

} // namespace

QRect annotationViewRect(const QRect& selection, int step)
{
    // A step below 1 would break the division in floorDiv.
    const int k = std::max(1, step);
    const QRect s = selection.adjusted(1, 1, -1, -1);
    const int left = ceilTo(s.left(), k);
    const int top = ceilTo(s.top(), k);
    // Here right and bottom are exclusive edges, unlike QRect::right(). Selection (10, 10, 100x50)
    // with step 4 shrinks to (11, 11, 98x48), then snaps to left 12, right 108, top 12, bottom 56,
    // giving 96x44. The size stays at least 1 when no multiples fit.
    const int right = floorTo(s.left() + s.width(), k);
    const int bottom = floorTo(s.top() + s.height(), k);
    return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

} // namespace kv::snip
