#include "app/TrayIcon.h"

#include "app/DesktopNotification.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kv {
namespace {

struct Entry {
    QAction* TrayIcon::*action;
    const char* icon;
};

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , menu_(new QMenu)
{
    auto add = [this](void (TrayIcon::*signal)()) {
        QAction* a = menu_->addAction(QString());
        connect(a, &QAction::triggered, this, signal);
        return a;
    };
    snip_ = add(&TrayIcon::snipRequested);
    paste_ = add(&TrayIcon::pasteRequested);
    menu_->addSeparator();
    toggle_ = add(&TrayIcon::toggleRequested);
    switchGroup_ = add(&TrayIcon::switchGroupRequested);
    switchGroup_->setVisible(false); // reached through its hotkey only
    menu_->addSeparator();
    history_ = add(&TrayIcon::historyRequested);
    preferences_ = add(&TrayIcon::settingsRequested);
    menu_->addSeparator();
    quit_ = add(&TrayIcon::quitRequested);
    connect(menu_, &QMenu::aboutToShow, this, &TrayIcon::updateIcons);
    menu_->installEventFilter(this);
    updateIcons();
    retranslate();

    tray_ = new QSystemTrayIcon(icons::svg(QStringLiteral("tray"), QColor()), this);
    tray_->setContextMenu(menu_);
    tray_->setToolTip(QStringLiteral("Korvane"));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT snipRequested();
    });
}

TrayIcon::~TrayIcon()
{
    // The D-Bus tray exports the menu: detach it before it goes.
    tray_->hide();
    tray_->setContextMenu(nullptr);
    delete menu_;
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == menu_ && event->type() == QEvent::LanguageChange)
        retranslate();
    return QObject::eventFilter(watched, event);
}

void TrayIcon::show()
{
    tray_->show();
}

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::showMessage(const QString& title, const QString& text, int timeoutMs)
{
    if (tray_->isVisible() && isAvailable())
        tray_->showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
    else
        sendDesktopNotification(title, text, timeoutMs);
}

void TrayIcon::retranslate()
{
    snip_->setText(tr("Snip"));
    paste_->setText(tr("Paste"));
    toggle_->setText(tr("Hide/Show all pasters"));
    switchGroup_->setText(tr("Switch paster group"));
    history_->setText(tr("History..."));
    preferences_->setText(tr("Preferences..."));
    quit_->setText(tr("Quit"));
}

void TrayIcon::updateIcons()
{
    static constexpr Entry kEntries[] = {
        {&TrayIcon::snip_, "snip"},       {&TrayIcon::paste_, "pin"},          {&TrayIcon::toggle_, "hide"},
        {&TrayIcon::switchGroup_, "thumbnail"}, {&TrayIcon::history_, "history"}, {&TrayIcon::preferences_, "settings"},
        {&TrayIcon::quit_, "quit"},
    };
    const QColor tint = theme::iconColor();
    for (const Entry& e : kEntries)
        (this->*e.action)->setIcon(icons::svg(QString::fromLatin1(e.icon), tint));
}

void TrayIcon::setShortcuts(const QKeySequence& snip, const QKeySequence& paste, const QKeySequence& toggle)
{
    snip_->setShortcut(snip);
    paste_->setShortcut(paste);
    toggle_->setShortcut(toggle);
}

} // namespace kv
