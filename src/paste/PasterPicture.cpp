/*
 * Works out how large a pinned picture is shown and paints it, turned and mirrored, either
 * straight into a window or ahead of time into an image. Painting ahead goes through the same size
 * and paint functions as direct painting, so both give the same layout. The result records what it
 * was painted from, and a later paint compares that record with the window before using the
 * pixels. Nothing is kept between calls.
 */
#include "paste/PasterPicture.h"

#include "core/ScreenGeometry.h"

#include <QPainter>

#include <cmath>

namespace kv {

namespace {

// The tolerance absorbs floating-point noise: 100 * 1.25 = 125 passes, 101 * 1.25 = 126.25 does
// not.
bool wholeNumber(double value)
{
    return std::abs(value - std::round(value)) < 1e-9;
}

} // namespace

QSize pasterLogicalSize(const QImage& picture)
{
    if (picture.isNull())
        return QSize(1, 1);
    const double r = pictureRatio(picture);
    return QSize(roundHalfAwayFromZero(picture.width() / r), roundHalfAwayFromZero(picture.height() / r));
}

QSize pasterDisplaySize(const QImage& picture, double scale, int rotation)
{
    const QSize s = pasterLogicalSize(picture);
    // Rounding happens twice, first to logical pixels and then after scaling: 101 pixels at ratio
    // 2 give 51, and at scale 0.5 then 26.
    const QSize d(std::max(1, roundHalfAwayFromZero(s.width() * scale)),
                  std::max(1, roundHalfAwayFromZero(s.height() * scale)));
    return rotation % 180 ? d.transposed() : d;
}

QTransform pasterViewTransform(const PasterState& state, double scale)
{
    // Qt applies the call added last to a point first, so rotate stands at the end although the
    // turn comes before the mirroring.
    return QTransform().scale(state.flipH ? -scale : scale, state.flipV ? -scale : scale).rotate(state.rotation);
}

void paintPasterPicture(QPainter& p, const QImage& picture, const PasterState& state, QSize windowSize)
{
    const QRectF window(QPointF(0, 0), QSizeF(windowSize));
    p.setRenderHint(QPainter::Antialiasing);
    const bool unscaled = fuzzyEqual(state.scale, 1.0);
    if (state.rotation % 360 == 0 && !state.flipH && !state.flipV && unscaled) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(window, picture);
        return;
    }
    // Quarter turns and mirrors at scale 1 move whole pixels: filtering
    // would only blur what copy hands out exactly.
    p.setRenderHint(QPainter::SmoothPixmapTransform, !unscaled);
    // The picture fills the window exactly: an opaque window has no
    // background, so no fraction of a pixel may stay unpainted.
    p.translate(window.center());
    // The target rectangle already has the scaled size, so passing the state's scale here would
    // apply it twice. True keeps the translation to the centre.
    p.setTransform(pasterViewTransform(state, 1.0), true);
    // The rectangle is given as it is before the turn: a 300x200 window at 90 degrees draws
    // 200x300, which the turn makes 300x200.
    const QSizeF s = state.rotation % 180 ? window.size().transposed() : window.size();
    p.drawImage(QRectF(QPointF(-s.width() / 2, -s.height() / 2), s), picture);
}

bool PaintedPicture::standsFor(const QImage& picture, const PasterState& state, QSize windowSize, double ratio) const
{
    // The scale is not compared itself; it counts through the window size, rounded here as in
    // paintAhead.
    return !pixels.isNull() && source == picture.cacheKey() && rotation == state.rotation &&
           flipH == state.flipH && flipV == state.flipV && pixels.devicePixelRatio() == ratio &&
           pixels.size() == QSize(std::lround(windowSize.width() * ratio), std::lround(windowSize.height() * ratio));
}

PaintedPicture paintAhead(const QImage& picture, const PasterState& state, double ratio)
{
    // Written as a negation so that a ratio that is not a number is refused too.
    if (picture.isNull() || !state.annotations.isEmpty() || !(ratio > 0))
        return {};
    const QSize window = pasterDisplaySize(picture, state.scale, state.rotation);
    const double w = window.width() * ratio, h = window.height() * ratio;
    // The product is taken in double because the pixel count of a huge picture can exceed an int.
    if (!wholeNumber(w) || !wholeNumber(h) || w * h >= double(picture.width()) * picture.height())
        return {};
    PaintedPicture out;
    const bool translucent = picture.hasAlphaChannel();
    out.pixels = QImage(int(std::lround(w)), int(std::lround(h)),
                        translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    out.pixels.setDevicePixelRatio(ratio);
    out.pixels.fill(translucent ? Qt::transparent : Qt::black);
    {
        // The block ends the painter before the image is handed out.
        QPainter p(&out.pixels);
        paintPasterPicture(p, picture, state, window);
    }
    out.source = picture.cacheKey();
    out.rotation = state.rotation;
    out.flipH = state.flipH;
    out.flipV = state.flipV;
    return out;
}

} // namespace kv
