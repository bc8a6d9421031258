#include "snip/OverlayPainter.h"

#include <QPainter>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>

namespace kv::snip {
namespace {

// Threads of the overlay's own: the first frame must not queue behind a
// long job in Qt's global pool.
QThreadPool& bandPool()
{
    static QThreadPool pool;
    return pool;
}

// One band of rows [top, bottom) of target, which every band shares: the
// painter sees the whole image, clipped in device pixels to its rows, so
// each pixel is rasterised exactly as on the widget.
void paintBand(const QImage& target, const OverlayPicture& picture, int top, int bottom)
{
    // A second QImage over the same bytes: no copy, and no detach of the
    // caller's image from another thread.
    QImage view(const_cast<uchar*>(target.constBits()), target.width(), target.height(), target.bytesPerLine(),
                target.format());
    view.setDevicePixelRatio(picture.ratio);
    QPainter p(&view);
    p.setTransform(QTransform::fromScale(1 / picture.ratio, 1 / picture.ratio));
    p.setClipRect(QRect(0, top, view.width(), bottom - top));
    p.resetTransform();
    paintOverlay(p, picture);
}

} // namespace

void paintOverlayInBands(QImage& target, const OverlayPicture& picture)
{
    if (target.isNull())
        return;
    target.bits(); // detach here, on the caller's thread, if at all
    constexpr int kMinRows = 64;
    const int threads = std::max(1, QThread::idealThreadCount());
    const int bands = std::clamp(target.height() / kMinRows, 1, threads);
    const int rows = (target.height() + bands - 1) / bands;
    QSemaphore done;
    int started = 0;
    for (int top = rows; top < target.height(); top += rows) {
        const int bottom = std::min(target.height(), top + rows);
        bandPool().start([&target, &picture, &done, top, bottom] {
            paintBand(target, picture, top, bottom);
            done.release();
        });
        ++started;
    }
    paintBand(target, picture, 0, std::min(rows, target.height()));
    done.acquire(started);
}

} // namespace kv::snip
