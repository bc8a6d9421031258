/*
 * Grabs the X root window, or a rectangle of it, as an opaque 32-bit image. The two public capture
 * calls go through captureX, which checks the root's pixel format, clips the request to the root,
 * fetches the pixels through shared memory or plain GetImage, and pads with black where the
 * request reached outside. If that yields no image, compose builds the desktop from Qt's own
 * per-screen grabs instead. prepareBuffers runs the same captureX on a worker thread, so the
 * destructor has to wait for that worker before the members go away.
 */
#include "platform/X11ScreenCapture.h"

#include "core/Log.h"
#include "platform/Screens.h"
#include "platform/ShmSegmentPool.h"
#include "platform/XConnection.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <xcb/shm.h>

#include <cstring>

namespace kv {

std::unique_ptr<IScreenCapture> makeScreenCapture()
{
    return std::make_unique<win::X11ScreenCapture>();
}

} // namespace kv

namespace kv::win {
namespace {

constexpr const char* kCategory = "platform";

// How the root window's pixels are laid out in a ZPixmap image.
enum class PixelLayout { Rgb32, Rgb16, Other };

// The defaults describe an unusable root: a layout of Other makes captureX give up.
struct RootFormat {
    PixelLayout layout = PixelLayout::Other;
    int depth = 0;
    int bitsPerPixel = 0;
    int scanlinePad = 32;
};

// Takes the depth from the first X screen, looks up how pixmaps of that depth are stored, then
// finds the root's visual for its colour masks. A layout is chosen only when size, depth and masks
// all match, since the fetchers do no channel swapping.
RootFormat rootFormat(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    RootFormat f;
    f.depth = screen->root_depth;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == f.depth) {
            f.bitsPerPixel = it.data->bits_per_pixel;
            f.scanlinePad = it.data->scanline_pad;
        }
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                visual = v.data;
    // Depth and bits per pixel are already filled in here, so captureX can name them in its error
    // message.
    if (!visual || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return f;
    if (f.bitsPerPixel == 32 && (f.depth == 24 || f.depth == 32) && visual->red_mask == 0xff0000
        && visual->green_mask == 0xff00 && visual->blue_mask == 0xff)
        f.layout = PixelLayout::Rgb32;
    else if (f.bitsPerPixel == 16 && f.depth == 16 && visual->red_mask == 0xf800 && visual->green_mask == 0x7e0
             && visual->blue_mask == 0x1f)
        f.layout = PixelLayout::Rgb16;
    return f;
}

// RGB32 promises 0xffRRGGBB, but the spare byte of a 24-bit visual is
// whatever the server left there (often 0). Qt copies it as alpha when it
// draws RGB32 onto ARGB32 targets, so snips could come out transparent.
void forceOpaque(uchar* data, size_t pixels)
{
    auto* p = reinterpret_cast<quint32*>(data);
    for (size_t i = 0; i < pixels; ++i)
        p[i] |= 0xff000000u;
}

void freeReply(void* reply)
{
    std::free(reply);
}

// With a broken connection xcb gives neither a reply nor an error, so a null e is reported as
// error 0. The caller still owns e and frees it.
QString xError(const char* what, const xcb_generic_error_t* e)
{
    return QStringLiteral("%1 failed (X error %2)").arg(QLatin1String(what)).arg(e ? e->error_code : 0);
}

// Three outcomes: an image, an error text, or neither. Neither means the path could not be used,
// and captureX then tries plain GetImage.
struct Fetch {
    QImage image;
    QString error; // set when the request failed
};

// Large captures are asked for in horizontal bands, all requested at once;
// as each band arrives a pool thread sets its alpha byte while the server
// copies the next one. A single pass over 33 MB would cost as much again
// as the server's copy.
int bandCount(const QRect& r)
{
    constexpr qint64 kBandBytes = 4 * 1024 * 1024;
    const qint64 bytes = qint64(r.width()) * r.height() * 4;
    // A 3840x2160 capture is 33,177,600 bytes, which gives 7 bands. The upper bound includes the
    // height so that no band is planned without a row, and small captures stay at 1.
    return int(qBound<qint64>(1, bytes / kBandBytes, qMin<qint64>(32, r.height())));
}

// Threads of the capture's own: behind a long job in Qt's global pool a
// capture would wait.
QThreadPool& alphaPool()
{
    // Captures on the worker and on the caller's thread can share this pool, so each one counts
    // its own bands with a semaphore; waiting for the whole pool would wait for the other's work
    // too.
    static QThreadPool pool;
    return pool;
}

// Assumes 4 bytes per pixel and rows without padding, so it may be called only for the Rgb32
// layout and a rectangle inside the root.
Fetch fetchShm(xcb_connection_t* c, xcb_window_t root, const QRect& r)
{
    const size_t stride = size_t(r.width()) * 4;
    const ShmSegment segment = shm::acquire(c, stride * size_t(r.height()));
    if (!segment.data)
        return {};
    const int bands = bandCount(r);
    // Rounded up so the bands cover every row: 2160 rows in 7 bands gives 309 each and 306 in the
    // last. Rounding can also leave fewer bands than planned (33 rows in 32 bands gives 17 of 2
    // rows or less), so the code below counts cookies, not bands.
    const int rowsPerBand = (r.height() + bands - 1) / bands;
    QList<xcb_shm_get_image_cookie_t> cookies;
    // The last argument is the byte offset in the segment where the server writes the band, so the
    // bands join up into one continuous image.
    for (int y = 0; y < r.height(); y += rowsPerBand)
        cookies.append(xcb_shm_get_image(c, root, qint16(r.x()), qint16(r.y() + y), quint16(r.width()),
                                         quint16(qMin(rowsPerBand, r.height() - y)), ~0u,
                                         XCB_IMAGE_FORMAT_Z_PIXMAP, segment.xid, quint32(size_t(y) * stride)));
    QString failure;
    QSemaphore done;
    int started = 0;
    for (int i = 0; i < cookies.size(); ++i) {
        // After one failure the capture is lost, but the other requests are already sent. Their
        // replies are discarded, or xcb would keep them queued.
        if (!failure.isEmpty()) {
            xcb_discard_reply(c, cookies[i].sequence);
            continue;
        }
        xcb_generic_error_t* error = nullptr;
        auto reply = x::reply(xcb_shm_get_image_reply(c, cookies[i], &error));
        if (!reply) {
            failure = xError("xcb_shm_get_image", error);
            std::free(error);
            continue;
        }
        // Must match the y used when band i was requested; both step by rowsPerBand.
        const int y = i * rowsPerBand;
        uchar* band = segment.data + size_t(y) * stride;
        const size_t pixels = size_t(qMin(rowsPerBand, r.height() - y)) * size_t(r.width());
        // With a single band there is no later one to overlap with, so handing it to a thread
        // would gain nothing.
        if (cookies.size() == 1) {
            forceOpaque(band, pixels);
            continue;
        }
        alphaPool().start([band, pixels, &done] {
            forceOpaque(band, pixels);
            done.release();
        });
        ++started;
    }
    // Also needed on the failure path: bands started earlier may still be writing to the segment
    // and will signal this function's local semaphore. With nothing started it returns at once.
    done.acquire(started); // the segment is not ours to give back before
    if (!failure.isEmpty()) {
        shm::release(segment);
        return {{}, failure};
    }
    return {shm::wrap(segment, r.width(), r.height()), {}};
}

// Handles both known layouts; the result is Format_RGB32 either way, so callers need not care
// which one the server uses.
Fetch fetchGetImage(xcb_connection_t* c, xcb_window_t root, const QRect& r, const RootFormat& f)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, qint16(r.x()), qint16(r.y()), quint16(r.width()),
                      quint16(r.height()), ~0u),
        &error);
    if (!reply) {
        const QString text = xError("GetImage", error);
        std::free(error);
        return {{}, text};
    }
    uchar* data = xcb_get_image_data(reply);
    const int pad = f.scanlinePad > 0 ? f.scanlinePad : 32;
    // Rows are padded to a multiple of scanlinePad bits. A row of 5 pixels at 16 bits is 80 bits,
    // padded to 96, so 12 bytes rather than 10.
    const qsizetype bytesPerLine = (qsizetype(r.width()) * f.bitsPerPixel + pad - 1) / pad * pad / 8;
    if (xcb_get_image_data_length(reply) < bytesPerLine * r.height()) {
        std::free(reply);
        return {{}, QStringLiteral("GetImage returned a short image")};
    }
    if (f.layout == PixelLayout::Rgb32) {
        // 32-bit pixels fill a row up to a 32-bit pad exactly, so all rows can be treated as one
        // run of pixels.
        forceOpaque(data, size_t(r.width()) * size_t(r.height()));
        // The image uses the reply's memory and frees it with the last copy.
        return {QImage(data, r.width(), r.height(), bytesPerLine, QImage::Format_RGB32, freeReply, reply), {}};
    }
    QImage converted =
        QImage(data, r.width(), r.height(), bytesPerLine, QImage::Format_RGB16).convertToFormat(QImage::Format_RGB32);
    // The conversion made its own copy of the pixels, so the reply is no longer needed.
    std::free(reply);
    return {converted, {}};
}

// An image of r's size, black where the clipped capture does not reach.
QImage placeOnBlack(const QImage& part, const QRect& clipped, const QRect& r)
{
    QImage whole(r.size(), QImage::Format_RGB32);
    if (whole.isNull())
        return whole;
    whole.fill(Qt::black);
    // Where the part starts inside the whole: for r at x = -10 and a part clipped to x = 0, it is
    // column 10. With a null part the loop copies nothing and the image stays black.
    const QPoint at = clipped.topLeft() - r.topLeft();
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(whole.scanLine(at.y() + y) + qsizetype(at.x()) * 4, part.constScanLine(y),
                    size_t(part.width()) * 4);
    return whole;
}

} // namespace

X11ScreenCapture::X11ScreenCapture(Method method) : method_(method) {}

X11ScreenCapture::~X11ScreenCapture()
{
    // The flag must be set before the wait. The worker looks at it only between its two captures,
    // so a capture already under way is finished first.
    stopPreparing_ = true;
    prepared_.waitForFinished();
}

QList<ScreenInfo> X11ScreenCapture::screens()
{
    return win::screens();
}

// Returns a null image on failure and leaves the fallback to the caller. logErrors silences the
// messages for attempts that are expected to repeat or that nobody is waiting for.
QImage X11ScreenCapture::captureX(const QRect& r, bool logErrors)
{
    if (r.isEmpty())
        return {};
    const auto fail = [&](const QString& text) {
        if (logErrors)
            logError(kCategory, text);
        return QImage();
    };
    xcb_connection_t* c = x::connection();
    if (!c)
        return fail(QStringLiteral("no X connection"));
    const xcb_window_t root = x::rootWindow(c);
    // Asked for on each capture, so a root resized since the last one is clipped to its present
    // size.
    auto geometry = x::reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
    if (!geometry)
        return fail(QStringLiteral("GetGeometry of the root window failed"));
    const RootFormat format = rootFormat(c);
    if (format.layout == PixelLayout::Other)
        return fail(QStringLiteral("unsupported root visual (depth %1, %2 bits per pixel)")
                        .arg(format.depth)
                        .arg(format.bitsPerPixel));

    // GetImage fails with BadMatch for any pixel outside the root window.
    const QRect clipped = r.intersected(QRect(0, 0, geometry->width, geometry->height));
    if (clipped.isEmpty())
        return placeOnBlack({}, clipped, r);
    Fetch fetched;
    if (method_ == Method::Auto && format.layout == PixelLayout::Rgb32 && shm::available(c))
        fetched = fetchShm(c, root, clipped);
    // Reached with no error when shared memory was not used or gave no image. A shared-memory
    // request that the server refused has its error set and is not repeated here.
    if (fetched.image.isNull() && fetched.error.isEmpty())
        fetched = fetchGetImage(c, root, clipped, format);
    if (fetched.image.isNull())
        return fail(fetched.error.isEmpty() ? QStringLiteral("X capture produced no image") : fetched.error);
    return clipped == r ? fetched.image : placeOnBlack(fetched.image, clipped, r);
}

// Screens are paired with Qt's by name; one that has no match or gives no grab stays black.
QImage X11ScreenCapture::compose(const QList<ScreenInfo>& screens, const QRect& desktop)
{
    QImage image(desktop.size(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::black);
    QPainter painter(&image);
    const QList<QScreen*> qtScreens = QGuiApplication::screens();
    for (const ScreenInfo& s : screens) {
        const auto it = std::find_if(qtScreens.begin(), qtScreens.end(),
                                     [&](const QScreen* q) { return q->name() == s.name; });
        if (it == qtScreens.end())
            continue;
        QImage grab = (*it)->grabWindow(0).toImage();
        if (grab.isNull())
            continue;
        // With the ratio at 1 the painter draws one image pixel per desktop pixel instead of
        // shrinking a high-DPI grab.
        grab.setDevicePixelRatio(1.0);
        const QRect target = s.physical.translated(-desktop.topLeft());
        if (grab.size() != target.size())
            grab = grab.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(target.topLeft(), grab);
    }
    painter.end();
    image.setDevicePixelRatio(1.0);
    return image;
}

CaptureResult X11ScreenCapture::captureVirtualDesktop()
{
    ScopedTimer timer(kCategory, QStringLiteral("captureVirtualDesktop"));
    const QList<ScreenInfo> list = screens();
    for (const ScreenInfo& s : list)
        logInfo(kCategory, QStringLiteral("QRect(%1,%2 %3x%4), NAME = \"%5\", DPI = %6, DPR = %7")
                               .arg(s.physical.x())
                               .arg(s.physical.y())
                               .arg(s.physical.width())
                               .arg(s.physical.height())
                               .arg(s.name)
                               .arg(roundHalfAwayFromZero(s.devicePixelRatio * 96))
                               .arg(QString::number(s.devicePixelRatio, 'g', 6)));
    const QRect desktop = physicalDesktopRect(list);
    if (desktop.isEmpty()) {
        logError(kCategory, QStringLiteral("virtual desktop is empty"));
        return {};
    }
    QImage image = method_ == Method::Composition ? QImage() : captureX(desktop, true);
    if (image.isNull()) {
        logWarning(kCategory, QStringLiteral("X capture failed, falling back to QScreen"));
        image = compose(list, desktop);
    }
    if (image.isNull())
        return {};
    logInfo(kCategory, QStringLiteral("Desktop: %1x%2, screens: %3")
                           .arg(desktop.width())
                           .arg(desktop.height())
                           .arg(list.size()));
    return {image, desktop};
}

void X11ScreenCapture::releaseBuffers()
{
    shm::drain();
}

// Two whole-desktop captures held at once: one segment for the capture, one
// for the overlay's backdrop. Each is written by the server and touched by
// us, so neither side takes a page fault in the first snip. A 4K desktop
// takes seconds on a loaded machine: on a worker, the screens read here.
void X11ScreenCapture::prepareBuffers()
{
    // Replacing the future of a running preparation would leave the destructor nothing to wait
    // for, so a second call does nothing until the first has ended.
    if (method_ != Method::Auto || prepared_.isRunning())
        return;
    const QRect desktop = physicalDesktopRect(screens());
    prepared_ = QtConcurrent::run([this, desktop] {
        ScopedTimer timer("snipper", QStringLiteral("prepare"));
        const QImage first = captureX(desktop, false);
        if (stopPreparing_)
            return;
        // first is still alive here, so its buffer is in use and this capture has to take another
        // one.
        const QImage second = captureX(desktop, false);
    });
}

CaptureResult X11ScreenCapture::captureRegion(const QRect& physical)
{
    if (physical.isEmpty())
        return {};
    if (method_ != Method::Composition) {
        // After the first failure later calls still try X first, only without logging.
        const QImage image = captureX(physical, !regionErrorLogged_);
        if (!image.isNull())
            return {image, physical};
        regionErrorLogged_ = true;
    }
    const QList<ScreenInfo> list = screens();
    const QRect desktop = physicalDesktopRect(list);
    const QImage composed = compose(list, desktop);
    if (composed.isNull())
        return {};
    // Moves the request into the composed image's coordinates: with a desktop starting at x =
    // -1920, x = -1900 becomes column 20. The returned rectangle is shifted back by the same
    // amount.
    const QRect part = physical.translated(-desktop.topLeft()).intersected(composed.rect());
    if (part.isEmpty())
        return {};
    QImage copy = composed.copy(part);
    copy.setDevicePixelRatio(1.0);
    return {copy, part.translated(desktop.topLeft())};
}

} // namespace kv::win
