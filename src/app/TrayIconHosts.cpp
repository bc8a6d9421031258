/*
 * Tells whether the desktop has a tray by asking the session bus and the X server afresh at each
 * call, and signals when the answer may have changed. Three things lead to changed(): the watcher
 * service registering, its own signal that a host has registered, and an X client message caught
 * by the native event filter. Without a bus or an X connection that half reports no tray.
 */
#include "app/TrayIconHosts.h"

#include "platform/XConnection.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace kv {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr char kTraySelection[] = "_NET_SYSTEM_TRAY_S0";
constexpr int kBusTimeoutMs = 2000;

} // namespace

TrayIconHosts::TrayIconHosts(QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // A watcher that starts before its host says when the host comes.
        busWatcher_ = new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(busWatcher_, &QDBusServiceWatcher::serviceRegistered, this, &TrayIconHosts::changed);
        // The empty service name accepts the signal from any sender, so the subscription does not
        // depend on the watcher running yet.
        bus.connect(QString(), kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"), this,
                    SIGNAL(changed()));
    }
    // A new XEmbed tray announces itself to every client by a MANAGER
    // message on the root window, which Qt already listens to.
    if (xcb_connection_t* c = win::x::connection()) {
        manager_ = win::x::atom(c, "MANAGER");
        selection_ = win::x::atom(c, kTraySelection);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

TrayIconHosts::~TrayIconHosts()
{
    // instance() is null when the application object went first. Removing a filter that was never
    // installed does nothing.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TrayIconHosts::present() const
{
    // The X server is asked only when the bus has no host.
    return statusNotifierHost() || xembedTray();
}

// As Qt asks it: the watcher is there and says a host has registered.
bool TrayIconHosts::statusNotifierHost() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcher))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kBusTimeoutMs);
    // Get wraps the property in a D-Bus variant, hence the two-step unwrapping. An error or a
    // timeout is not a ReplyMessage and counts as no host.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
           && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool TrayIconHosts::xembedTray() const
{
    xcb_connection_t* c = win::x::connection();
    if (!c || selection_ == XCB_ATOM_NONE)
        return false;
    auto owner = win::x::reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool TrayIconHosts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!message || eventType != "xcb_generic_event_t")
        return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events made by SendEvent and is masked off: 0xa1 & 0x7f is 0x21, or 33,
    // the client message code.
    if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(ev);
    // The second data word names the selection that has a new owner, so announcements for other
    // selections are passed over.
    if (m->type == manager_ && m->format == 32 && m->data.data32[1] == selection_)
        QMetaObject::invokeMethod(this, &TrayIconHosts::changed, Qt::QueuedConnection); // not inside Qt's dispatch
    return false;
}

} // namespace kv

#include "moc_TrayIconHosts.cpp"
