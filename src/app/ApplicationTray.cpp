// The application's tray, its balloons and its language: created, wired
// and shown at their places in start-up (see Application.cpp).
#include "app/Application.h"

#include "app/CommandRouter.h"
#include "app/Languages.h"
#include "app/TerminalCommand.h"
#include "app/TrayIcon.h"
#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/Log.h"
#include "input/HotkeyManager.h"
#include "input/Hotkeys.h"

namespace kv {
namespace {

constexpr int kBalloonMs = 3000;

} // namespace

void Application::createTray()
{
    tray_ = std::make_unique<TrayIcon>();
}

void Application::connectTray()
{
    CommandRouter* r = router_.get();
    TrayIcon* t = tray_.get();
    connect(hotkeys_.get(), &HotkeyManager::hotkeyChanged, this, &Application::updateTrayShortcuts);
    connect(t, &TrayIcon::snipRequested, r, &CommandRouter::snipFromTray);
    connect(t, &TrayIcon::pasteRequested, r, &CommandRouter::pasteFromTray);
    connect(t, &TrayIcon::toggleRequested, r, &CommandRouter::toggleAllVisible);
    connect(t, &TrayIcon::switchGroupRequested, r, &CommandRouter::nextGroup);
    connect(t, &TrayIcon::historyRequested, r, &CommandRouter::showHistory);
    connect(t, &TrayIcon::settingsRequested, this, [this] { showSettingsPage(QStringLiteral("general")); });
    connect(t, &TrayIcon::quitRequested, this, &QCoreApplication::quit);
    connect(r, &CommandRouter::languageChangeRequested, this, &Application::reloadLanguage);
}

// Shows the icon; a desktop without any tray is told once, and the
// hotkeys and the command line keep working. A tray that appears later
// (a panel started after the program) gets the icon then.
void Application::showTray()
{
    connect(tray_.get(), &TrayIcon::iconShown, this, [] { logInfo("app", QStringLiteral("Tray icon shown")); });
    tray_->show();
    if (tray_->isAvailable()) {
        logInfo("app", QStringLiteral("Tray icon shown"));
        return;
    }
    logWarning("app", QStringLiteral("No system tray: the tray icon cannot be shown; hotkeys and the command line "
                                     "still work"));
    notifyUser(tr("No tray icon"), tr("This desktop shows no tray icons. Korvane keeps running: use its hotkeys, or "
                                      "\"%1 snip\" in a terminal.")
                                       .arg(terminalCommand()));
}

// The shortcuts only label the entries; an unregistered hotkey shows none.
void Application::updateTrayShortcuts()
{
    auto registered = [this](HotkeyAction action) {
        return hotkeys_->isRegistered(action) ? hotkeys_->sequence(action) : QKeySequence();
    };
    tray_->setShortcuts(registered(HotkeyAction::Snip), registered(HotkeyAction::Paste),
                        registered(HotkeyAction::TogglePasters));
}

void Application::greetOnFirstRun()
{
    if (!config_->get<bool>(keys::firstRun))
        return;
    auto keys = [this](HotkeyAction action) {
        const QKeySequence seq = hotkeys_->sequence(action);
        return seq.isEmpty() ? tr("(unset)") : seq.toString(QKeySequence::PortableText);
    };
    // Without a tray there is no icon to point to.
    const QString snip = keys(HotkeyAction::Snip), paste = keys(HotkeyAction::Paste);
    const QString text =
        tray_ && tray_->isAvailable()
            ? tr("Press %1 to snip, %2 to paste. The tray icon holds every command.").arg(snip, paste)
            : tr("Press %1 to snip, %2 to paste, or run \"%3 snip\" in a terminal.").arg(snip, paste, terminalCommand());
    notifyUser(tr("Korvane is running"), text);
    config_->setValue(keys::firstRun, false);
}

// A balloon for the user, always logged too.
void Application::notifyUser(const QString& title, const QString& text)
{
    logInfo("app", QStringLiteral("Notification: %1: %2").arg(title, text));
    if (tray_)
        tray_->showMessage(title, text, kBalloonMs);
}

void Application::reloadLanguage()
{
    installTranslators(this, config_->get<QString>(keys::language));
    if (tray_)
        tray_->retranslate();
}

} // namespace kv
