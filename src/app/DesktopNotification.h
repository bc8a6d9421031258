#pragma once

#include <QString>

namespace kv {

// Whether a notification service (org.freedesktop.Notifications) is on the
// session bus.
bool desktopNotificationsAvailable();
// Sends one notification without waiting for the service's answer;
// false when no service is there to show it.
bool sendDesktopNotification(const QString& title, const QString& text, int timeoutMs);

} // namespace kv
