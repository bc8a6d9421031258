#pragma once

#include "app/CommandLine.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace kv {

class Config;
class ExitSignals;

// The composition root: owns every long-lived component, in the order
// below; they are destroyed in the reverse order, after the log is closed.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    int run();

    Config* config() const { return config_.get(); }

private:
    void startup(const CommandLineOptions& options);
    void installCrashHandler();
    bool relaunchElevatedIfConfigured(const QStringList& args);
    void createComponents();
    void connectSignals();
    void logScreens();
    void finishStartup();
    void handleArguments(const QStringList& args);

    // Declaration order is construction order; do not reorder.
    std::unique_ptr<QObject> singleInstance_;     // kv::SingleInstance
    std::unique_ptr<Config> config_;
    std::unique_ptr<QObject> history_;            // kv::HistoryManager
    std::unique_ptr<QObject> screenCapture_;      // kv::IScreenCapture
    std::unique_ptr<QObject> windowDetector_;     // kv::IWindowDetector
    std::unique_ptr<QObject> sound_;              // kv::ConfigGatedSound over kv::makeSound
    std::unique_ptr<QObject> autoStart_;          // kv::IAutoStart
    std::unique_ptr<QObject> hotkeys_;            // kv::HotkeyManager
    std::unique_ptr<QObject> mouseHook_;          // kv::MouseHook
    std::unique_ptr<QObject> mouseTrigger_;       // kv::MouseTrigger
    std::unique_ptr<QObject> snipper_;            // kv::SnipperController
    std::unique_ptr<QObject> pasters_;            // kv::PasterManager
    std::unique_ptr<QObject> ocr_;                // kv::IOcrEngine
    std::unique_ptr<QObject> translator_;         // kv::ITranslator
    std::unique_ptr<QObject> tray_;               // kv::TrayIcon
    QPointer<QWidget> settingsDialog_;
    QPointer<QWidget> historyDialog_;

    std::unique_ptr<ExitSignals> exitSignals_;
};

} // namespace kv
