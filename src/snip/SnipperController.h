#pragma once

#include "platform/PlatformInterfaces.h"
#include "snip/SnipTypes.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class QTimer;

namespace kv {

class Config;
class HistoryManager;
class IMouseHook;
class SelectionHistory;
class SnipperWindow;

// Runs snip sessions, one at a time: captures the desktop, then finishes
// at once (a full-screen request) or opens the overlay, and records every
// finished snip in the history, the recent selections and with the sound.
class SnipperController : public QObject {
    Q_OBJECT
public:
    SnipperController(IScreenCapture* capture, IWindowDetector* detector, ISound* sound, Config* config,
                      HistoryManager* history, QObject* parent = nullptr);
    ~SnipperController() override;

    // An overlay is open.
    bool isActive() const;
    // How long after a snip the capture keeps its buffers for the next one;
    // then they are given back.
    void setKeepWarmFor(int ms);
    // Run once the program is idle after start-up: the first snip then
    // finds the capture's buffers made, as a snip within the keep-warm
    // time after another does.
    void prepare();

    // The open overlay, for tests; null when idle.
    SnipperWindow* window() const;

signals:
    void finished(kv::SnipResult result);
    void cancelled();

public slots:
    void start(const kv::SnipRequest& request);
    void cancel();
    void pasteSelection();
    void finishQuickDrag();
    // The history entry and the sound of a snip whose file has been written.
    void recordSnip(const kv::SnipResult& result);
    void setMouseHook(kv::IMouseHook* hook);

private:
    void onWindowFinished(const SnipResult& result);
    void onWindowCancelled();
    void record(const SnipResult& result);
    void saveLastSelection(const QRect& rect);
    void endSession();
    void keepWarm();
    SnipperWindow* windowFor(const CaptureResult& capture, const SnipRequest& request);
    void dropIdleWindow();

    IScreenCapture* capture_;
    IWindowDetector* detector_;
    ISound* sound_;
    Config* config_;
    HistoryManager* history_;
    QPointer<SnipperWindow> window_;
    // The last snip's window, hidden and reset, kept for the next one as
    // long as the capture's buffers are.
    QPointer<SnipperWindow> idle_;
    std::unique_ptr<SelectionHistory> recent_;
    IMouseHook* mouseHook_ = nullptr;
    QTimer* coolDown_ = nullptr;
};

} // namespace kv
