#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>

#include <xcb/xcb.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace kv::win {

// A property as the X server gave it; no type, format 0 and no bytes when
// the window has none or the request failed.
struct PropertyValue {
    xcb_atom_t type = XCB_ATOM_NONE;
    quint8 format = 0;
    QByteArray bytes;

    // The 32-bit values (CARDINAL, WINDOW, ATOM); empty for another format.
    QList<quint32> cardinals() const;
};

// Waits for the reply to a GetProperty request.
PropertyValue readProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie, bool* ok = nullptr);

// How a property is asked for: its name, the type asked for (null: any) and
// the most 32-bit units read.
struct PropertySpec {
    const char* name;
    const char* type = nullptr;
    quint32 length = 1024;
};

// Where a window is and whether it shows.
struct Placement {
    bool viewable = false;       // mapped, and every window above it too
    std::optional<QRect> client; // on the root, with its size; none when it could not be read
};

// Window properties and placements read on an X connection of its own and
// kept from one snapshot to the next. Every window read is watched, and so
// is every window between it and the root (its frame): the server reports
// each later change of a watched window's properties (PropertyNotify), and
// each move, resize, map, unmap, reparent or destruction (StructureNotify),
// so a value is asked again only once it has changed. Events are read at
// every sync(), and as they come once watchEvents() has been called.
//
// Without keeping (or when no connection of its own can be opened) it works
// on Qt's connection and asks every value afresh after each sync().
//
// It may be made and filled on a worker and then handed to the GUI thread;
// it is used by one thread at a time.
class WindowPropertyCache {
public:
    WindowPropertyCache(std::vector<PropertySpec> specs, bool keep);
    ~WindowPropertyCache();
    WindowPropertyCache(const WindowPropertyCache&) = delete;
    WindowPropertyCache& operator=(const WindowPropertyCache&) = delete;

    // The connection the values are read on (null without X).
    xcb_connection_t* connection() const { return c_; }
    // Whether values are kept between syncs (a connection of its own).
    bool keeps() const { return keep_; }
    // From now on the server's events are read as they come, while the
    // event loop of the calling thread runs.
    void watchEvents();

    // Makes the cache reflect every change the server carried out before
    // this call: one round trip, then every event it sent up to then.
    void sync();
    // Sends the requests for the given properties (indices into the list)
    // of a window whose values are not cached, watching a new window first.
    void ask(xcb_window_t window, std::initializer_list<int> properties);
    // Asks for the window's placement too at the next receive().
    void askPlacement(xcb_window_t window);
    // Reads the answers to every ask() since the last call, and the
    // placements asked for that are not cached.
    void receive();
    // The value read or kept; an empty one when not asked or not there.
    const PropertyValue& value(xcb_window_t window, int property) const;
    // The placement read or kept; not viewable and no rectangle when not asked.
    const Placement& placement(xcb_window_t window) const;
    // Forgets and stops watching every window outside `live`.
    void keepOnly(const QSet<xcb_window_t>& live);

private:
    struct Entry {
        std::vector<std::optional<PropertyValue>> values;
        std::optional<Placement> placement;
        QList<xcb_window_t> ancestors; // below the root, nearest first
    };
    struct Pending {
        xcb_window_t window;
        int property;
        xcb_get_property_cookie_t cookie;
    };

    void open();
    void close();
    void readEvents();
    void handle(const xcb_generic_event_t* event);
    void moved(xcb_window_t window);
    void unlink(xcb_window_t window); // from its ancestors
    void forget(xcb_window_t window);
    void watch(xcb_window_t window);
    void findAncestors(const QList<xcb_window_t>& windows);
    void readPlacements();

    std::vector<PropertySpec> specs_;
    std::vector<xcb_atom_t> atoms_;
    std::vector<xcb_atom_t> types_;
    bool keep_;
    bool own_ = false; // c_ is ours to close
    bool watching_ = false;
    xcb_connection_t* c_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    QHash<xcb_window_t, Entry> entries_;
    QHash<xcb_window_t, QSet<xcb_window_t>> dependents_; // ancestor -> the windows below it
    std::vector<Pending> pending_;
    QList<xcb_window_t> placing_;
    std::vector<std::pair<xcb_window_t, xcb_void_cookie_t>> watches_; // checked by receive()
    QSet<xcb_window_t> doomed_; // a request failed: forgotten at the next sync()
};

} // namespace kv::win
