#pragma once

#include <QKeySequence>
#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kv {

class TrayIconHosts;

// The notification-area icon and its menu: every entry only emits a
// signal, which the application routes. On X11 Qt shows it as a
// StatusNotifierItem when a watcher is on the session bus, else through
// an XEmbed tray; balloons then become desktop notifications. The icon is
// made when the desktop has a tray, or as soon as one appears.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon now when the desktop has a tray, else as soon as a
    // tray appears (iconShown() then).
    void show();
    // Whether the icon is in a tray.
    bool isAvailable() const;
    // A balloon at the icon; without a tray a desktop notification.
    void showMessage(const QString& title, const QString& text, int timeoutMs);
    void retranslate();
    void updateIcons();
    // Labels only: the global hotkeys belong to the hotkey manager.
    void setShortcuts(const QKeySequence& snip, const QKeySequence& paste, const QKeySequence& toggle);

    QMenu* menu() const { return menu_; }
    // Null until the desktop has a tray.
    QSystemTrayIcon* systemTrayIcon() const { return tray_; }

protected:
    // The menu retranslates itself when the language changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // A tray appeared after show() and holds the icon now.
    void iconShown();
    void snipRequested();
    void pasteRequested();
    void toggleRequested();
    void switchGroupRequested();
    void historyRequested();
    void settingsRequested();
    void quitRequested();

private:
    void trayChanged();
    void createTrayIcon();

    TrayIconHosts* hosts_ = nullptr;
    bool wanted_ = false;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* snip_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* toggle_ = nullptr;
    QAction* switchGroup_ = nullptr;
    QAction* history_ = nullptr;
    QAction* preferences_ = nullptr;
    QAction* quit_ = nullptr;
};

} // namespace kv
