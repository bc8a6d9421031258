#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QDBusServiceWatcher;

namespace kv {

// The desktop's trays, the two kinds Qt can show an icon in: a
// StatusNotifierItem host behind org.kde.StatusNotifierWatcher on the
// session bus, and an XEmbed tray owning the _NET_SYSTEM_TRAY_S0
// selection. Qt decides once, when the first icon is made, whether the
// D-Bus tray is there; so the icon is made only once a tray is, and this
// says when one appears (a panel started after the program).
class TrayIconHosts : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TrayIconHosts(QObject* parent = nullptr);
    ~TrayIconHosts() override;

    // Whether a tray is there now (asks the bus and the X server).
    bool present() const;

Q_SIGNALS:
    // A tray may have appeared; present() tells.
    void changed();

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool statusNotifierHost() const;
    bool xembedTray() const;

    QDBusServiceWatcher* busWatcher_ = nullptr;
    quint32 manager_ = 0;
    quint32 selection_ = 0;
};

} // namespace kv
