/*
 * Asks the settings portal over the session bus for one value and waits for the answer. A missing
 * bus, an error reply and a value that is no number all end in nullopt, so the caller has one
 * "unknown" to handle.
 */
#include "platform/DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace kv::win {
namespace {

// The portal answers Read with a variant that older portals wrap once more.
std::optional<unsigned> unwrapUint(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const unsigned n = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

} // namespace

std::optional<unsigned> portalColorScheme(int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage msg = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    msg << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(msg, QDBus::Block, timeoutMs);
    // A timeout also arrives here, as an error message rather than a reply. The empty check
    // protects constFirst() below.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrapUint(reply.arguments().constFirst());
}

} // namespace kv::win
