#include "platform/X11WindowDetector.h"

#include "core/Log.h"
#include "platform/AtspiTree.h"
#include "platform/XConnection.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace kv {

std::unique_ptr<IWindowDetector> makeWindowDetector()
{
    return std::make_unique<win::X11WindowDetector>();
}

} // namespace kv

namespace kv::win {
namespace {

constexpr const char* kCategory = "platform";
constexpr int kMaxChildSteps = 16;
constexpr quint32 kAllDesktops = 0xffffffffu;
constexpr quint32 kIconicState = 3;

bool debugWindows()
{
    static const bool on = [] {
        bool ok = false;
        return qEnvironmentVariableIntValue("KV_DEBUG_WINDOWS", &ok) == 1 && ok;
    }();
    return on;
}

bool disabledByEnvironment()
{
    bool ok = false;
    return qEnvironmentVariableIntValue("KV_DISABLE_UIA", &ok) == 1 && ok;
}

// Window types that, like tool windows, are never picked.
const char* const kToolTypes[] = {
    "_NET_WM_WINDOW_TYPE_TOOLBAR",       "_NET_WM_WINDOW_TYPE_MENU",       "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_SPLASH",        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",       "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND"};

// The atoms a snapshot asks about, looked up once per snapshot rather than
// once per window.
struct SnapshotAtoms {
    explicit SnapshotAtoms(xcb_connection_t* c)
        : netState(x::atom(c, "_NET_WM_STATE")), wmState(x::atom(c, "WM_STATE")),
          type(x::atom(c, "_NET_WM_WINDOW_TYPE")), desktop(x::atom(c, "_NET_WM_DESKTOP")),
          frameExtents(x::atom(c, "_NET_FRAME_EXTENTS")), gtkExtents(x::atom(c, "_GTK_FRAME_EXTENTS")),
          netName(x::atom(c, "_NET_WM_NAME")), utf8(x::atom(c, "UTF8_STRING")),
          hidden(x::atom(c, "_NET_WM_STATE_HIDDEN")), skipTaskbar(x::atom(c, "_NET_WM_STATE_SKIP_TASKBAR"))
    {
        for (const char* name : kToolTypes)
            toolTypes.append(x::atom(c, name));
    }
    xcb_atom_t netState, wmState, type, desktop, frameExtents, gtkExtents, netName, utf8, hidden, skipTaskbar;
    QList<xcb_atom_t> toolTypes;
};

// The requests for one window, all sent before any reply is read. WM_NAME
// is asked for afterwards, only of windows without _NET_WM_NAME, and the
// process id only when a look-up through AT-SPI needs it: every request
// costs the X server time, and a snapshot may cover hundreds of windows.
struct Probe {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t netState, wmState, type, desktop, frameExtents, gtkExtents, netName, wmClass;
};

struct NameCookies {
    xcb_get_property_cookie_t netName, wmName, wmClass;
};

NameCookies requestNames(xcb_connection_t* c, xcb_window_t w)
{
    return {x::requestProperty(c, w, x::atom(c, "_NET_WM_NAME"), x::atom(c, "UTF8_STRING")),
            x::requestProperty(c, w, XCB_ATOM_WM_NAME), x::requestProperty(c, w, XCB_ATOM_WM_CLASS)};
}

Probe sendProbe(xcb_connection_t* c, const SnapshotAtoms& a, xcb_window_t root, xcb_window_t w)
{
    return {w,
            xcb_get_window_attributes(c, w),
            xcb_get_geometry(c, w),
            xcb_translate_coordinates(c, w, root, 0, 0),
            x::requestProperty(c, w, a.netState, XCB_ATOM_ATOM),
            x::requestProperty(c, w, a.wmState),
            x::requestProperty(c, w, a.type, XCB_ATOM_ATOM),
            x::requestProperty(c, w, a.desktop, XCB_ATOM_CARDINAL),
            x::requestProperty(c, w, a.frameExtents, XCB_ATOM_CARDINAL),
            x::requestProperty(c, w, a.gtkExtents, XCB_ATOM_CARDINAL),
            x::requestProperty(c, w, a.netName, a.utf8),
            x::requestProperty(c, w, XCB_ATOM_WM_CLASS)};
}

constexpr int kMaxTitle = 511;

// _NET_WM_NAME (UTF-8); nullopt when the window has none or an empty one.
std::optional<QString> netTitle(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    auto net = x::reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!net || net->format != 8 || xcb_get_property_value_length(net.get()) <= 0)
        return std::nullopt;
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(net.get())),
                             xcb_get_property_value_length(net.get()))
        .left(kMaxTitle);
}

// WM_NAME is Latin-1 when typed STRING; other encodings are read as UTF-8.
QString wmTitle(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    auto wm = x::reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!wm || wm->format != 8)
        return {};
    const auto* text = static_cast<const char*>(xcb_get_property_value(wm.get()));
    const int length = xcb_get_property_value_length(wm.get());
    return (wm->type == XCB_ATOM_STRING ? QString::fromLatin1(text, length) : QString::fromUtf8(text, length))
        .left(kMaxTitle);
}

QString readTitle(xcb_connection_t* c, const NameCookies& n)
{
    std::optional<QString> title = netTitle(c, n.netName);
    const QString legacy = wmTitle(c, n.wmName);
    return title ? *title : legacy;
}

// WM_CLASS holds "instance\0class\0"; the class is the window class name.
QString readClass(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    const QList<QByteArray> parts = x::propertyBytes(c, cookie).split('\0');
    return QString::fromLocal8Bit(parts.value(1)).left(255);
}

struct Inspected {
    TopLevelWindow window;
    QString reason;            // empty: kept
    bool needsWmName = false;  // no _NET_WM_NAME: the title comes from WM_NAME
};

QRect frameBounds(const QRect& client, const QList<quint32>& frame, const QList<quint32>& gtk)
{
    QRect r = client;
    if (frame.size() == 4) // left, right, top, bottom: the WM's decorations
        r.adjust(-int(frame[0]), -int(frame[2]), int(frame[1]), int(frame[3]));
    if (gtk.size() == 4) // client-side shadows, outside what the user sees
        r.adjust(int(gtk[0]), int(gtk[2]), -int(gtk[1]), -int(gtk[3]));
    return r.isValid() ? r : QRect();
}

Inspected inspect(xcb_connection_t* c, const SnapshotAtoms& a, const Probe& p, const QSet<NativeWindow>& excluded,
                  quint32 currentDesktop, bool haveCurrentDesktop)
{
    Inspected result;
    TopLevelWindow& w = result.window;
    w.info.window = p.window;
    auto attributes = x::reply(xcb_get_window_attributes_reply(c, p.attributes, nullptr));
    auto geometry = x::reply(xcb_get_geometry_reply(c, p.geometry, nullptr));
    auto origin = x::reply(xcb_translate_coordinates_reply(c, p.origin, nullptr));
    const QList<quint32> netState = x::cardinals(c, p.netState);
    const QList<quint32> wmState = x::cardinals(c, p.wmState);
    const QList<quint32> types = x::cardinals(c, p.type);
    const QList<quint32> desktop = x::cardinals(c, p.desktop);
    const QList<quint32> frame = x::cardinals(c, p.frameExtents);
    const QList<quint32> gtk = x::cardinals(c, p.gtkExtents);
    const std::optional<QString> title = netTitle(c, p.netName);
    w.info.title = title.value_or(QString());
    result.needsWmName = !title;
    w.info.className = readClass(c, p.wmClass);

    const bool elsewhere = haveCurrentDesktop && !desktop.isEmpty() && desktop[0] != currentDesktop
        && desktop[0] != kAllDesktops;
    // ICCCM's IconicState also marks windows on other desktops (openbox).
    const bool iconic = netState.contains(a.hidden)
        || (wmState.value(0) == kIconicState && !elsewhere);
    // A WM unmaps minimised windows and those on other desktops; they still
    // count as visible, as they do for the user's task bar.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    const bool tool = netState.contains(a.skipTaskbar)
        || std::any_of(types.begin(), types.end(), [&](quint32 t) { return a.toolTypes.contains(t); });

    if (excluded.contains(p.window))
        result.reason = QStringLiteral("excluded by caller");
    else if (!viewable && !iconic && !elsewhere)
        result.reason = QStringLiteral("not visible");
    else if (iconic)
        result.reason = QStringLiteral("minimized");
    else if (tool)
        result.reason = QStringLiteral("tool window");
    else if (elsewhere)
        result.reason = QStringLiteral("other desktop");
    if (!result.reason.isEmpty())
        return result;
    if (geometry && origin) {
        w.client = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        w.info.rect = frameBounds(w.client, frame, gtk);
    }
    if (w.info.rect.isEmpty())
        result.reason = QStringLiteral("empty bounds");
    return result;
}

// Asks for WM_NAME of the windows that have no _NET_WM_NAME, all at once;
// of filtered windows only when their debug lines need the title.
void readLegacyTitles(xcb_connection_t* c, QList<Inspected>& seen, bool debug)
{
    QList<std::pair<qsizetype, xcb_get_property_cookie_t>> asked;
    for (qsizetype i = 0; i < seen.size(); ++i)
        if (seen[i].needsWmName && (debug || seen[i].reason.isEmpty()))
            asked.append({i, x::requestProperty(c, xcb_window_t(seen[i].window.info.window), XCB_ATOM_WM_NAME)});
    for (const auto& [i, cookie] : asked)
        seen[i].window.info.title = wmTitle(c, cookie);
}

QString describe(const WindowInfo& w)
{
    return QStringLiteral("hwnd=0x%1 rect=%2,%3 %4x%5 class='%6' title='%7'")
        .arg(w.window, 0, 16)
        .arg(w.rect.x())
        .arg(w.rect.y())
        .arg(w.rect.width())
        .arg(w.rect.height())
        .arg(w.className, w.title);
}

// Under a window manager: its stacking list. Without one: the root's
// children, each replaced by the client below it that carries WM_STATE.
// Bottom to top, as X lists them.
QList<xcb_window_t> stackingOrder(xcb_connection_t* c, xcb_window_t root, bool* ok)
{
    auto stacking = x::reply(xcb_get_property_reply(
        c, x::requestProperty(c, root, x::atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 65536), nullptr));
    QList<xcb_window_t> list;
    if (stacking && stacking->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(stacking.get()));
        list = QList<xcb_window_t>(ids, ids + xcb_get_property_value_length(stacking.get()) / 4);
        *ok = true;
        return list;
    }
    auto tree = x::reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    *ok = bool(tree);
    if (!tree)
        return list;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    const xcb_atom_t wmState = x::atom(c, "WM_STATE");
    QList<xcb_get_property_cookie_t> states;
    QList<xcb_query_tree_cookie_t> subtrees;
    for (int i = 0; i < n; ++i) {
        states.append(x::requestProperty(c, children[i], wmState, XCB_ATOM_ANY, 2));
        subtrees.append(xcb_query_tree(c, children[i]));
    }
    // A child without WM_STATE is a frame: its client is the last of its own
    // children that has one. Every child's question is sent before any
    // answer is read.
    QList<QList<std::pair<xcb_window_t, xcb_get_property_cookie_t>>> inner(n);
    for (int i = 0; i < n; ++i) {
        const bool managed = !x::cardinals(c, states[i]).isEmpty();
        auto sub = x::reply(xcb_query_tree_reply(c, subtrees[i], nullptr));
        if (managed || !sub)
            continue;
        const xcb_window_t* grand = xcb_query_tree_children(sub.get());
        for (int k = 0; k < xcb_query_tree_children_length(sub.get()); ++k)
            inner[i].append({grand[k], x::requestProperty(c, grand[k], wmState, XCB_ATOM_ANY, 2)});
    }
    for (int i = 0; i < n; ++i) {
        xcb_window_t client = children[i];
        for (const auto& [window, cookie] : inner[i])
            if (!x::cardinals(c, cookie).isEmpty())
                client = window;
        list.append(client);
    }
    return list;
}

} // namespace

X11WindowDetector::X11WindowDetector() : X11WindowDetector(std::make_unique<AtspiTree>()) {}

X11WindowDetector::X11WindowDetector(std::unique_ptr<IAccessibilityTree> tree)
    : tree_(std::move(tree)), enabled_(!disabledByEnvironment())
{
}

X11WindowDetector::~X11WindowDetector() = default;

QList<WindowInfo> X11WindowDetector::windows() const
{
    QList<WindowInfo> list;
    for (const TopLevelWindow& w : windows_)
        list.append(w.info);
    return list;
}

void X11WindowDetector::snapshot(const QSet<NativeWindow>& excluded)
{
    windows_.clear();
    slowWindows_.clear();
    pidsRead_.clear();
    if (initAttempted_)
        tree_->reset();
    const bool debug = debugWindows();
    if (debug)
        logInfo(kCategory, QStringLiteral("KV_DEBUG_WINDOWS: enumerating top-level windows"));
    int filtered = 0;
    xcb_connection_t* c = x::connection();
    bool ok = false;
    QList<xcb_window_t> order;
    xcb_window_t root = XCB_NONE;
    if (c) {
        root = x::rootWindow(c);
        order = stackingOrder(c, root, &ok);
    }
    if (!ok)
        logWarning(kCategory, QStringLiteral("window enumeration failed (%1)")
                                  .arg(c ? QStringLiteral("X error") : QStringLiteral("no X connection")));
    std::reverse(order.begin(), order.end()); // top-most first
    if (c && !order.isEmpty()) {
        const QList<quint32> current =
            x::cardinals(c, x::requestProperty(c, root, x::atom(c, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL));
        const SnapshotAtoms atoms(c);
        QList<Probe> probes;
        probes.reserve(order.size());
        for (xcb_window_t w : order)
            probes.append(sendProbe(c, atoms, root, w));
        QList<Inspected> seen;
        seen.reserve(probes.size());
        for (const Probe& p : probes)
            seen.append(inspect(c, atoms, p, excluded, current.value(0), !current.isEmpty()));
        readLegacyTitles(c, seen, debug);
        for (const Inspected& s : seen) {
            if (s.reason.isEmpty())
                windows_.append(s.window);
            else
                ++filtered;
            if (debug)
                logInfo(kCategory, s.reason.isEmpty()
                                       ? QStringLiteral("  kept     %1").arg(describe(s.window.info))
                                       : QStringLiteral("  filtered [%1] %2").arg(s.reason, describe(s.window.info)));
        }
    }
    logInfo(kCategory,
            QStringLiteral("window snapshot: %1 windows (%2 filtered out)").arg(windows_.size()).arg(filtered));
}

bool X11WindowDetector::accessibilityReady()
{
    if (!initAttempted_) {
        initAttempted_ = true;
        if (!enabled_)
            logInfo(kCategory, QStringLiteral("AT-SPI control detection disabled"));
        else
            available_ = tree_->initialize();
    }
    return available_;
}

std::optional<WindowInfo> X11WindowDetector::windowAt(QPoint physical, bool detectControls)
{
    const auto top = std::find_if(windows_.begin(), windows_.end(),
                                  [&](const TopLevelWindow& w) { return w.info.rect.contains(physical); });
    if (top == windows_.end())
        return std::nullopt;
    if (!detectControls)
        return top->info;
    if (accessibilityReady()) {
        readPid(*top);
        if (auto control = findControl(*tree_, *top, physical, slowWindows_))
            return control;
    }
    if (auto child = childWindowAt(*top, physical))
        return child;
    return top->info;
}

void X11WindowDetector::readPid(TopLevelWindow& top)
{
    xcb_connection_t* c = x::connection();
    if (!c || pidsRead_.contains(top.info.window))
        return;
    pidsRead_.insert(top.info.window);
    const xcb_window_t w = xcb_window_t(top.info.window);
    top.pid = x::cardinals(c, x::requestProperty(c, w, x::atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL)).value(0);
}

std::optional<WindowInfo> X11WindowDetector::childWindowAt(const TopLevelWindow& top, QPoint physical)
{
    xcb_connection_t* c = x::connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = x::rootWindow(c);
    auto current = xcb_window_t(top.info.window);
    for (int step = 0; step < kMaxChildSteps; ++step) {
        auto r = x::reply(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, root, current, qint16(physical.x()), qint16(physical.y())), nullptr));
        if (!r || r->child == XCB_NONE || r->child == current)
            break;
        current = r->child;
    }
    if (current == top.info.window)
        return std::nullopt;
    const NameCookies names = requestNames(c, current);
    auto geometry = x::reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, current), nullptr));
    auto origin = x::reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, current, root, 0, 0), nullptr));
    WindowInfo child{current, readTitle(c, names), readClass(c, names.wmClass), QRect(), true};
    if (!geometry || !origin)
        return std::nullopt;
    child.rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return child.rect.isEmpty() ? std::nullopt : std::optional<WindowInfo>(child);
}

} // namespace kv::win
