#include "app/Application.h"

#include "app/ExitSignals.h"
#include "core/Config.h"
#include "core/Log.h"
#include "core/Paths.h"

#include <QIcon>
#include <QScreen>

namespace kv {
namespace {

constexpr qint64 kLogMaxBytes = 5 * 1024 * 1024;
constexpr int kLogKeep = 3;

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Korvane"));
    setOrganizationName(QStringLiteral("Korvane"));
    setApplicationVersion(QStringLiteral("1.0.0"));
    setQuitOnLastWindowClosed(false);
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.ico")));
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

    if (options.crashTest) {
        // Wired to the crash handler's deliberate crash when it lands.
        logError("app", QStringLiteral("--crash-test: crash handler not available"));
        return 3;
    }

    if (relaunchElevatedIfConfigured(args))
        return 0;

    createComponents();
    connectSignals();
    finishStartup();
    handleArguments(args);

    exitSignals_ = std::make_unique<ExitSignals>();
    connect(exitSignals_.get(), &ExitSignals::exitRequested, this, [](int sig) {
        logInfo("app", QStringLiteral("Signal %1 received, quitting").arg(sig));
        QCoreApplication::quit();
    });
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
}

bool Application::relaunchElevatedIfConfigured(const QStringList& args)
{
    Q_UNUSED(args);
    return false;
}

void Application::createComponents()
{
    ScopedTimer timer("app", QStringLiteral("Launch time"));
    logScreens();
}

void Application::connectSignals()
{
    connect(config_.get(), &Config::changed, this, [](const QString& key, const QVariant& value) {
        if (key == QLatin1String("log_enabled"))
            setLogEnabled(value.toBool());
    });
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
}

void Application::handleArguments(const QStringList& args)
{
    const CommandLineOptions options = parseArguments(args);
    logInfo("app", QStringLiteral("Parsing command arguments [%1]: %2").arg(args.size()).arg(args.join(QLatin1Char(' '))));
    Q_UNUSED(options);
}

} // namespace kv
