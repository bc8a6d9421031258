#pragma once

// Another X client that holds a passive grab of a key on the root window
// for as long as it lives, as another program's global shortcut does.

#include "platform/XConnection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace kv::test {

class OtherClient {
public:
    explicit OtherClient(xcb_keysym_t keysym)
        : conn_(xcb_connect(nullptr, nullptr))
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        keycode_ = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        const xcb_window_t root = win::x::rootWindow(conn_);
        grabbed_ = keycode_ != 0
                && win::x::checkRequest(conn_, xcb_grab_key_checked(conn_, 0, root, 0, keycode_, XCB_GRAB_MODE_ASYNC,
                                                                    XCB_GRAB_MODE_ASYNC))
                       == 0;
    }
    ~OtherClient() { xcb_disconnect(conn_); }
    bool holdsTheKey() const { return grabbed_; }

private:
    xcb_connection_t* conn_;
    xcb_keycode_t keycode_ = 0;
    bool grabbed_ = false;
};

} // namespace kv::test
