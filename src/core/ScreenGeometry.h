#pragma once

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The arithmetic of screens and pictures at a device pixel ratio, with the
// ratio always an explicit argument. Nothing here talks to X.
//
// X11 knows one coordinate system: the root window's physical pixels, in
// which monitors lie side by side and captures, hit tests and window moves
// happen. Qt's logical desktop scales each screen by its ratio but keeps
// the screen's native top-left and scales only its size: a 1920x1080
// monitor at x 1920 with ratio 1.5 is the logical screen (1920,0 1280x720).
// So a point maps by its offset from its screen's top-left, scaled, plus
// the other system's top-left. Every conversion rounds half away from zero.
namespace kv {

// One screen with its logical geometry and its rectangle in physical
// desktop pixels.
struct ScreenInfo {
    QString name;
    QRect geometry;
    QRect physical;
    double devicePixelRatio = 1.0;
    bool primary = false;
};

// Captured pixels in RGB32 at device pixel ratio 1, one pixel per physical
// desktop pixel, with where they lie. A null image and an empty rect on
// failure. Whoever shows the pixels decides the ratio to show them at.
struct CaptureResult {
    QImage image;
    QRect rect;
};

// The X protocol's range of desktop positions (16-bit signed). A position
// read from a file is clamped into it, which keeps right() and bottom()
// of anything placed there far from int overflow.
inline constexpr int kMinDesktopPos = -32768;
inline constexpr int kMaxDesktopPos = 32767;

// v + 0.5 for v >= 0, v - 0.5 below, truncated toward zero: 2.5 -> 3,
// -2.5 -> -3.
int roundHalfAwayFromZero(double v);
// A logical size in physical pixels at ratio, each side rounded.
QSize scaledSize(const QSize& logical, double ratio);

// A ratio of 0 or below (or not a number) counts as 1: an image or a
// stored record without a usable ratio is shown one pixel per pixel.
double usableRatio(double ratio);
// The picture's device pixel ratio, made usable.
double pictureRatio(const QImage& picture);

QPoint logicalToPhysical(QPoint p, const ScreenInfo& s);
// Maps the top-left corner as a point and scales the size.
QRect logicalToPhysical(const QRect& r, const ScreenInfo& s);
QPoint physicalToLogical(QPoint p, const ScreenInfo& s);
// Maps the top-left and the exclusive bottom-right corner as points.
QRect physicalToLogical(const QRect& r, const ScreenInfo& s);

// The first screen whose rectangle contains the point (edges included), or null.
const ScreenInfo* screenAtLogical(const QList<ScreenInfo>& screens, QPoint logical);
const ScreenInfo* screenAtPhysical(const QList<ScreenInfo>& screens, QPoint physical);
// The screen nearest to a logical point: the one containing it, else the
// one whose rectangle comes closest; null for no screens.
const ScreenInfo* screenNearestLogical(const QList<ScreenInfo>& screens, QPoint logical);

// The union of the physical rectangles; a null rectangle for no screens.
QRect physicalDesktopRect(const QList<ScreenInfo>& screens);

// Smallest step (1..8) of logical pixels that lands on whole physical
// pixels at this device pixel ratio; 1 when none does.
int alignStep(double devicePixelRatio);
// Floors each coordinate to a multiple of alignStep(ratio), negatives too.
QPoint alignDown(const QPoint& p, double devicePixelRatio);

} // namespace kv

Q_DECLARE_METATYPE(kv::ScreenInfo)
Q_DECLARE_METATYPE(kv::CaptureResult)
