#include "snip/SnipperController.h"

#include "core/FreeMemory.h"
#include "core/HistoryManager.h"
#include "core/Log.h"
#include "platform/SendRequests.h"
#include "snip/SelectionHistory.h"
#include "snip/SnipperWindow.h"

#include <QJsonObject>
#include <QTimer>
#include <QWindow>

namespace kv {
namespace {

constexpr const char* kSnipCategory = "snipper";
// Snips often come in runs; the next one within this time finds the
// capture's buffers ready.
constexpr int kKeepWarmMs = 60000;

} // namespace

SnipperController::SnipperController(IScreenCapture* capture, IWindowDetector* detector, ISound* sound,
                                     Config* config, HistoryManager* history, QObject* parent)
    : QObject(parent)
    , capture_(capture)
    , detector_(detector)
    , sound_(sound)
    , config_(config)
    , history_(history)
    , coolDown_(new QTimer(this))
{
    registerSnipTypes();
    coolDown_->setSingleShot(true);
    coolDown_->setInterval(kKeepWarmMs);
    connect(coolDown_, &QTimer::timeout, this, [this] {
        dropIdleWindow();
        capture_->releaseBuffers();
        // The pictures of the snip are freed by now (the history's and the
        // clipboard's copies aside); their memory goes back too.
        giveBackFreeMemory();
    });
}

SnipperController::~SnipperController()
{
    // The event loop may be gone, so a deferred delete would never run;
    // nothing of the window is on the stack here.
    if (window_) {
        window_->disconnect(this);
        window_->hide();
        delete window_.data();
    }
    dropIdleWindow();
}

void SnipperController::dropIdleWindow()
{
    delete idle_.data();
}

bool SnipperController::isActive() const
{
    return !window_.isNull();
}

SnipperWindow* SnipperController::window() const
{
    return window_.data();
}

void SnipperController::start(const SnipRequest& request)
{
    if (isActive()) {
        logInfo(kSnipCategory, QStringLiteral("start ignored: session active"));
        return;
    }
    ScopedTimer timer(kSnipCategory, QStringLiteral("ready"));
    logInfo(kSnipCategory, QStringLiteral("Snip request: dest=%1").arg(request.dest));
    CaptureResult capture = capture_->captureVirtualDesktop();
    if (capture.image.isNull()) {
        logError(kSnipCategory, QStringLiteral("capture failed"));
        emit cancelled();
        return;
    }
    if (request.fullscreen) {
        // A full-screen image has no overlay ratio: one pixel per pixel.
        capture.image.setDevicePixelRatio(1.0);
        const SnipResult result{capture.image, capture.rect, capture.rect, request.dest, request.outputPath};
        record(result);
        keepWarm();
        emit finished(result);
        return;
    }
    SnipperWindow* window = windowFor(capture, request);
    window_ = window;
    window->setCaptureAndHook(capture_, mouseHook_);
    QSet<NativeWindow> own{NativeWindow(window->winId())};
    if (QWindow* handle = window->windowHandle())
        own.insert(NativeWindow(handle->winId()));
    if (!request.dragStart && detector_)
        detector_->snapshot(own);
    window->show();
    window->activateWindow();
    window->setFocus(Qt::OtherFocusReason);
}

// The kept window when there is one: a new full-screen window costs a
// new backing store, filled page by page.
SnipperWindow* SnipperController::windowFor(const CaptureResult& capture, const SnipRequest& request)
{
    if (SnipperWindow* kept = idle_.data()) {
        idle_.clear();
        kept->restart(capture, capture_->screens(), request);
        return kept;
    }
    auto* window = new SnipperWindow(capture, capture_->screens(), detector_, config_, request);
    connect(window, &SnipperWindow::finished, this, &SnipperController::onWindowFinished);
    connect(window, &SnipperWindow::cancelled, this, &SnipperController::onWindowCancelled);
    return window;
}

void SnipperController::cancel()
{
    if (!isActive())
        return;
    endSession();
    emit cancelled();
}

void SnipperController::pasteSelection()
{
    if (isActive())
        window_->pasteSelection();
}

void SnipperController::finishQuickDrag()
{
    if (isActive())
        window_->finishQuickDrag();
}

void SnipperController::setKeepWarmFor(int ms)
{
    coolDown_->setInterval(ms);
}

void SnipperController::prepare()
{
    if (isActive()) // a snip asked for on the command line came first
        return;
    capture_->prepareBuffers(); // on a worker, where it takes long
    keepWarm();
}

void SnipperController::keepWarm()
{
    coolDown_->start();
}

void SnipperController::setMouseHook(IMouseHook* hook)
{
    mouseHook_ = hook;
}

// The overlay goes first, and is sent away at once: the history's copy,
// the clipboard or a save dialog come after it, never in front of it.
void SnipperController::onWindowFinished(const SnipResult& result)
{
    endSession();
    win::sendRequestsNow();
    record(result);
    emit finished(result);
}

void SnipperController::onWindowCancelled()
{
    endSession();
    emit cancelled();
}

void SnipperController::record(const SnipResult& result)
{
    // A durable write of a small file, which can wait for a busy disk: not
    // between the key and the receiver's clipboard or save dialog.
    QTimer::singleShot(0, this, [this, rect = result.selectionPhys] { saveLastSelection(rect); });
    // A snip to a file counts once the file is written: the routes call
    // recordSnip then, so a failed save has no sound and no history entry.
    if (result.dest != int(SnipDestination::File))
        recordSnip(result);
}

void SnipperController::recordSnip(const SnipResult& result)
{
    if (history_)
        history_->add(result.image, 0, QJsonObject(), result.selectionPhys);
    if (sound_)
        sound_->play(SoundKind::Snip);
}

void SnipperController::saveLastSelection(const QRect& rect)
{
    if (rect.isEmpty() || !history_)
        return;
    if (!recent_) {
        recent_ = std::make_unique<SelectionHistory>(history_->rootDir(), 10, history_->writer());
        recent_->load();
    }
    recent_->add(rect);
    recent_->save();
}

// This may run inside the window's own signal: the snip's state (its
// capture above all, which the next capture's buffer is) goes on the next
// turn of the event loop, unless a new snip took the window first.
void SnipperController::endSession()
{
    if (!window_)
        return;
    window_->hide();
    idle_ = window_;
    window_.clear();
    QTimer::singleShot(0, this, [this] {
        if (idle_)
            idle_->reset();
    });
    keepWarm();
}

} // namespace kv

#include "moc_SnipperController.cpp"
