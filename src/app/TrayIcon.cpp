/*
 * Keeps one menu for the object's whole life and attaches a tray icon to it once there is a tray
 * to hold it. show() records the wish in wanted_ and makes the icon if hosts_ finds a tray;
 * otherwise trayChanged() makes it when hosts_ reports one. The constructor ties each menu action
 * to one of this object's signals, while labels and icons are set by separate methods so that they
 * can be redone later.
 */
#include "app/TrayIcon.h"

#include "app/DesktopNotification.h"
#include "app/TrayIconHosts.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kv {
namespace {

// Pairs an action member with its icon name; a pointer to member lets one constant table serve any
// instance.
struct Entry {
    QAction* TrayIcon::*action;
    const char* icon;
};

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , hosts_(new TrayIconHosts(this))
    , menu_(new QMenu)
{
    // Actions start without text. retranslate() and updateIcons() use all seven pointers, so both
    // must run after the last add().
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
    // The tint comes from the theme, so the icons are set again each time the menu is about to
    // open.
    connect(menu_, &QMenu::aboutToShow, this, &TrayIcon::updateIcons);
    // Qt sends LanguageChange to widgets, which this object is not, so it listens in on the menu's
    // events.
    menu_->installEventFilter(this);
    updateIcons();
    retranslate();
    connect(hosts_, &TrayIconHosts::changed, this, &TrayIcon::trayChanged);
}

TrayIcon::~TrayIcon()
{
    // The D-Bus tray exports the menu: detach it before it goes.
    if (tray_) {
        tray_->hide();
        tray_->setContextMenu(nullptr);
    }
    // The menu has no parent, as a plain QObject cannot be a widget's, so it is deleted by hand.
    // tray_ is a child and goes later, in the QObject destructor.
    delete menu_;
}

// Qt picks the D-Bus tray or XEmbed for good when the first icon is made,
// so it is made only once a tray is there.
void TrayIcon::createTrayIcon()
{
    tray_ = new QSystemTrayIcon(icons::svgOnDemand(QStringLiteral("tray"), QColor()), this);
    tray_->setContextMenu(menu_);
    tray_->setToolTip(QStringLiteral("Korvane"));
    // Other reasons, such as a double or middle click, are ignored.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT snipRequested();
    });
    tray_->show();
}

void TrayIcon::trayChanged()
{
    // changed() can come before show() or more than once, so an unwanted or already made icon ends
    // it here. present() is asked last because it blocks on the bus and the X server.
    if (!wanted_ || tray_ || !hosts_->present())
        return;
    createTrayIcon();
    Q_EMIT iconShown();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == menu_ && event->type() == QEvent::LanguageChange)
        retranslate();
    // The event is only observed; the base returns false and the menu still handles it.
    return QObject::eventFilter(watched, event);
}

void TrayIcon::show()
{
    wanted_ = true;
    if (tray_)
        tray_->show();
    else if (hosts_->present())
        createTrayIcon();
}

// Asked of Qt only once the icon is made: the first question fixes its choice.
bool TrayIcon::isAvailable() const
{
    return tray_ && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::showMessage(const QString& title, const QString& text, int timeoutMs)
{
    if (tray_ && tray_->isVisible() && isAvailable())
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
    // Drawn when the menu is drawn or exported, at the sizes that asks for.
    const QColor tint = theme::iconColor();
    for (const Entry& e : kEntries)
        (this->*e.action)->setIcon(icons::svgOnDemand(QString::fromLatin1(e.icon), tint));
}

void TrayIcon::setShortcuts(const QKeySequence& snip, const QKeySequence& paste, const QKeySequence& toggle)
{
    snip_->setShortcut(snip);
    paste_->setShortcut(paste);
    toggle_->setShortcut(toggle);
}

} // namespace kv

#include "moc_TrayIcon.cpp"
