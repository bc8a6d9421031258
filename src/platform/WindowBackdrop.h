#pragma once

#include "platform/PlatformInterfaces.h"

#include <QImage>

#include <xcb/xcb.h>

namespace kv::win {

// A picture an X window shows by itself from the moment it is mapped, and
// wherever it is exposed, before its owner has painted anything. The server
// reads it straight from shared memory as the window's background pixmap,
// so a full-screen picture costs no upload and no copy into a new backing
// store on the way to the screen.
class WindowBackdrop {
public:
    WindowBackdrop() = default;
    ~WindowBackdrop();
    WindowBackdrop(const WindowBackdrop&) = delete;
    WindowBackdrop& operator=(const WindowBackdrop&) = delete;

    // Makes an RGB32 image of the window's native size, in shared memory,
    // to paint the backdrop into. False, and no image, when the window
    // cannot have one: no X connection, no shared-memory pixmaps (a remote
    // server), or a visual that is not 32 bits per pixel.
    bool prepare(NativeWindow window);
    QImage& image() { return image_; }
    // The image becomes the window's background; false when the server
    // refused it (the window then shows what it showed before).
    bool apply();
    // The window goes back to having no background; the memory is given
    // back. Must run before the window is destroyed.
    void clear();

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    quint8 depth_ = 0;
    quint32 segment_ = 0; // the server's name for the image's memory
    QImage image_;
    bool applied_ = false;
};

} // namespace kv::win
