/*
 * Reaches the desktop's notification service over D-Bus: a send first checks that the service is
 * registered on the session bus, then posts one Notify call.
 */
#include "app/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace kv {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

} // namespace

bool desktopNotificationsAvailable()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // interface() can be null, so it is tested before the service name is looked up through it.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
}

bool sendDesktopNotification(const QString& title, const QString& text, int timeoutMs)
{
    if (!desktopNotificationsAvailable())
        return false;
    QDBusMessage m = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                    kService, QStringLiteral("Notify"));
    // app name, replaces id, icon, summary, body, actions, hints, time-out
    m << QStringLiteral("Korvane") << 0u << QStringLiteral("dialog-information") << title << text << QStringList()
      << QVariantMap() << timeoutMs;
    // True means the message was queued for sending, not that a notification was shown.
    return QDBusConnection::sessionBus().send(m);
}

} // namespace kv
