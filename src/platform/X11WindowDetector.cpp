#include "platform/X11WindowDetector.h"

#include "core/Log.h"
#include "platform/AtspiTree.h"
#include "platform/WindowPropertyCache.h"
#include "platform/XConnection.h"

#include <QtConcurrent/QtConcurrentRun>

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

constexpr const char* kDetectorCategory = "platform";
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

// The properties a snapshot reads, kept between snapshots (see
// WindowPropertyCache). WM_NAME is asked for only of windows without
// _NET_WM_NAME, and the process id only when a look-up through AT-SPI needs
// it: every request costs the X server time, and a snapshot may cover
// hundreds of windows.
enum Property {
    NetState, WmState, Type, Desktop, FrameExtents, GtkExtents, NetName, WmClass, WmName, // a window's
    Stacking, CurrentDesktop, // the root's
};

// In the order of Property.
std::vector<PropertySpec> snapshotProperties()
{
    return {
        {"_NET_WM_STATE", "ATOM"},
        {"WM_STATE"},
        {"_NET_WM_WINDOW_TYPE", "ATOM"},
        {"_NET_WM_DESKTOP", "CARDINAL"},
        {"_NET_FRAME_EXTENTS", "CARDINAL"},
        {"_GTK_FRAME_EXTENTS", "CARDINAL"},
        {"_NET_WM_NAME", "UTF8_STRING"},
        {"WM_CLASS"},
        {"WM_NAME"},
        {"_NET_CLIENT_LIST_STACKING", "WINDOW", 65536},
        {"_NET_CURRENT_DESKTOP", "CARDINAL"},
    };
}

// The atoms the filters compare against, looked up once per snapshot.
struct SnapshotAtoms {
    explicit SnapshotAtoms(xcb_connection_t* c)
        : hidden(x::atom(c, "_NET_WM_STATE_HIDDEN")), skipTaskbar(x::atom(c, "_NET_WM_STATE_SKIP_TASKBAR"))
    {
        for (const char* name : kToolTypes)
            toolTypes.append(x::atom(c, name));
    }
    xcb_atom_t hidden, skipTaskbar;
    QList<xcb_atom_t> toolTypes;
};

struct NameCookies {
    xcb_get_property_cookie_t netName, wmName, wmClass;
};

NameCookies requestNames(xcb_connection_t* c, xcb_window_t w)
{
    return {x::requestProperty(c, w, x::atom(c, "_NET_WM_NAME"), x::atom(c, "UTF8_STRING")),
            x::requestProperty(c, w, XCB_ATOM_WM_NAME), x::requestProperty(c, w, XCB_ATOM_WM_CLASS)};
}


constexpr int kMaxTitle = 511;

// _NET_WM_NAME (UTF-8); nullopt when the window has none or an empty one.
std::optional<QString> netTitle(const PropertyValue& net)
{
    if (net.format != 8 || net.bytes.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(net.bytes).left(kMaxTitle);
}

// WM_NAME is Latin-1 when typed STRING; other encodings are read as UTF-8.
QString wmTitle(const PropertyValue& wm)
{
    if (wm.format != 8)
        return {};
    return (wm.type == XCB_ATOM_STRING ? QString::fromLatin1(wm.bytes) : QString::fromUtf8(wm.bytes)).left(kMaxTitle);
}

// WM_CLASS holds "instance\0class\0"; the class is the window class name.
QString readClass(const PropertyValue& wmClass)
{
    if (wmClass.format != 8)
        return {};
    return QString::fromLocal8Bit(wmClass.bytes.split('\0').value(1)).left(255);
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

Inspected inspect(const WindowPropertyCache& cache, const SnapshotAtoms& a, xcb_window_t window,
                  const QSet<NativeWindow>& excluded, quint32 currentDesktop, bool haveCurrentDesktop)
{
    Inspected result;
    TopLevelWindow& w = result.window;
    w.info.window = window;
    const Placement& place = cache.placement(window);
    const auto property = [&](Property which) -> const PropertyValue& { return cache.value(window, which); };
    const QList<quint32> netState = property(NetState).cardinals();
    const QList<quint32> wmState = property(WmState).cardinals();
    const QList<quint32> types = property(Type).cardinals();
    const QList<quint32> desktop = property(Desktop).cardinals();
    const QList<quint32> frame = property(FrameExtents).cardinals();
    const QList<quint32> gtk = property(GtkExtents).cardinals();
    const std::optional<QString> title = netTitle(property(NetName));
    w.info.title = title.value_or(QString());
    result.needsWmName = !title;
    w.info.className = readClass(property(WmClass));

    const bool elsewhere = haveCurrentDesktop && !desktop.isEmpty() && desktop[0] != currentDesktop
        && desktop[0] != kAllDesktops;
    // ICCCM's IconicState also marks windows on other desktops (openbox).
    const bool iconic = netState.contains(a.hidden)
        || (wmState.value(0) == kIconicState && !elsewhere);
    // A WM unmaps minimised windows and those on other desktops; they still
    // count as visible, as they do for the user's task bar.
    const bool viewable = place.viewable;
    const bool tool = netState.contains(a.skipTaskbar)
        || std::any_of(types.begin(), types.end(), [&](quint32 t) { return a.toolTypes.contains(t); });

    if (excluded.contains(window))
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
    if (place.client) {
        w.client = *place.client;
        w.info.rect = frameBounds(w.client, frame, gtk);
    }
    if (w.info.rect.isEmpty())
        result.reason = QStringLiteral("empty bounds");
    return result;
}

// Asks for WM_NAME of the windows that have no _NET_WM_NAME, all at once;
// of filtered windows only when their debug lines need the title.
void readLegacyTitles(WindowPropertyCache& cache, QList<Inspected>& seen, bool debug)
{
    const auto asked = [debug](const Inspected& s) { return s.needsWmName && (debug || s.reason.isEmpty()); };
    for (const Inspected& s : seen)
        if (asked(s))
            cache.ask(xcb_window_t(s.window.info.window), {WmName});
    cache.receive();
    for (Inspected& s : seen)
        if (asked(s))
            s.window.info.title = wmTitle(cache.value(xcb_window_t(s.window.info.window), WmName));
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
QList<xcb_window_t> stackingOrder(WindowPropertyCache& cache, xcb_window_t root, bool* ok)
{
    xcb_connection_t* c = cache.connection();
    cache.ask(root, {Stacking, CurrentDesktop});
    cache.receive();
    const PropertyValue& stacking = cache.value(root, Stacking);
    QList<xcb_window_t> list;
    if (stacking.format == 32) {
        for (quint32 id : stacking.cardinals())
            list.append(xcb_window_t(id));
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

// Brings what is kept up to date and reads the windows of the stacking list,
// top-most first, with every property a snapshot looks at.
QList<xcb_window_t> readStackedWindows(WindowPropertyCache& cache, xcb_window_t* root, bool* ok)
{
    cache.sync();
    *root = x::rootWindow(cache.connection());
    QList<xcb_window_t> order = stackingOrder(cache, *root, ok);
    std::reverse(order.begin(), order.end()); // top-most first
    for (xcb_window_t w : order) {
        cache.ask(w, {NetState, WmState, Type, Desktop, FrameExtents, GtkExtents, NetName, WmClass});
        cache.askPlacement(w);
    }
    cache.receive();
    return order;
}

// Stops keeping and watching every window but these and the root.
void forgetAllBut(WindowPropertyCache& cache, const QList<xcb_window_t>& order, xcb_window_t root)
{
    QSet<xcb_window_t> live(order.begin(), order.end());
    live.insert(root);
    cache.keepOnly(live);
}

} // namespace

X11WindowDetector::X11WindowDetector() : X11WindowDetector(std::make_unique<AtspiTree>()) {}

X11WindowDetector::X11WindowDetector(std::unique_ptr<IAccessibilityTree> tree, bool keepWindows)
    : tree_(std::move(tree)), enabled_(!disabledByEnvironment()), keepWindows_(keepWindows)
{
}

X11WindowDetector::~X11WindowDetector()
{
    readAhead_.waitForFinished();
}

QList<WindowInfo> X11WindowDetector::windows() const
{
    QList<WindowInfo> list;
    for (const TopLevelWindow& w : windows_)
        list.append(w.info);
    return list;
}

QList<xcb_window_t> X11WindowDetector::readWindows(xcb_window_t* root, bool* ok)
{
    *ok = false;
    xcb_connection_t* qt = x::connection();
    if (!qt)
        return {};
    takeReadAhead();
    if (!cache_) {
        cache_ = std::make_unique<WindowPropertyCache>(snapshotProperties(), keepWindows_);
        cache_->watchEvents();
    }
    xcb_connection_t* c = cache_->connection();
    if (!c)
        return {};
    if (c != qt) // what this program changed before the snapshot counts too
        free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    return readStackedWindows(*cache_, root, ok);
}

void X11WindowDetector::prepare()
{
    // The first read of every window (and the watches on it and its frame)
    // is the dear part, tens of milliseconds with hundreds of windows: done
    // on a worker while the program is idle, a snip finds only what changed
    // since. The worker's cache has a connection of its own.
    if (cache_ || !keepWindows_ || prepareAsked_ || !x::connection())
        return;
    prepareAsked_ = true;
    readAhead_ = QtConcurrent::run([this] {
        ScopedTimer timer(kDetectorCategory, QStringLiteral("window list read ahead"));
        auto cache = std::make_unique<WindowPropertyCache>(snapshotProperties(), true);
        if (!cache->keeps())
            return; // on Qt's connection nothing is kept: nothing to read ahead
        bool ok = false;
        xcb_window_t root = XCB_NONE;
        const QList<xcb_window_t> order = readStackedWindows(*cache, &root, &ok);
        forgetAllBut(*cache, order, root);
        readAheadCache_ = std::move(cache);
    });
    readAheadWatcher_ = std::make_unique<QFutureWatcher<void>>();
    QObject::connect(readAheadWatcher_.get(), &QFutureWatcherBase::finished, readAheadWatcher_.get(),
                     [this] { takeReadAhead(); });
    readAheadWatcher_->setFuture(readAhead_);
}

void X11WindowDetector::takeReadAhead()
{
    readAhead_.waitForFinished();
    if (!readAheadCache_)
        return;
    if (!cache_) {
        cache_ = std::move(readAheadCache_);
        cache_->watchEvents(); // on this thread, from now on
    }
    readAheadCache_.reset();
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
        logInfo(kDetectorCategory, QStringLiteral("KV_DEBUG_WINDOWS: enumerating top-level windows"));
    int filtered = 0;
    bool ok = false;
    xcb_window_t root = XCB_NONE;
    const QList<xcb_window_t> order = readWindows(&root, &ok);
    xcb_connection_t* c = cache_ ? cache_->connection() : nullptr;
    if (!ok)
        logWarning(kDetectorCategory, QStringLiteral("window enumeration failed (%1)")
                                  .arg(c ? QStringLiteral("X error") : QStringLiteral("no X connection")));
    if (c && !order.isEmpty()) {
        const QList<quint32> current = cache_->value(root, CurrentDesktop).cardinals();
        const SnapshotAtoms atoms(c);
        QList<Inspected> seen;
        seen.reserve(order.size());
        for (xcb_window_t w : order)
            seen.append(inspect(*cache_, atoms, w, excluded, current.value(0), !current.isEmpty()));
        readLegacyTitles(*cache_, seen, debug);
        for (const Inspected& s : seen) {
            if (s.reason.isEmpty())
                windows_.append(s.window);
            else
                ++filtered;
            if (debug)
                logInfo(kDetectorCategory, s.reason.isEmpty()
                                       ? QStringLiteral("  kept     %1").arg(describe(s.window.info))
                                       : QStringLiteral("  filtered [%1] %2").arg(s.reason, describe(s.window.info)));
        }
    }
    if (c) {
        forgetAllBut(*cache_, order, root);
    }
    logInfo(kDetectorCategory,
            QStringLiteral("window snapshot: %1 windows (%2 filtered out)").arg(windows_.size()).arg(filtered));
}

bool X11WindowDetector::accessibilityReady()
{
    if (!initAttempted_) {
        initAttempted_ = true;
        if (!enabled_)
            logInfo(kDetectorCategory, QStringLiteral("AT-SPI control detection disabled"));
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
    const std::optional<QString> netName = netTitle(readProperty(c, names.netName));
    const QString wmName = wmTitle(readProperty(c, names.wmName));
    WindowInfo child{current, netName.value_or(wmName), readClass(readProperty(c, names.wmClass)), QRect(), true};
    if (!geometry || !origin)
        return std::nullopt;
    child.rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    return child.rect.isEmpty() ? std::nullopt : std::optional<WindowInfo>(child);
}

} // namespace kv::win
