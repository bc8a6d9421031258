#include "app/Application.h"

#include "app/ConfigGatedSound.h"
#include "app/ExitSignals.h"
#include "app/SnipOutput.h"
#include "core/Config.h"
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
#include "snip/SnipperController.h"
#include "translate/Translator.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace kv {
namespace {

constexpr qint64 kLogMaxBytes = 5 * 1024 * 1024;
constexpr int kLogKeep = 3;
constexpr int kForwardTimeoutMs = 1000;
// A second start whose command line could not be handed to the first one
// says so by its exit code, so scripts can tell.
constexpr int kForwardFailedExitCode = 2;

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
    setApplicationVersion(QStringLiteral("1.0.0"));
    setQuitOnLastWindowClosed(false);
    QIcon icon(QStringLiteral(":/icons/app.ico"));
    if (icon.isNull())
        icon = icons::svg(QStringLiteral("tray"), QColor());
    setWindowIcon(icon);
}

Application::~Application()
{
    // The log goes first; later lines fall back to Qt's message handler.
    closeLogFile();
    exitSignals_.reset();
    settingsDialog_.clear();
    historyDialog_.clear();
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
    const QStringList args = arguments().mid(1);
    const CommandLineOptions options = parseArguments(args);
    if (!options.configDir.isEmpty())
        setDataDirOverride(options.configDir);

    startup(options);

    if (options.crashTest)
        win::raiseDeliberateCrash();

    if (relaunchElevatedIfConfigured(args))
        return 0;

    singleInstance_ = std::make_unique<SingleInstance>(SingleInstance::defaultServerName());
    if (!singleInstance_->isPrimary()) {
        logInfo("app", QStringLiteral("Another instance owns the session, forwarding the command line"));
        if (singleInstance_->sendToPrimary(withAbsolutePaths(args, QDir::currentPath()), kForwardTimeoutMs))
            return 0;
        std::fputs("korvane: cannot reach the running instance\n", stderr);
        return kForwardFailedExitCode;
    }

    // Installed before the components exist: a logout signal that arrives
    // during start-up waits in the pipe and ends the loop as soon as it runs.
    exitSignals_ = std::make_unique<ExitSignals>();
    connect(exitSignals_.get(), &ExitSignals::exitRequested, this, [](int sig) {
        logInfo("app", QStringLiteral("Signal %1 received, quitting").arg(sig));
        QCoreApplication::quit();
    });

    createComponents();
    connectSignals();
    finishStartup();
    handleArguments(args);
    return exec();
}

void Application::startup(const CommandLineOptions& options)
{
    ensureDataDirs();
    openLogFile(logFilePath(), kLogMaxBytes, kLogKeep);
    installCrashHandler();
    logInfo("app", QStringLiteral("Korvane %1 starting, data folder %2").arg(applicationVersion(), dataDir()));
    if (migrateFromProgramFolder())
        logInfo("app", QStringLiteral("Moved configuration from the program folder to %1").arg(dataDir()));
    config_ = std::make_unique<Config>(configFilePath());
    setLogEnabled(config_->get<bool>("log_enabled", true));
    if (!options.configDir.isEmpty())
        logInfo("app", QStringLiteral("Config directory overridden by --config"));
}

void Application::installCrashHandler()
{
    win::CrashHandlerOptions options;
    options.dumpDir = crashesDir();
    options.keep = 5;
    options.version = applicationVersion();
    if (!win::installCrashHandler(options))
        return;
    const QString previous = win::previousCrashDump();
    if (!previous.isEmpty())
        logWarning("app", QStringLiteral("Korvane crashed last time, dump at %1").arg(previous));
}

bool Application::relaunchElevatedIfConfigured(const QStringList& args)
{
    if (!config_->get<bool>("as_admin", false) || win::isElevated())
        return false;
    logInfo("app", QStringLiteral("as_admin is set, relaunching elevated"));
    if (win::relaunchElevated(args))
        return true;
    logWarning("app", QStringLiteral("Elevation failed or was declined, continuing unelevated"));
    return false;
}

void Application::createComponents()
{
    ScopedTimer timer("app", QStringLiteral("Launch time"));
    history_ = std::make_unique<HistoryManager>(historyDir(), config_.get());
    history_->load();
    screenCapture_ = makeScreenCapture();
    windowDetector_ = makeWindowDetector();
    sound_ = std::make_unique<ConfigGatedSound>(makeSound(soundDir()), config_.get());
    autoStart_ = makeAutoStart(QStringLiteral("Korvane"), QCoreApplication::applicationFilePath());
    hotkeys_ = std::make_unique<HotkeyManager>(config_.get());
    mouseHook_ = std::make_unique<MouseHook>();
    mouseTrigger_ = std::make_unique<MouseTrigger>(mouseHook_.get());
    snipper_ = std::make_unique<SnipperController>(screenCapture_.get(), windowDetector_.get(), sound_.get(),
                                                   config_.get(), history_.get());
    snipper_->setMouseHook(mouseHook_.get());
    pasters_ = std::make_unique<PasterManager>(history_.get(), sound_.get(), config_.get());
    rebuildOcrEngine();
    createTranslatorFromConfig();
    applyTheme();
    logScreens();
}

void Application::connectSignals()
{
    connect(config_.get(), &Config::changed, this, [this](const QString& key) { onConfigChanged(key); });
    connect(hotkeys_.get(), &HotkeyManager::registrationFailed, this,
            [this](HotkeyAction action, const QKeySequence& seq, const QString& reason) {
                onHotkeyRegistrationFailed(action, seq, reason);
            });
    connect(singleInstance_.get(), &SingleInstance::messageReceived, this,
            [this](const QStringList& args) { handleArguments(args); });
    connectSnipper();
}

// The snip hotkeys, the Win + left drag and finished snips.
void Application::connectSnipper()
{
    connect(hotkeys_.get(), &HotkeyManager::activated, this, [this](HotkeyAction action) {
        SnipRequest request;
        switch (action) {
        case HotkeyAction::Snip:
            break;
        case HotkeyAction::Paste:
            if (snipper_->isActive())
                snipper_->pasteSelection();
            else
                pasters_->pasteFromClipboard();
            return;
        case HotkeyAction::SnipAndCopy:
            request.finishOnRelease = true;
            break;
        case HotkeyAction::SnipToFile:
            request.dest = int(SnipDestination::File);
            break;
        case HotkeyAction::SnipFullscreen:
            request.fullscreen = true;
            break;
        case HotkeyAction::Ocr:
            request.dest = int(SnipDestination::Ocr);
            break;
        default:
            return;
        }
        snipper_->start(request);
    });
    connect(mouseTrigger_.get(), &MouseTrigger::triggered, this, [this](QPoint physPos) {
        SnipRequest request;
        request.dest = int(SnipDestination::Pin);
        request.dragStart = physPos;
        snipper_->start(request);
    });
    connect(mouseTrigger_.get(), &MouseTrigger::released, snipper_.get(), &SnipperController::finishQuickDrag);
    connect(snipper_.get(), &SnipperController::finished, this,
            [this](const SnipResult& result) {
                deliverSnipResult(result, config_.get());
                if (result.dest == int(SnipDestination::Pin))
                    pasters_->pasteImage(result.image, result.selectionPhys.topLeft());
            });
}

void Application::onConfigChanged(const QString& key)
{
    if (key == QLatin1String("log_enabled"))
        setLogEnabled(config_->get<bool>("log_enabled", true));
    else if (key == QLatin1String("theme"))
        QTimer::singleShot(0, this, [this] { applyTheme(); });
    else if (key == QLatin1String("Hotkey/win_click_snip"))
        applyQuickPinTrigger();
    else if (key == QLatin1String("Ocr/engine"))
        QTimer::singleShot(0, this, [this] { rebuildOcrEngine(); });
    else if (key == QLatin1String("Translate/provider"))
        QTimer::singleShot(0, this, [this] { createTranslatorFromConfig(); });
}

void Application::rebuildOcrEngine()
{
    // The old engine finishes (or fails) its requests before it goes.
    ocr_.reset();
    ocr_ = createOcrEngine(config_->get<QString>("Ocr/engine"));
    logInfo("ocr", QStringLiteral("OCR engine: %1").arg(QString::fromLatin1(ocr_->metaObject()->className())));
}

void Application::createTranslatorFromConfig()
{
    // The old client goes first: its pending requests end cancelled.
    translator_.reset();
    translator_ = createTranslator(config_.get());
    logInfo("app", QStringLiteral("Translator: %1").arg(translator_->name()));
}

void Application::applyTheme()
{
    theme::setCurrent(theme::parseTheme(config_->get<QString>("theme")));
    setStyleSheet(theme::currentQss());
}

void Application::applyQuickPinTrigger()
{
    const bool on = config_->get<bool>("Hotkey/win_click_snip", true);
    mouseTrigger_->setEnabled(on);
    logInfo("app", QStringLiteral("Win + left drag quick pin: %1").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
}

void Application::onHotkeyRegistrationFailed(int action, const QKeySequence& seq, const QString& reason)
{
    logWarning("app", QStringLiteral("Hotkey %1 (%2) not registered: %3")
                          .arg(hotkeyDisplayName(HotkeyAction(action)), portableText(seq), reason));
}

void Application::logScreens()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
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

void Application::finishStartup()
{
    hotkeys_->loadFromConfig();
    for (int a = 0; a < kHotkeyActionCount; ++a) {
        const auto action = HotkeyAction(a);
        const QKeySequence seq = hotkeys_->sequence(action);
        if (seq.isEmpty())
            continue;
        logInfo("app", QStringLiteral("Hotkey %1 = %2 (%3)")
                           .arg(hotkeyDisplayName(action), portableText(seq),
                                hotkeys_->isRegistered(action) ? QStringLiteral("registered") : QStringLiteral("FAILED")));
    }
    applyQuickPinTrigger();
    pasters_->restorePinned();
}

void Application::handleArguments(const QStringList& args)
{
    logInfo("app", QStringLiteral("Parsing command arguments [%1]: %2").arg(args.size()).arg(args.join(QLatin1Char(' '))));
    const CommandLineOptions options = parseArguments(args);
    if (options.command == 1) {
        SnipRequest request;
        request.dest = int(options.outputPath.isEmpty() ? SnipDestination::Clipboard : SnipDestination::File);
        request.outputPath = options.outputPath;
        request.fullscreen = options.fullscreen;
        snipper_->start(request);
    }
}

} // namespace kv
