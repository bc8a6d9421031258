/*
 * Converts points, sizes and rectangles between Qt's logical desktop and physical pixels, finds
 * the screen for a point, and aligns positions to whole physical pixels. The conversions share one
 * rounding function, so halves go the same way in both directions. Nothing is stored: the caller
 * passes in the screens, and a screen lookup returns a pointer into the caller's list, valid only
 * while that list stays unchanged.
 */
#include "core/ScreenGeometry.h"

#include <cmath>

namespace kv {

int roundHalfAwayFromZero(double v)
{
    return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5);
}

QSize scaledSize(const QSize& logical, double ratio)
{
    return {roundHalfAwayFromZero(logical.width() * ratio), roundHalfAwayFromZero(logical.height() * ratio)};
}

double usableRatio(double ratio)
{
    return ratio > 0 ? ratio : 1.0;
}

double pictureRatio(const QImage& picture)
{
    return usableRatio(picture.devicePixelRatio());
}

QPoint logicalToPhysical(QPoint p, const ScreenInfo& s)
{
    const double dpr = s.devicePixelRatio;
    // The offset is scaled, not the position: at ratio 1.5 with both origins at 1920, x 2020 gives
    // 100 * 1.5 + 1920 = 2070.
    return {roundHalfAwayFromZero((p.x() - s.geometry.x()) * dpr) + s.physical.x(),
            roundHalfAwayFromZero((p.y() - s.geometry.y()) * dpr) + s.physical.y()};
}

QRect logicalToPhysical(const QRect& r, const ScreenInfo& s)
{
    return {logicalToPhysical(r.topLeft(), s), scaledSize(r.size(), s.devicePixelRatio)};
}

QPoint physicalToLogical(QPoint p, const ScreenInfo& s)
{
    const double dpr = s.devicePixelRatio;
    return {roundHalfAwayFromZero((p.x() - s.physical.x()) / dpr) + s.geometry.x(),
            roundHalfAwayFromZero((p.y() - s.physical.y()) / dpr) + s.geometry.y()};
}

QRect physicalToLogical(const QRect& r, const ScreenInfo& s)
{
    const QPoint topLeft = physicalToLogical(r.topLeft(), s);
    // Rounding edges instead of the size keeps touching rectangles touching, but the width then
    // depends on position: at ratio 1.5 and origin 0, one pixel at x 0 becomes 1 wide, at x 1 it
    // becomes 0 wide.
    const QPoint bottomRight = physicalToLogical(QPoint(r.x() + r.width(), r.y() + r.height()), s);
    return {topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y())};
}

namespace {

const ScreenInfo* firstContaining(const QList<ScreenInfo>& screens, QPoint p, QRect ScreenInfo::*rect)
{
    for (const ScreenInfo& s : screens)
        if ((s.*rect).contains(p))
            return &s;
    return nullptr;
}

// Squared distance from a point to the nearest pixel of a rectangle; 0
// inside it.
qint64 distanceToRect(QPoint p, const QRect& r)
{
    const qint64 dx = qint64(p.x()) - qBound(r.left(), p.x(), r.right());
    const qint64 dy = qint64(p.y()) - qBound(r.top(), p.y(), r.bottom());
    return dx * dx + dy * dy;
}

} // namespace

const ScreenInfo* screenAtLogical(const QList<ScreenInfo>& screens, QPoint logical)
{
    return firstContaining(screens, logical, &ScreenInfo::geometry);
}

const ScreenInfo* screenAtPhysical(const QList<ScreenInfo>& screens, QPoint physical)
{
    return firstContaining(screens, physical, &ScreenInfo::physical);
}

const ScreenInfo* screenNearestLogical(const QList<ScreenInfo>& screens, QPoint logical)
{
    const ScreenInfo* nearest = nullptr;
    // Logical screens can leave gaps: with screens spanning 0..1279 and from 1920, x 1500 is 221
    // from the first and 420 from the second. On a tie the earlier screen stays.
    for (const ScreenInfo& s : screens)
        if (!nearest || distanceToRect(logical, s.geometry) < distanceToRect(logical, nearest->geometry))
            nearest = &s;
    return nearest;
}

QRect physicalDesktopRect(const QList<ScreenInfo>& screens)
{
    QRect desktop;
    for (const ScreenInfo& s : screens)
        desktop = desktop.united(s.physical);
    return desktop;
}

int alignStep(double devicePixelRatio)
{
    for (int i = 1; i <= 8; ++i) {
        const double v = i * devicePixelRatio;
        // The tolerance absorbs floating-point error in the product. Ratio 1.25 gives 1.25, 2.5,
        // 3.75, 5, so the step is 4.
        if (std::abs(v - roundHalfAwayFromZero(v)) < 1e-6)
            return i;
    }
    return 1;
}

QPoint alignDown(const QPoint& p, double devicePixelRatio)
{
    const int s = alignStep(devicePixelRatio);
    // C++ remainders keep the sign of v, hence the added s: for s 4, -3 gives (4 - 3) % 4 = 1 and
    // floors to -4.
    const auto floorTo = [s](int v) { return v - (s + v % s) % s; };
    return {floorTo(p.x()), floorTo(p.y())};
}

} // namespace kv
