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
    if (own_) {
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }
}

void WindowPropertyCache::close()
{
    notifier_.reset();
    if (own_)
        xcb_disconnect(c_);
    c_ = nullptr;
    own_ = false;
    entries_.clear();
    pending_.clear();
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
        entries_.remove(w);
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
    // nothing: its requests failed too, and receive() forgot it.
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        auto it = entries_.find(e->window);
        if (it == entries_.end())
            return;
        for (size_t i = 0; i < atoms_.size(); ++i)
            if (atoms_[i] == e->atom)
                (*it)[i].reset();
        return;
    }
    case XCB_DESTROY_NOTIFY:
        entries_.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        return;
    default:
        return;
    }
}

void WindowPropertyCache::ask(xcb_window_t window, std::initializer_list<int> properties)
{
    if (!c_)
        return;
    auto it = entries_.find(window);
    if (it == entries_.end()) {
        it = entries_.insert(window, Entry(specs_.size()));
        // Watched before anything is read: a change after the read is then
        // always reported.
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (keep_)
            watches_.emplace_back(window, xcb_change_window_attributes_checked(c_, window, XCB_CW_EVENT_MASK, &mask));
    }
    for (int p : properties)
        if (!(*it)[size_t(p)])
            pending_.push_back({window, p,
                                x::requestProperty(c_, window, atoms_[size_t(p)], types_[size_t(p)],
                                                   specs_[size_t(p)].length)});
}

void WindowPropertyCache::receive()
{
    for (const Pending& p : pending_) {
        bool ok = false;
        entries_[p.window][size_t(p.property)] = readProperty(c_, p.cookie, &ok);
        if (!ok)
            doomed_.insert(p.window);
    }
    pending_.clear();
    // Every later reply has arrived, so checking a watch waits for nothing.
    // A window that could not be watched, or whose values could not be read,
    // has vanished; its id may come back as another window, to be read afresh.
    for (const auto& [window, cookie] : watches_)
        if (x::checkRequest(c_, cookie) != 0)
            doomed_.insert(window);
    watches_.clear();
}

const PropertyValue& WindowPropertyCache::value(xcb_window_t window, int property) const
{
    static const PropertyValue none;
    const auto it = entries_.constFind(window);
    if (it == entries_.constEnd() || !(*it)[size_t(property)])
        return none;
    return *(*it)[size_t(property)];
}

void WindowPropertyCache::keepOnly(const QSet<xcb_window_t>& live)
{
    const quint32 none = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (live.contains(it.key())) {
            ++it;
            continue;
        }
        if (keep_)
            xcb_change_window_attributes(c_, it.key(), XCB_CW_EVENT_MASK, &none);
        it = entries_.erase(it);
    }
    if (own_)
        xcb_flush(c_);
}

} // namespace kv::win
