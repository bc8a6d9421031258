#pragma once

#include "app/CommandLine.h"
#include "core/CommandReply.h"
#include "core/Paths.h"

#include <QApplication>
#include <QKeySequence>
#include <QLockFile>
#include <QPointer>

#include <memory>

namespace kv {

class CommandRouter;
class Config;
class ExitSignals;
class ImageSaver;
class IPasteTarget;
class ISnipTarget;
class HistoryManager;
class HotkeyManager;
class IOcrEngine;
class IAutoStart;
class IScreenCapture;
class ISound;
class ITranslator;
class IWindowDetector;
class MouseHook;
class MouseTrigger;
class OcrFlow;
class OcrReadAhead;
class PasterManager;
class SingleInstance;
class SnipperController;
class StartupReadAhead;
class TrayIcon;

// The composition root: owns every long-lived component, in the order
// below; they are destroyed in the reverse order, after the log is closed.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    int run();

private:
    int forwardToDataDirOwner(const QStringList& args, DataDirLock& lock);
    int forwardToPrimary(const QStringList& args);
    void takeForwardedCommand(const QStringList& args, const CommandReply& reply);
    // Where this instance listens, for starts that reach its data folder
    // but not its channel (ApplicationChannel.cpp, as the three above).
    void writeChannelNote();
    void removeChannelNote();
    void startReadAhead();
    void startup(const CommandLineOptions& options, bool dataDirReady);
    void installCrashHandler();
    bool relaunchElevatedIfConfigured(const QStringList& args);
    void createComponents();
    void connectSignals();
    void logScreens();
    void finishStartup();
    void notifyUser(const QString& title, const QString& text);
    // The tray and the language (ApplicationTray.cpp).
    void createTray();
    void connectTray();
    void showTray();
    void updateTrayShortcuts();
    void greetOnFirstRun();
    void reloadLanguage();
    void rebuildOcrEngine();
    void createTranslatorFromConfig();
    // Opens the preferences on a page ("general", "translate", ...), or
    // brings the open dialog there.
    void showSettingsPage(const QString& pageId);

    // Declaration order is construction order; do not reorder.
    std::unique_ptr<QLockFile> dataLock_;
    std::unique_ptr<SingleInstance> singleInstance_;
    std::unique_ptr<Config> config_;
    std::unique_ptr<HistoryManager> history_;
    std::unique_ptr<IScreenCapture> screenCapture_;
    std::unique_ptr<IWindowDetector> windowDetector_;
    std::unique_ptr<ISound> sound_; // gated by "sound_enabled"
    std::unique_ptr<IAutoStart> autoStart_;
    std::unique_ptr<HotkeyManager> hotkeys_;
    std::unique_ptr<MouseHook> mouseHook_;
    std::unique_ptr<MouseTrigger> mouseTrigger_;
    std::unique_ptr<SnipperController> snipper_;
    std::unique_ptr<PasterManager> pasters_;
    std::unique_ptr<IOcrEngine> ocr_;
    std::unique_ptr<ITranslator> translator_;
    std::unique_ptr<TrayIcon> tray_;
    QPointer<QWidget> settingsDialog_;

    // The shell's own parts: saves run off the GUI thread, every command
    // goes through the router.
    std::unique_ptr<ImageSaver> saver_;
    std::unique_ptr<CommandRouter> router_;
    std::unique_ptr<IPasteTarget> pasteTarget_;
    std::unique_ptr<ISnipTarget> snipTarget_;
    std::unique_ptr<OcrFlow> ocrFlow_; // asks for the current engine and translator
    std::unique_ptr<OcrReadAhead> ocrReadAhead_; // on the focus of a snip or a pinned image

    std::unique_ptr<ExitSignals> exitSignals_;
    std::unique_ptr<StartupReadAhead> readAhead_;
};

} // namespace kv
