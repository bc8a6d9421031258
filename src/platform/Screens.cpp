/*
 * Matches Qt's logical screens with the physical monitor rectangles X reports, and sends wheel
 * clicks and window moves to the X server. screens() passes the result of enumerateMonitors() to
 * matchScreensToMonitors(), which estimates a rectangle for a screen without a monitor.
 * forwardWheel() first looks for a window under the point that is not the program's own, then
 * clicks through XTest, or sends synthetic events where XTest or Shape is missing. No state is
 * kept here between calls.
 */
#include "platform/Screens.h"

#include "core/Log.h"
#include "platform/XConnection.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QWindow>

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xtest.h>

#include <limits>
#include <vector>

namespace kv {

QPoint physicalCursorPos(const QList<ScreenInfo>& screens)
{
    const QPoint logical = QCursor::pos();
    // Outside every screen the logical point would pass for a physical one;
    // extrapolate from the nearest screen instead.
    const ScreenInfo* screen = screenNearestLogical(screens, logical);
    return screen ? logicalToPhysical(logical, *screen) : logical;
}

} // namespace kv

namespace kv::win {

namespace {

// Only the size is scaled; the top left corner is taken over unchanged.
QRect scaledGeometry(const ScreenInfo& s)
{
    return {s.geometry.topLeft(), scaledSize(s.geometry.size(), s.devicePixelRatio)};
}

// Widened to 64 bits before subtracting, so neither the differences nor their squares overflow an
// int.
qint64 squaredDistance(QPoint a, QPoint b)
{
    const qint64 dx = qint64(a.x()) - b.x();
    const qint64 dy = qint64(a.y()) - b.y();
    return dx * dx + dy * dy;
}

int findByName(const QString& name, const QList<MonitorInfo>& monitors, const std::vector<bool>& used)
{
    for (int i = 0; i < monitors.size(); ++i)
        if (!used[size_t(i)] && monitors[i].deviceName == name)
            return i;
    return -1;
}

int findBySize(const QRect& scaled, const QList<MonitorInfo>& monitors, const std::vector<bool>& used)
{
    int best = -1;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (int i = 0; i < monitors.size(); ++i) {
        const QRect& m = monitors[i].rect;
        // Two pixels of slack absorb rounding: a monitor 2560 wide at ratio 1.5 is 1707 logical
        // pixels, which scale back to 2560.5.
        if (used[size_t(i)] || qAbs(m.width() - scaled.width()) > 2 || qAbs(m.height() - scaled.height()) > 2)
            continue;
        const qint64 d = squaredDistance(m.topLeft(), scaled.topLeft());
        // Among monitors of the same size the one with the nearest corner wins; on a tie the
        // earlier one stays.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

QList<MonitorInfo> randrMonitors(xcb_connection_t* c, xcb_window_t root, bool* ok)
{
    auto r = x::reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!r) {
        *ok = false;
        return {};
    }
    QList<xcb_get_atom_name_cookie_t> names;
    QList<MonitorInfo> monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        // The name requests go out together and their replies are read in the next loop, so the
        // names cost about one round trip instead of one per monitor. names[i] belongs to
        // monitors[i]; a failed name leaves deviceName empty but keeps the rectangle.
        names.append(xcb_get_atom_name(c, it.data->name));
        monitors.append({{}, QRect(it.data->x, it.data->y, it.data->width, it.data->height), bool(it.data->primary)});
    }
    for (int i = 0; i < monitors.size(); ++i) {
        auto name = x::reply(xcb_get_atom_name_reply(c, names[i], nullptr));
        if (name)
            monitors[i].deviceName = QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                                         xcb_get_atom_name_name_length(name.get()));
    }
    return monitors;
}

// Servers before RandR 1.5: every output that drives a CRTC is a monitor.
QList<MonitorInfo> randrOutputs(xcb_connection_t* c, xcb_window_t root, bool* ok)
{
    auto res = x::reply(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    // Collected before res is tested, so no reply is left waiting on the early return. Without
    // this reply the monitors are still listed, none of them as primary.
    auto primary = x::reply(xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr));
    if (!res) {
        *ok = false;
        return {};
    }
    QList<MonitorInfo> monitors;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(res.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(res.get()); ++i) {
        auto out = x::reply(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], res->config_timestamp), nullptr));
        if (!out || out->crtc == XCB_NONE)
            continue;
        auto crtc = x::reply(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, out->crtc, res->config_timestamp), nullptr));
        if (!crtc)
            continue;
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(out.get())),
                                               xcb_randr_get_output_info_name_length(out.get()));
        monitors.append({name, QRect(crtc->x, crtc->y, crtc->width, crtc->height),
                         primary && primary->output == outputs[i]});
    }
    return monitors;
}

} // namespace

// ok separates a failed query from one that found no monitors, and must not be null. It turns true
// once the RandR version is known; the helper called last sets it back to false if its own query
// fails.
QList<MonitorInfo> enumerateMonitors(bool* ok)
{
    *ok = false;
    xcb_connection_t* c = x::connection();
    if (!c)
        return {};
    // xcb shuts down the whole connection when a request of an absent extension is sent, so
    // presence is checked first. The returned data belongs to xcb and must not be freed, which is
    // why it is not wrapped in x::reply().
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present)
        return {};
    auto version = x::reply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version)
        return {};
    *ok = true;
    const xcb_window_t root = x::rootWindow(c);
    if (version->major_version > 1 || version->minor_version >= 5)
        return randrMonitors(c, root, ok);
    return randrOutputs(c, root, ok);
}

// Gives a monitor to at most one screen. Screens are served in list order, each by name first and
// then by size, so a monitor taken by an earlier screen is gone for the later ones.
QList<ScreenInfo> matchScreensToMonitors(QList<ScreenInfo> screens, const QList<MonitorInfo>& monitors)
{
    std::vector<bool> used(size_t(monitors.size()), false);
    for (ScreenInfo& s : screens) {
        const QRect scaled = scaledGeometry(s);
        int m = findByName(s.name, monitors, used);
        if (m < 0)
            m = findBySize(scaled, monitors, used);
        if (m >= 0)
            used[size_t(m)] = true;
        // With an empty monitor list, as after a failed query, every screen gets the estimate from
        // its Qt geometry.
        s.physical = m >= 0 ? monitors[m].rect : scaled;
    }
    return screens;
}

QList<ScreenInfo> screens()
{
    bool ok = false;
    const QList<MonitorInfo> monitors = enumerateMonitors(&ok);
    if (!ok)
        logWarning("platform", QStringLiteral("RandR monitor query failed, falling back to QScreen"));
    QList<ScreenInfo> list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The empty QRect is the physical rectangle, which matchScreensToMonitors() fills in.
    for (QScreen* screen : QGuiApplication::screens())
        list.append({screen->name(), screen->geometry(), QRect(), screen->devicePixelRatio(), screen == primary});
    return matchScreensToMonitors(list, monitors);
}

namespace {

// The X windows of this process's own top-level windows.
QSet<xcb_window_t> ownWindows()
{
    QSet<xcb_window_t> own;
    // winId() would create a native window for a QWindow that has none yet; testing handle() first
    // avoids that.
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle())
            own.insert(xcb_window_t(w->winId()));
    return own;
}

// A window and the point in that window's own coordinates; XCB_NONE means that none was found.
struct Target {
    xcb_window_t window = XCB_NONE;
    QPoint local;
};

// Walks from a top-level window (a WM frame or a client) down to the
// deepest viewable window under the root point; empty when the path passes
// through one of our windows.
Target descend(xcb_connection_t* c, xcb_window_t root, xcb_window_t top, QPoint p, const QSet<xcb_window_t>& own)
{
    Target t{top, {}};
    // Each round translates the root point into the current window and learns which child lies
    // under it. The limit bounds the round trips, as each level costs one.
    for (int step = 0; step < 16; ++step) {
        if (own.contains(t.window))
            return {};
        auto r = x::reply(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, root, t.window, qint16(p.x()), qint16(p.y())), nullptr));
        // No reply comes when the window was destroyed during the walk; the caller then tries the
        // next one down.
        if (!r)
            return {};
        t.local = QPoint(r->dst_x, r->dst_y);
        if (r->child == XCB_NONE)
            return t;
        t.window = r->child;
    }
    // Reached only when the limit ends the walk; the child chosen last has not been checked
    // against own yet.
    return own.contains(t.window) ? Target{} : t;
}

// Goes through the root's children itself, because X would name only the topmost child at the
// point, which may be ours. When descend() comes back empty, the next window further down gets its
// turn.
Target windowUnder(xcb_connection_t* c, QPoint p)
{
    const xcb_window_t root = x::rootWindow(c);
    auto tree = x::reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    QList<xcb_get_window_attributes_cookie_t> attrs;
    QList<xcb_get_geometry_cookie_t> geoms;
    // Both requests are sent for all children before any reply is read, so the cost does not grow
    // by a round trip per window.
    for (int i = 0; i < n; ++i) {
        attrs.append(xcb_get_window_attributes(c, children[i]));
        geoms.append(xcb_get_geometry(c, children[i]));
    }
    std::vector<bool> candidate(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        auto a = x::reply(xcb_get_window_attributes_reply(c, attrs[i], nullptr));
        auto g = x::reply(xcb_get_geometry_reply(c, geoms[i], nullptr));
        // X reports the size without the border but the position of the border's outer corner:
        // width 100 with border 2 covers 104 pixels. Input-only windows are passed over, since
        // they show nothing.
        candidate[size_t(i)] = a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT
            && QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width).contains(p);
    }
    const QSet<xcb_window_t> own = ownWindows();
    // query_tree lists the children bottom to top.
    for (int i = n - 1; i >= 0; --i) {
        if (!candidate[size_t(i)])
            continue;
        const Target t = descend(c, root, children[i], p, own);
        if (t.window != XCB_NONE)
            return t;
    }
    return {};
}

bool sendButton(xcb_connection_t* c, const Target& t, QPoint rootPos, quint8 button, bool press)
{
    xcb_button_press_event_t ev{};
    ev.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
    ev.detail = button;
    ev.time = XCB_CURRENT_TIME;
    ev.root = x::rootWindow(c);
    ev.event = t.window;
    ev.child = XCB_NONE;
    ev.root_x = qint16(rootPos.x());
    ev.root_y = qint16(rootPos.y());
    ev.event_x = qint16(t.local.x());
    ev.event_y = qint16(t.local.y());
    // state holds the buttons as they were just before the event: none for the press, the wheel
    // button itself for the release.
    ev.state = press ? 0 : quint16(button == 4 ? XCB_BUTTON_MASK_4 : XCB_BUTTON_MASK_5);
    ev.same_screen = 1;
    // Propagates like a real press to the first window whose client
    // selected button events.
    const auto cookie = xcb_send_event_checked(c, 1, t.window,
                                               XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                               reinterpret_cast<const char*>(&ev));
    return x::checkRequest(c, cookie) == 0;
}

// Our own viewable top-level windows under the root point that take input
// there (an input-transparent one is left alone).
QList<xcb_window_t> ownWindowsTakingInputAt(xcb_connection_t* c, QPoint p)
{
    QList<xcb_window_t> found;
    for (const xcb_window_t w : ownWindows()) {
        auto a = x::reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        auto g = x::reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        // A window on another X screen has a different root, and the point means nothing there.
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || g->root != x::rootWindow(c))
            continue;
        // The window manager may have put the window inside a frame, which makes g->x and g->y
        // relative to that frame; translating from the root avoids depending on them.
        auto at = x::reply(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, x::rootWindow(c), w, qint16(p.x()), qint16(p.y())), nullptr));
        if (!at || !QRect(0, 0, g->width, g->height).contains(at->dst_x, at->dst_y))
            continue;
        auto input = x::reply(xcb_shape_get_rectangles_reply(
            c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), nullptr));
        // An empty input region lets the pointer through. One rectangle is enough to count, even
        // if the point lies outside it.
        if (input && xcb_shape_get_rectangles_rectangles_length(input.get()) > 0)
            found.append(w);
    }
    return found;
}

bool hasExtension(xcb_connection_t* c, xcb_extension_t* id)
{
    const xcb_query_extension_reply_t* e = xcb_get_extension_data(c, id);
    return e && e->present;
}

// Real wheel clicks through XTest, which every client reads (XInput 2 ones
// included): our windows over the point take no input for the moment, so
// X delivers the clicks to the window under them.
bool fakeWheel(xcb_connection_t* c, QPoint p, quint8 button, int count)
{
    // Taken before any region is changed and used again for the restore. A window that was already
    // input-transparent is not in the list and so stays transparent.
    const QList<xcb_window_t> ours = ownWindowsTakingInputAt(c, p);
    for (const xcb_window_t w : ours)
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0, 0,
                             nullptr);
    const xcb_window_t root = x::rootWindow(c);
    // XTest buttons act where the pointer is, so the pointer is first moved to the point; detail 0
    // makes the coordinates absolute. It is not moved back afterwards.
    bool ok = x::checkRequest(c, xcb_test_fake_input_checked(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                                                            qint16(p.x()), qint16(p.y()), 0)) == 0;
    // A failure ends the clicks but does not return, so the input regions are restored in every
    // case.
    for (int i = 0; ok && i < count; ++i) {
        ok = x::checkRequest(c, xcb_test_fake_input_checked(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, root, 0,
                                                            0, 0)) == 0
             && x::checkRequest(c, xcb_test_fake_input_checked(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME,
                                                               root, 0, 0, 0)) == 0;
    }
    // Back to the default input region, the window's shape; checkRequest
    // waited for X to take the clicks first.
    for (const xcb_window_t w : ours)
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, w, 0, 0, XCB_NONE);
    // The restoring requests wait for no reply; without the flush they could sit in xcb's buffer
    // while our windows ignore the pointer.
    xcb_flush(c);
    return ok;
}

} // namespace

// Positive steps scroll up: 3 gives three clicks of button 4, -2 gives two of button 5. True means
// that X accepted the requests, not that a client scrolled.
bool forwardWheel(QPoint screenPos, int steps)
{
    xcb_connection_t* c = x::connection();
    if (!c || steps == 0)
        return false;
    // The XTest path needs this result too, though only as a test: with no foreign window under
    // the point, nothing is clicked.
    const Target target = windowUnder(c, screenPos);
    if (target.window == XCB_NONE)
        return false;
    const quint8 button = steps > 0 ? 4 : 5;
    if (hasExtension(c, &xcb_test_id) && hasExtension(c, &xcb_shape_id))
        return fakeWheel(c, screenPos, button, qAbs(steps));
    // A failure stops at once; clicks sent before it are not taken back.
    for (int i = 0; i < qAbs(steps); ++i)
        if (!sendButton(c, target, screenPos, button, true) || !sendButton(c, target, screenPos, button, false))
            return false;
    return true;
}

namespace {

// _NET_SUPPORTED on the root window lists the hints the window manager honours, as atoms.
bool windowManagerSupports(xcb_connection_t* c, xcb_window_t root, const char* hint)
{
    const QList<quint32> supported =
        x::cardinals(c, x::requestProperty(c, root, x::atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096));
    return supported.contains(x::atom(c, hint));
}

} // namespace

// Neither path asks for a raise or for focus. The request is sent without waiting, so the window
// may not have moved yet on return.
void moveWindowNoActivate(NativeWindow nativeWindow, QPoint physicalPos)
{
    xcb_connection_t* c = x::connection();
    if (!c || nativeWindow == 0)
        return;
    const auto window = xcb_window_t(nativeWindow);
    // Window managers set WM_STATE on the client windows they manage, so a value here means
    // managed. Its reply is read before the early return below, so none is left behind.
    const auto managedCookie = x::requestProperty(c, window, x::atom(c, "WM_STATE"), XCB_ATOM_ANY, 2);
    auto attributes = x::reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    const bool managed = !x::cardinals(c, managedCookie).isEmpty();
    if (!attributes)
        return;
    const xcb_window_t root = x::rootWindow(c);
    // The WM moves the windows it manages; others (override-redirect, not
    // yet mapped) take the position directly.
    if (managed && !attributes->override_redirect && windowManagerSupports(c, root, "_NET_MOVERESIZE_WINDOW")) {
        // StaticGravity (10) places the client itself, not its frame, at the
        // point; bits 8 and 9 say x and y are given; source 2 is a pager-like
        // tool, which a WM obeys without focus-stealing checks.
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = x::atom(c, "_NET_MOVERESIZE_WINDOW");
        // 10 + 256 + 512 + 8192 = 8970. The bits for width and height stay clear, so the window
        // keeps its size.
        ev.data.data32[0] = 10 | (1u << 8) | (1u << 9) | (2u << 12);
        // A negative coordinate travels as its two's complement: -5 becomes 4294967291 and is read
        // back as signed.
        ev.data.data32[1] = quint32(physicalPos.x());
        ev.data.data32[2] = quint32(physicalPos.y());
        // Sent to the root with these two masks, the message reaches the window manager, which
        // selects substructure redirection there.
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    } else {
        const quint32 values[] = {quint32(physicalPos.x()), quint32(physicalPos.y())};
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    xcb_flush(c);
}

} // namespace kv::win
