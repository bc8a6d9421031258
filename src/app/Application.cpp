/*
 * Builds the program's long-lived components, connects them and runs the event loop. A start first
 * settles who holds the data folder and the instance channel, and hands its command line over and
 * exits if another instance does. Otherwise it opens the log and the configuration, creates the
 * components, wires their signals, and then registers hotkeys and restores pinned images. The
 * components hold plain pointers to one another while this class owns them, so the order of
 * creation and of destruction matters. The text recognition engine and the translator can be
 * replaced while the program runs, so the recognition flow asks for the current one at each use.
 */
#include "app/Application.h"

#include "app/CommandRouter.h"
#include "app/ConfigGatedSound.h"
#include "app/ExitSignals.h"
#include "app/ImageSaver.h"
#include "app/Languages.h"
#include "app/RouteAdapters.h"
#include "app/StartupReadAhead.h"
#include "app/MetaTypes.h"
#include "app/OcrFlow.h"
#include "app/OcrReadAhead.h"
#include "app/TrayIcon.h"
#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/HistoryManager.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/SingleInstance.h"
#include "input/HotkeyManager.h"
#include "input/Hotkeys.h"
#include "input/MouseHook.h"
#include "input/MouseTrigger.h"
#include "ocr/OcrEngineFactory.h"
#include "paste/PasterManager.h"
#include "platform/CrashHandler.h"
#include "platform/Elevation.h"
#include "platform/PlatformInterfaces.h"
#include "settings/SettingsDialog.h"
#include "snip/SnipperController.h"
#include "translate/Translator.h"
#include "ui/DialogStacking.h"
#include "ui/HistoryDialog.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QDBusConnection>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace kv {
namespace {

// 5 MiB, that is 5,242,880 bytes.
constexpr qint64 kLogMaxBytes = 5 * 1024 * 1024;
constexpr int kLogKeep = 3;
// The portable form does not depend on the interface language, so hotkeys read the same in every
// log.
QString portableText(const QKeySequence& seq)
{
    return seq.toString(QKeySequence::PortableText);
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Korvane"));
    setOrganizationName(QStringLiteral("Korvane"));
    setApplicationVersion(QString::fromLatin1(kAppVersion));
    // The program lives on in the tray: closing its last window must not end it, so quitting takes
    // an explicit quit().
    setQuitOnLastWindowClosed(false);
    registerMetaTypes();
    QIcon icon(QStringLiteral(":/icons/app.ico"));
    if (icon.isNull())
        icon = icons::svg(QStringLiteral("tray"), QColor());
    setWindowIcon(icon);
}

Application::~Application()
{
    // The log goes first; later lines fall back to Qt's message handler.
    closeLogFile();
    // What uses a component goes before the component: the read-ahead steps before the snipper and
    // pasters they call, the router before its targets and the saver, the pasters before the
    // history. config_ comes late because many of the others were given a pointer to it. dataLock_
    // is not reset here; as the first member it is destroyed last, so the data folder stays locked
    // until the rest is gone.
    exitSignals_.reset();
    ocrReadAhead_.reset();
    readAhead_.reset();
    ocrFlow_.reset();
    router_.reset();
    pasteTarget_.reset();
    snipTarget_.reset();
    saver_.reset(); // waits for saves still running
    settingsDialog_.clear();
    tray_.reset();
    translator_.reset();
    ocr_.reset();
    pasters_.reset();
    snipper_.reset();
    mouseTrigger_.reset();
    mouseHook_.reset();
    hotkeys_.reset();
    autoStart_.reset();
    sound_.reset();
    windowDetector_.reset();
    screenCapture_.reset();
    history_.reset();
    config_.reset();
    singleInstance_.reset();
}

int Application::run()
{
    // Drops the program name; what is forwarded or relaunched is the arguments alone.
    const QStringList args = arguments().mid(1);
    const CommandLineOptions options = parseArguments(args);
    // Must come before ensureDataDirs() and the lock, which work on the folder chosen here.
    if (!options.configDir.isEmpty())
        setDataDirOverride(options.configDir);

    // One instance per data folder, whichever channel it listens on: a
    // second one writes none of its files.
    const bool dataDirReady = ensureDataDirs();
    DataDirLock lock = lockDataDir();
    if (lock.heldElsewhere) {
        // Zero or more is the exit code of a start that ends here. -1 means the holder ended
        // meanwhile and lock, passed by reference, is now our own, so the start goes on.
        const int forwarded = forwardToDataDirOwner(args, lock);
        if (forwarded >= 0)
            return forwarded;
    }
    // Kept in a member so that the folder stays locked for the life of the application object.
    dataLock_ = std::move(lock.lock);
    removeChannelNote(); // left by an instance that was killed
    // The session bus (the tray and the notifications) takes a few round
    // trips to the bus daemon to connect: made meanwhile, off this thread.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });

    startup(options, dataDirReady);

    // Comes after startup(), which installs the crash handler this option is there to exercise.
    if (options.crashTest)
        win::raiseDeliberateCrash();

    // Decided before SingleInstance is created, so this process has not claimed the channel when
    // the elevated one starts.
    if (relaunchElevatedIfConfigured(args))
        return 0;

    singleInstance_ = std::make_unique<SingleInstance>(SingleInstance::defaultServerName());
    // A start with a different data folder gets past the lock but can still find the channel
    // taken, as one instance runs per login.
    if (!singleInstance_->isPrimary())
        return forwardToPrimary(args);
    // Written only by the primary instance, so the note names a channel that somebody listens on.
    writeChannelNote();
    // From the end of the event loop on, a command is told the program is
    // quitting rather than taken and lost.
    connect(this, &QCoreApplication::aboutToQuit, singleInstance_.get(),
            [this] { singleInstance_->refuseFromNowOn(QStringLiteral("Korvane is quitting")); });

    // Installed before the components exist: a logout signal that arrives
    // during start-up waits in the pipe and ends the loop as soon as it runs.
    exitSignals_ = std::make_unique<ExitSignals>();
    connect(exitSignals_.get(), &ExitSignals::exitRequested, this, [](int sig) {
        logInfo("app", QStringLiteral("Signal %1 received, quitting").arg(sig));
        QCoreApplication::quit();
    });

    // The order matters: connectSignals() uses the objects made by createComponents(), and
    // finishStartup() registers the hotkeys only once the router is connected to hear of a failed
    // registration.
    createComponents();
    connectSignals();
    finishStartup();
    // This start's own command line goes through the same router as a forwarded one, and needs the
    // targets that were set above.
    router_->handleArguments(args);
    startReadAhead();
    return exec();
}

// The restore of the pinned images comes first; then, one step per turn of
// the event loop, what the first snip, history browser, Preferences and
// text recognition would otherwise pay. The long steps run on workers.
void Application::startReadAhead()
{
    // The function tells the read-ahead whether pinned images are still being restored, so that
    // its steps can wait for them.
    readAhead_ = std::make_unique<StartupReadAhead>([this] { return pasters_->restoreInProgress(); });
    readAhead_->addStep([this] { windowDetector_->prepare(); });
    readAhead_->addStep([this] { snipper_->prepare(); });
    readAhead_->addStep([] { SettingsDialog::readAhead(); });
    for (const auto& step : HistoryDialog::readAheadSteps())
        readAhead_->addStep(step);
    readAhead_->start();
    // The text recognition models are read once a snip overlay or a pinned
    // image has the focus, a key press before the first Ctrl+T could want them.
    ocrReadAhead_ = std::make_unique<OcrReadAhead>([this] {
        // Looks up ocr_ when it is called and not when it is set up, so it prepares the engine in
        // use after a change of engine.
        if (ocr_)
            ocr_->prepare();
    });
}

void Application::startup(const CommandLineOptions& options, bool dataDirReady)
{
    // Goes to standard error because without a writable data folder there is no log to hold it.
    if (!dataDirReady) {
        std::fprintf(stderr, "korvane: cannot write to the data folder %s (%s): settings and history are not saved, "
                             "and there is no log file\n",
                     qPrintable(dataDir()), qPrintable(dataDirProblem()));
    }
    // Opened before the crash handler is installed, so that the warning about an earlier crash
    // reaches the log.
    openLogFile(logFilePath(), kLogMaxBytes, kLogKeep);
    installCrashHandler();
    logInfo("app", QStringLiteral("Korvane %1 starting, data folder %2").arg(applicationVersion(), dataDir()));
    // Must run before Config is created, which would otherwise read the data folder before the old
    // settings have arrived there.
    if (migrateFromProgramFolder())
        logInfo("app", QStringLiteral("Moved configuration from the program folder to %1").arg(dataDir()));
    config_ = std::make_unique<Config>(configFilePath());
    // Whether to log is itself a setting, so it can be applied only once the configuration is
    // open; the lines above come before it is known.
    setLogEnabled(config_->get<bool>(keys::logEnabled));
    if (!options.configDir.isEmpty())
        logInfo("app", QStringLiteral("Config directory overridden by --config"));
    // Done before the components exist, so that texts they translate while being built are already
    // in the chosen language.
    installTranslators(this, config_->get<QString>(keys::language));
}

void Application::installCrashHandler()
{
    win::CrashHandlerOptions options;
    options.dumpDir = crashesDir();
    options.keep = 5;
    options.version = applicationVersion();
    // If the handler cannot be installed, an earlier dump is not reported either.
    if (!win::installCrashHandler(options))
        return;
    const QString previous = win::previousCrashDump();
    if (!previous.isEmpty())
        logWarning("app", QStringLiteral("Korvane crashed last time, dump at %1").arg(previous));
}

// Returns true only when an elevated copy was started and this process should end. If elevation is
// not configured, is already in place or fails, the start goes on in this process.
bool Application::relaunchElevatedIfConfigured(const QStringList& args)
{
    if (!config_->get<bool>(keys::asAdmin) || win::isElevated())
        return false;
    // The platform says in one line why it does not elevate here.
    return win::relaunchElevated(args);
}

// Each constructor is given plain pointers to components made further up, so a component has to be
// created after those it uses. Moving a line up can pass a null pointer without any compiler
// error.
void Application::createComponents()
{
    // Measures this function alone, from here to its closing brace; opening the log and restoring
    // the pins are not included.
    ScopedTimer timer("app", QStringLiteral("Launch time"));
    history_ = std::make_unique<HistoryManager>(historyDir(), config_.get());
    history_->load();
    screenCapture_ = makeScreenCapture();
    windowDetector_ = makeWindowDetector();
    // Takes a function that makes the sound and not a finished one, which leaves it to the gate
    // when makeSound() runs.
    sound_ = std::make_unique<ConfigGatedSound>([] { return makeSound(soundDir()); }, config_.get());
    autoStart_ = makeAutoStart(QStringLiteral("Korvane"), QCoreApplication::applicationFilePath());
    hotkeys_ = std::make_unique<HotkeyManager>(config_.get());
    mouseHook_ = std::make_unique<MouseHook>();
    mouseTrigger_ = std::make_unique<MouseTrigger>(mouseHook_.get());
    snipper_ = std::make_unique<SnipperController>(screenCapture_.get(), windowDetector_.get(), sound_.get(),
                                                   config_.get(), history_.get());
    snipper_->setMouseHook(mouseHook_.get());
    pasters_ = std::make_unique<PasterManager>(history_.get(), sound_.get(), config_.get());
    // A function and not a value, because whether a snip is active changes while the pasters live.
    pasters_->setKeyboardKeeper([this] { return snipper_->isActive(); });
    // This and the translator's creation run again when the router asks for a change, so start-up
    // and a changed setting take the same path.
    rebuildOcrEngine();
    createTranslatorFromConfig();
    createTray();
    saver_ = std::make_unique<ImageSaver>(config_.get());
    router_ = std::make_unique<CommandRouter>(config_.get());
    router_->setImageSaver(saver_.get());
    router_->setMouseTrigger(mouseTrigger_.get(), mouseHook_.get());
    // The router knows only the target interfaces; these adapters pass its calls on to the pasters
    // and the snipper, and must outlive the router.
    pasteTarget_ = std::make_unique<PasterTarget>(pasters_.get());
    router_->setPasteTarget(pasteTarget_.get());
    snipTarget_ = std::make_unique<SnipperTarget>(snipper_.get());
    router_->setSnipTarget(snipTarget_.get());
    // Gets functions and not pointers: both objects are replaced when the settings change, and a
    // stored pointer would then dangle.
    ocrFlow_ = std::make_unique<OcrFlow>(
        config_.get(), [this] { return ocr_.get(); }, [this] { return translator_.get(); });
    router_->setHistory(history_.get());
    router_->applyTheme();
    logScreens();
}

// Runs once, after createComponents(): connecting again would deliver each signal twice. Qt drops
// a connection when its sender or its receiver is destroyed, so nothing is disconnected by hand.
// The lambdas that use this name it as context as well, which ties them to its life and its
// thread.
void Application::connectSignals()
{
    CommandRouter* r = router_.get();
    connect(hotkeys_.get(), &HotkeyManager::activated, r, &CommandRouter::onHotkey);
    connect(mouseTrigger_.get(), &MouseTrigger::triggered, r, &CommandRouter::onQuickDrag);
    connect(mouseTrigger_.get(), &MouseTrigger::released, r, &CommandRouter::onQuickDragReleased);
    connect(hotkeys_.get(), &HotkeyManager::registrationFailed, r, &CommandRouter::onHotkeyRegistrationFailed);
    connect(singleInstance_.get(), &SingleInstance::messageReceived, this, &Application::takeForwardedCommand);
    connect(snipper_.get(), &SnipperController::cancelled, r, &CommandRouter::onSnipCancelled);
    connect(config_.get(), &Config::changed, r, &CommandRouter::onConfigChanged);
    connect(snipper_.get(), &SnipperController::finished, r, &CommandRouter::onSnipFinished);
    connect(r, &CommandRouter::notify, this, &Application::notifyUser);
    connect(pasters_.get(), &PasterManager::requestCopy, r, &CommandRouter::copyImage);
    connect(pasters_.get(), &PasterManager::requestSave, r, [r](const QImage& image) { r->saveImage(image); });
    connect(pasters_.get(), &PasterManager::pasteFailed, this,
            [this](const QString& reason) { notifyUser(tr("Nothing to paste"), reason); });
    // Requests from a snip, by way of the router, and from a pinned image end in the same flow.
    connect(r, &CommandRouter::ocrRequested, ocrFlow_.get(), &OcrFlow::runOcr);
    connect(pasters_.get(), &PasterManager::requestOcr, ocrFlow_.get(), &OcrFlow::runOcr);
    connect(ocrFlow_.get(), &OcrFlow::settingsPageRequested, this, &Application::showSettingsPage);
    connect(r, &CommandRouter::ocrEngineChangeRequested, this, &Application::rebuildOcrEngine);
    connect(r, &CommandRouter::translatorChangeRequested, this, &Application::createTranslatorFromConfig);
    connect(r, &CommandRouter::settingsPageRequested, this, &Application::showSettingsPage);
    // arg() with both values fills the places in one pass, so a folder name that contains %2 is
    // not mistaken for a place to fill.
    connect(history_.get(), &HistoryManager::writeFailed, this, [this](const QString& folder, const QString& reason) {
        notifyUser(tr("Not saving"),
                   tr("Korvane cannot write to %1: %2. Pasters and history are not being saved.").arg(folder, reason));
    });
    connect(config_.get(), &Config::writeFailed, this, [this](const QString& folder, const QString& reason) {
        notifyUser(tr("Not saving"), tr("Korvane cannot write to %1: %2. Settings are not being saved.").arg(folder, reason));
    });
    connect(saver_.get(), &ImageSaver::failed, this, [this](const QString& path, const QString& reason) {
        notifyUser(tr("Image not saved"), tr("%1\n%2").arg(path, reason));
    });
    // The signal gives path, folder, reason, but the message wants folder, reason, path; the order
    // in arg() follows the message.
    connect(saver_.get(), &ImageSaver::savedElsewhere, this,
            [this](const QString& path, const QString& folder, const QString& reason) {
                notifyUser(tr("Saved in another folder"),
                           tr("The save folder %1 cannot be used: %2.\nThe image was saved as %3.").arg(folder, reason, path));
            });
    connectTray();
}

void Application::rebuildOcrEngine()
{
    // The old engine finishes (or fails) its requests before it goes.
    ocr_.reset();
    const QString configured = config_->get<QString>(keys::ocrEngine);
    // Must yield an engine, since the next statement dereferences it; a name that cannot be served
    // ends in a fallback and not in null.
    ocr_ = createOcrEngine(configured);
    // The engine that reads, which is not the configured one after a fallback.
    const QString inUse = ocrEngineId(*ocr_);
    // Case is ignored so that a configured name differing only in capitals is not logged as a
    // fallback.
    if (inUse.compare(configured, Qt::CaseInsensitive) == 0)
        logInfo("app", QStringLiteral("OCR engine: %1").arg(inUse));
    else
        logInfo("app", QStringLiteral("OCR engine: %1 (configured: %2)").arg(inUse, shownValue(configured)));
    // An open Preferences dialog still lists the languages of the old engine; with no dialog open
    // the cast gives null and there is nothing to update.
    if (auto* dialog = qobject_cast<SettingsDialog*>(settingsDialog_.data()))
        dialog->setOcrLanguages(ocr_->availableLanguages());
}

void Application::showSettingsPage(const QString& pageId)
{
    auto* dialog = qobject_cast<SettingsDialog*>(settingsDialog_.data());
    // The dialog deletes itself when closed and the QPointer then turns null, so the next request
    // builds a new one; while it is open, the same dialog only changes page.
    if (!dialog) {
        dialog = new SettingsDialog(config_.get(), hotkeys_.get(), autoStart_.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        ui::keepAbovePins(dialog);
        settingsDialog_ = dialog;
        dialog->setOcrEngines(ocrEngineChoices());
        // ocr_ is null while rebuildOcrEngine() destroys the old engine, because reset() clears
        // the pointer before it deletes the object. The list is then empty until the rebuild fills
        // it in.
        dialog->setOcrLanguages(ocr_ ? ocr_->availableLanguages() : QStringList());
    }
    dialog->showPage(pageId);
}

void Application::createTranslatorFromConfig()
{
    // The old client goes first: its pending requests end cancelled.
    translator_.reset();
    // As with the engine, the result must not be null: its name is logged right away.
    translator_ = createTranslator(config_.get());
    logInfo("app", QStringLiteral("Translator: %1").arg(translator_->name()));
}

void Application::logScreens()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The geometry is in device-independent pixels: a 3840x2160 screen at a ratio of 2 is
        // logged as 1920x1080, dpr 2.
        const QRect g = screen->geometry();
        logInfo("app", QStringLiteral("Screen %1: %2x%3 at (%4, %5), dpr %6%7")
                           .arg(screen->name())
                           .arg(g.width())
                           .arg(g.height())
                           .arg(g.x())
                           .arg(g.y())
                           .arg(screen->devicePixelRatio(), 0, 'g', -1)
                           .arg(screen == primary ? QStringLiteral(" [primary]") : QString()));
    }
}

// The last part of the start, with the signals already connected. Hotkeys are loaded before the
// tray's shortcuts are updated, so that the menu can show the loaded keys.
void Application::finishStartup()
{
    showTray();
    hotkeys_->loadFromConfig();
    for (HotkeyAction action : kHotkeyActions) {
        const QKeySequence seq = hotkeys_->sequence(action);
        // An action with no key assigned is left out of the log, so FAILED stands only for a key
        // that was set but could not be registered.
        if (seq.isEmpty())
            continue;
        logInfo("app", QStringLiteral("Hotkey %1 = %2 (%3)")
                           .arg(hotkeyDisplayName(action), portableText(seq),
                                hotkeys_->isRegistered(action) ? QStringLiteral("registered") : QStringLiteral("FAILED")));
    }
    updateTrayShortcuts();
    router_->applyQuickPinTrigger();
    // May still be going on when this returns; the read-ahead checks restoreInProgress() for that
    // reason.
    pasters_->restorePinned();
    greetOnFirstRun();
}

} // namespace kv

#include "moc_Application.cpp"
