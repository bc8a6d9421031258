#pragma once

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Small helpers shared by the X11 layer. They all work on the connection Qt
// uses, so windows we create and windows we query live on the same
// connection and every request is ordered with Qt's own.
namespace kv::win::x {

// Qt's xcb connection, or null when the application does not run on xcb
// (no QGuiApplication, another platform plugin).
xcb_connection_t* connection();
xcb_window_t rootWindow(xcb_connection_t* c);

// An atom by name, cached for the process (any thread, any connection to
// the same server); XCB_ATOM_NONE on failure.
xcb_atom_t atom(xcb_connection_t* c, const char* name);

// A reply that frees itself.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* raw)
{
    return Reply<T>(raw, &std::free);
}

// Waits for a void request sent with *_checked; returns the X error code,
// 0 on success.
int checkRequest(xcb_connection_t* c, xcb_void_cookie_t cookie);

// The 32-bit values of a property (CARDINAL, WINDOW, ATOM); empty when it is
// missing or has another format.
QList<quint32> cardinals(xcb_connection_t* c, xcb_get_property_cookie_t cookie);
xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                          xcb_atom_t type = XCB_ATOM_ANY, quint32 longLength = 1024);

} // namespace kv::win::x
