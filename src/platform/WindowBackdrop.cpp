#include "platform/WindowBackdrop.h"

#include "platform/ShmSegmentPool.h"
#include "platform/XConnection.h"

#include <xcb/shm.h>

namespace kv::win {
namespace {

// Whether the server makes pixmaps over shared memory in Z format (it may
// leave them out even when it has MIT-SHM); asked once per connection.
bool sharedPixmaps(xcb_connection_t* c)
{
    static xcb_connection_t* askedOn = nullptr;
    static bool answer = false;
    if (askedOn == c)
        return answer;
    askedOn = c;
    answer = false;
    if (!shm::available(c))
        return false;
    auto version = x::reply(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    answer = version && version->shared_pixmaps && version->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    return answer;
}

// RGB32 bytes are the window's pixels only at 32 bits per pixel, low byte
// first.
bool rgb32Depth(xcb_connection_t* c, quint8 depth)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32))
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    return false;
}

} // namespace

WindowBackdrop::~WindowBackdrop()
{
    clear();
}

bool WindowBackdrop::prepare(NativeWindow window)
{
    clear();
    xcb_connection_t* c = x::connection();
    if (!c || !window || !sharedPixmaps(c))
        return false;
    const auto w = xcb_window_t(window);
    auto geometry = x::reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0 || !rgb32Depth(c, geometry->depth))
        return false;
    const size_t stride = size_t(geometry->width) * 4;
    const ShmSegment segment = shm::acquire(c, stride * geometry->height);
    if (!segment.data)
        return false;
    image_ = shm::wrap(segment, geometry->width, geometry->height);
    if (image_.isNull())
        return false;
    connection_ = c;
    window_ = w;
    depth_ = geometry->depth;
    segment_ = segment.xid;
    return true;
}

bool WindowBackdrop::apply()
{
    if (image_.isNull() || applied_)
        return applied_;
    xcb_connection_t* c = connection_;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const auto made = xcb_shm_create_pixmap_checked(c, pixmap, window_, quint16(image_.width()),
                                                    quint16(image_.height()), depth_, segment_, 0);
    const auto set = xcb_change_window_attributes_checked(c, window_, XCB_CW_BACK_PIXMAP, &pixmap);
    // The window holds the pixmap now; the server frees it with the window
    // or when the background changes.
    xcb_free_pixmap(c, pixmap);
    const int madeError = x::checkRequest(c, made);
    applied_ = madeError == 0 && x::checkRequest(c, set) == 0;
    return applied_;
}

void WindowBackdrop::clear()
{
    if (applied_) {
        const quint32 none = XCB_BACK_PIXMAP_NONE;
        xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXMAP, &none);
        xcb_flush(connection_);
        applied_ = false;
    }
    // Only now may the memory hold another picture.
    image_ = QImage();
    connection_ = nullptr;
    window_ = 0;
}

} // namespace kv::win
