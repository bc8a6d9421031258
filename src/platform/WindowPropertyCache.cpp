#include "platform/WindowPropertyCache.h"

#include "platform/XConnection.h"

#include <QSocketNotifier>

#include <cstring>

namespace kv::win {

QList<quint32> PropertyValue::cardinals() const
{
    QList<quint32> values;
    if (format != 32)
        return values;
    values.resize(bytes.size() / 4);
    std::memcpy(values.data(), bytes.constData(), size_t(values.size()) * 4);
    return values;
}

PropertyValue readProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie, bool* ok)
{
    auto r = x::reply(xcb_get_property_reply(c, cookie, nullptr));
    if (ok)
        *ok = bool(r);
    if (!r)
        return {};
    return {r->type, r->format,
            QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                       xcb_get_property_value_length(r.get()))};
}

WindowPropertyCache::WindowPropertyCache(std::vector<PropertySpec> specs, bool keep)
    : specs_(std::move(specs)), keep_(keep)
{
    open();
}

WindowPropertyCache::~WindowPropertyCache()
{
    close();
}

void WindowPropertyCache::open()
{
    if (keep_) {
        xcb_connection_t* own = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(own))
            xcb_disconnect(own);
        else
            c_ = own, own_ = true;
    }
    if (!own_) {
        keep_ = false; // Qt reads the events of its own connection
        c_ = x::connection();
    }
    atoms_.clear();
    types_.clear();
    for (const PropertySpec& spec : specs_) {
        atoms_.push_back(c_ ? x::atom(c_, spec.name) : xcb_atom_t(XCB_ATOM_NONE));
        types_.push_back(c_ && spec.type ? x::atom(c_, spec.type) : xcb_atom_t(XCB_ATOM_ANY));
    }
    if (watching_)
        watchEvents();
}

void WindowPropertyCache::watchEvents()
{
    watching_ = true;
    if (!own_ || notifier_)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    readEvents(); // those that came before
}

void WindowPropertyCache::close()
{
    notifier_.reset();
    if (own_)
        xcb_disconnect(c_);
    c_ = nullptr;
    own_ = false;
    entries_.clear();
    dependents_.clear();
    pending_.clear();
    placing_.clear();
    watches_.clear();
    doomed_.clear();
}

void WindowPropertyCache::sync()
{
    if (!keep_) {
        entries_.clear();
        return;
    }
    for (xcb_window_t w : std::exchange(doomed_, {}))
        forget(w);
    if (xcb_connection_has_error(c_)) { // the server went away: start afresh
        close();
        open();
        return;
    }
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    readEvents();
}

void WindowPropertyCache::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        handle(event);
        free(event);
    }
}

void WindowPropertyCache::handle(const xcb_generic_event_t* event)
{
    // Errors (BadWindow for a window gone before it was watched) need
    // nothing: its requests failed too, and receive() doomed it.
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        auto it = entries_.find(e->window);
        if (it == entries_.end())
            return;
        for (size_t i = 0; i < atoms_.size(); ++i)
            if (atoms_[i] == e->atom)
                it->values[i].reset();
        return;
    }
    case XCB_CONFIGURE_NOTIFY:
        return moved(reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window);
    case XCB_MAP_NOTIFY:
        return moved(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
    case XCB_UNMAP_NOTIFY:
        return moved(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
    case XCB_REPARENT_NOTIFY:
        return moved(reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window);
    case XCB_GRAVITY_NOTIFY:
        return moved(reinterpret_cast<const xcb_gravity_notify_event_t*>(event)->window);
    case XCB_DESTROY_NOTIFY: {
        const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        moved(window);
        forget(window);
        dependents_.remove(window);
        return;
    }
    default:
        return;
    }
}

// The placement of the window and of every window below it is read again.
void WindowPropertyCache::moved(xcb_window_t window)
{
    if (auto it = entries_.find(window); it != entries_.end())
        it->placement.reset();
    for (xcb_window_t below : dependents_.value(window))
        if (auto it = entries_.find(below); it != entries_.end())
            it->placement.reset();
}

void WindowPropertyCache::unlink(xcb_window_t window)
{
    const auto it = entries_.find(window);
    if (it == entries_.end())
        return;
    for (xcb_window_t above : std::exchange(it->ancestors, {}))
        if (auto d = dependents_.find(above); d != dependents_.end() && (d->remove(window), d->isEmpty()))
            dependents_.erase(d);
}

void WindowPropertyCache::forget(xcb_window_t window)
{
    unlink(window);
    entries_.remove(window);
}

// Watched before anything of it is read: a change after the read is then
// always reported.
void WindowPropertyCache::watch(xcb_window_t window)
{
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    watches_.emplace_back(window, xcb_change_window_attributes_checked(c_, window, XCB_CW_EVENT_MASK, &mask));
}

void WindowPropertyCache::ask(xcb_window_t window, std::initializer_list<int> properties)
{
    if (!c_)
        return;
    auto it = entries_.find(window);
    if (it == entries_.end()) {
        it = entries_.insert(window, Entry{std::vector<std::optional<PropertyValue>>(specs_.size()), {}, {}});
        if (keep_)
            watch(window);
    }
    for (int p : properties)
        if (!it->values[size_t(p)])
            pending_.push_back({window, p,
                                x::requestProperty(c_, window, atoms_[size_t(p)], types_[size_t(p)],
                                                   specs_[size_t(p)].length)});
}

void WindowPropertyCache::askPlacement(xcb_window_t window)
{
    const auto it = entries_.constFind(window);
    if (c_ && it != entries_.constEnd() && !it->placement)
        placing_.append(window);
}

void WindowPropertyCache::receive()
{
    // Replies are read in the order of their requests: xcb looks a reply up
    // among those not yet read one by one, so reading later ones first costs
    // time that grows with the square of their number.
    for (const Pending& p : pending_) {
        bool ok = false;
        entries_[p.window].values[size_t(p.property)] = readProperty(c_, p.cookie, &ok);
        if (!ok)
            doomed_.insert(p.window);
    }
    pending_.clear();
    if (keep_)
        findAncestors(placing_);
    readPlacements();
    // Every later reply has arrived, so checking a watch waits for nothing.
    // A window that could not be watched, or whose values could not be read,
    // has vanished; its id may come back as another window, to be read afresh.
    for (const auto& [window, cookie] : watches_)
        if (x::checkRequest(c_, cookie) != 0)
            doomed_.insert(window);
    watches_.clear();
}

// Walks up from each window to the root, one level for all windows at a
// time, watching each ancestor before asking for its parent: a frame that
// moves, hides or is reparented later is then always reported.
void WindowPropertyCache::findAncestors(const QList<xcb_window_t>& windows)
{
    const xcb_window_t root = x::rootWindow(c_);
    QHash<xcb_window_t, QList<xcb_window_t>> found;
    QList<std::pair<xcb_window_t, xcb_window_t>> level; // (window placed, window asked)
    for (xcb_window_t w : windows) {
        unlink(w);
        level.append({w, w});
    }
    while (!level.isEmpty()) {
        QList<xcb_query_tree_cookie_t> cookies;
        for (const auto& [placed, asked] : level)
            cookies.append(xcb_query_tree(c_, asked));
        QList<std::pair<xcb_window_t, xcb_window_t>> next;
        for (qsizetype i = 0; i < level.size(); ++i) {
            auto tree = x::reply(xcb_query_tree_reply(c_, cookies[i], nullptr));
            if (!tree) {
                doomed_.insert(level[i].first);
                continue;
            }
            if (tree->parent == root || tree->parent == XCB_NONE)
                continue;
            found[level[i].first].append(tree->parent);
            watch(tree->parent);
            next.append({level[i].first, tree->parent});
        }
        level = next;
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        entries_[it.key()].ancestors = it.value();
        for (xcb_window_t above : it.value())
            dependents_[above].insert(it.key());
    }
}

// What decides whether a window shows and where, read after every window
// above it is watched.
void WindowPropertyCache::readPlacements()
{
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    const xcb_window_t root = x::rootWindow(c_);
    QList<Cookies> cookies;
    for (xcb_window_t w : placing_)
        cookies.append({xcb_get_window_attributes(c_, w), xcb_get_geometry(c_, w),
                        xcb_translate_coordinates(c_, w, root, 0, 0)});
    for (qsizetype i = 0; i < placing_.size(); ++i) {
        auto attributes = x::reply(xcb_get_window_attributes_reply(c_, cookies[i].attributes, nullptr));
        auto geometry = x::reply(xcb_get_geometry_reply(c_, cookies[i].geometry, nullptr));
        auto origin = x::reply(xcb_translate_coordinates_reply(c_, cookies[i].origin, nullptr));
        Placement place;
        place.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (geometry && origin)
            place.client = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        else
            doomed_.insert(placing_[i]);
        entries_[placing_[i]].placement = place;
    }
    placing_.clear();
}

const PropertyValue& WindowPropertyCache::value(xcb_window_t window, int property) const
{
    static const PropertyValue none;
    const auto it = entries_.constFind(window);
    if (it == entries_.constEnd() || !it->values[size_t(property)])
        return none;
    return *it->values[size_t(property)];
}

const Placement& WindowPropertyCache::placement(xcb_window_t window) const
{
    static const Placement none;
    const auto it = entries_.constFind(window);
    if (it == entries_.constEnd() || !it->placement)
        return none;
    return *it->placement;
}

void WindowPropertyCache::keepOnly(const QSet<xcb_window_t>& live)
{
    const quint32 none = 0;
    QList<xcb_window_t> gone;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        if (!live.contains(it.key()))
            gone.append(it.key());
    for (xcb_window_t w : gone) {
        forget(w);
        // A window that is still a frame above another stays watched.
        if (keep_ && !dependents_.contains(w))
            xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &none);
    }
    if (own_)
        xcb_flush(c_);
}

} // namespace kv::win
