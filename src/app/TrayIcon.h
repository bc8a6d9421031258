#pragma once

#include <QKeySequence>
#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace kv {

// The notification-area icon and its menu: every entry only emits a
// signal, which the application routes. On X11 Qt shows it as a
// StatusNotifierItem when a watcher is on the session bus, else through
// an XEmbed tray; balloons then become desktop notifications.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void show();
    // Whether the desktop has a tray to show the icon in.
    static bool isAvailable();
    // A balloon at the icon; without a tray a desktop notification.
    void showMessage(const QString& title, const QString& text, int timeoutMs);
    void retranslate();
    void updateIcons();
    // Labels only: the global hotkeys belong to the hotkey manager.
    void setShortcuts(const QKeySequence& snip, const QKeySequence& paste, const QKeySequence& toggle);

    QMenu* menu() const { return menu_; }
    QSystemTrayIcon* systemTrayIcon() const { return tray_; }

protected:
    // The menu retranslates itself when the language changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void snipRequested();
    void pasteRequested();
    void toggleRequested();
    void switchGroupRequested();
    void historyRequested();
    void settingsRequested();
    void quitRequested();

private:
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
