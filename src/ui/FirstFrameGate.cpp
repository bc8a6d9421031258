#include "ui/FirstFrameGate.h"

#include "platform/ServerCatchUp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace kv::ui {

namespace {
// How often the server's answer is looked for, and how long at most paints
// are held (a server that never answers must not freeze the window).
constexpr int kPollMs = 2;
constexpr int kMostPolls = 500;
} // namespace

FirstFrameGate::FirstFrameGate(QWidget* window) : QObject(window), window_(window)
{
    window_->installEventFilter(this);
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &FirstFrameGate::poll);
}

FirstFrameGate::~FirstFrameGate() = default;

bool FirstFrameGate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return filterWindow(qobject_cast<QWindow*>(watched), event);
    switch (event->type()) {
    case QEvent::Show:
        if (!handle_ && window_->windowHandle()) {
            handle_ = window_->windowHandle();
            handle_->installEventFilter(this);
        }
        break;
    case QEvent::Hide:
        // The next show's first frame is held for again.
        painted_ = false;
        if (holding_)
            release(false);
        break;
    case QEvent::UpdateRequest:
        if (holding_) {
            missed_ = true;
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

bool FirstFrameGate::filterWindow(QWindow* window, QEvent* event)
{
    if (!window || event->type() != QEvent::Expose)
        return false;
    if (holding_) {
        missed_ = true;
        return true;
    }
    if (painted_ || !window->isExposed())
        return false;
    // The first frame is painted and sent now; what follows waits for it.
    painted_ = true;
    static_cast<QObject*>(window)->event(event);
    hold();
    return true;
}

void FirstFrameGate::hold()
{
    catchUp_ = std::make_unique<win::ServerCatchUp>();
    if (catchUp_->arrived()) {
        catchUp_.reset();
        emit frameTaken();
        return;
    }
    holding_ = true;
    missed_ = false;
    polls_ = 0;
    poll_.start();
}

void FirstFrameGate::poll()
{
    if (catchUp_->arrived() || ++polls_ >= kMostPolls)
        release(true);
}

void FirstFrameGate::release(bool taken)
{
    poll_.stop();
    catchUp_.reset();
    holding_ = false;
    if (std::exchange(missed_, false)) {
        // A held expose may have asked for pixels that are in the backing
        // store but not on the screen: the whole window is sent again.
        window_->update();
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
    // A window hidden (or being destroyed) before then has shown nothing.
    if (taken)
        emit frameTaken();
}

} // namespace kv::ui
