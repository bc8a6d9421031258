/*
 * Gives the X11 layer its access to the display: Qt's own xcb connection, the root window,
 * interned atoms, and the reading of request errors and 32-bit properties. A property read comes
 * in two halves, requestProperty() to send and cardinals() to collect, so a caller can send
 * several requests before waiting for a reply.
 */
#include "platform/XConnection.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>

#include <cstring>

namespace kv::win::x {

xcb_connection_t* connection()
{
    if (!qGuiApp)
        return nullptr;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    // Qt opens the display's default screen; under Xvfb and Xorg that is
    // the first one.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // Atoms belong to the server, so one cache serves every connection to
    // it; the input hook asks from its own thread.
    static QMutex mutex;
    static QHash<QByteArray, xcb_atom_t> cache;
    const QByteArray key(name);
    {
        // The lock is not held during the round trip, so two threads may both intern a new name;
        // the server gives both the same atom.
        QMutexLocker lock(&mutex);
        if (auto it = cache.constFind(key); it != cache.constEnd())
            return *it;
    }
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(key.size()), name), nullptr));
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    // A failure is not cached, so the next call asks the server again.
    if (a != XCB_ATOM_NONE) {
        QMutexLocker lock(&mutex);
        cache.insert(key, a);
    }
    return a;
}

int checkRequest(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    if (!error)
        return 0;
    const int code = error->error_code;
    std::free(error);
    return code;
}

xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                          xcb_atom_t type, quint32 longLength)
{
    // longLength counts 4-byte units: the default of 1024 reads at most 4096 bytes.
    return xcb_get_property(c, 0, w, property, type, 0, longLength);
}

QList<quint32> cardinals(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    auto r = reply(xcb_get_property_reply(c, cookie, nullptr));
    QList<quint32> values;
    if (!r || r->format != 32)
        return values;
    // The length is in bytes: 12 bytes give 3 values.
    const int n = xcb_get_property_value_length(r.get()) / 4;
    values.resize(n);
    std::memcpy(values.data(), xcb_get_property_value(r.get()), size_t(n) * 4);
    return values;
}

} // namespace kv::win::x
