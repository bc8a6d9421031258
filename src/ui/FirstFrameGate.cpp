#include "ui/FirstFrameGate.h"

#include "platform/ServerCatchUp.h"

#include <QCoreApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QEvent>
#include <QExposeEvent>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace kv::ui {

namespace {
// How often the server's answer is looked for, and how long at most paints
// are held (a server that never answers must not freeze the window).
constexpr int kPollMs = 2;
constexpr int kMostPolls = 500;
// The backing store's fresh pages are faulted in for at most this long per
// turn of the event loop before the first paint; a page costs 15-20 us on a
// quiet machine and several times that under load.
constexpr qint64 kWarmNsPerTurn = 4'000'000;
constexpr qsizetype kPagesPerClockCheck = 16;
constexpr qsizetype kPageBytes = 4096;

// The raster image behind the window's backing store, or null.
const QImage* backingImage(QWidget* window)
{
    QBackingStore* store = window->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
}

// Writes back one byte of each page from `from` on, for about `budgetNs`:
// the kernel gives the pages then, and the first paint writes without
// faulting. Returns where it stopped.
qsizetype touchPages(uchar* bits, qsizetype size, qsizetype from, qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    auto* volatileBits = static_cast<volatile uchar*>(bits);
    qsizetype at = from;
    while (at < size) {
        for (int i = 0; i < kPagesPerClockCheck && at < size; ++i, at += kPageBytes)
            volatileBits[at] = volatileBits[at];
        if (clock.nsecsElapsed() >= budgetNs)
            break;
    }
    return std::min(at, size);
}
} // namespace

FirstFrameGate::FirstFrameGate(QWidget* window) : QObject(window), window_(window)
{
    window_->installEventFilter(this);
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &FirstFrameGate::poll);
    warm_.setInterval(0);
    connect(&warm_, &QTimer::timeout, this, &FirstFrameGate::warmSome);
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
        // The store is readied while the server maps the window.
        if (!painted_ && !std::exchange(warmed_, true))
            startWarming();
        break;
    case QEvent::Hide:
        // The next show's first frame is held for again.
        painted_ = false;
        warm_.stop();
        warming_ = false;
        warmed_ = false;
        if (holding_)
            release(false);
        break;
    case QEvent::UpdateRequest:
        // While the store is readied, the first frame's expose paints all.
        if (warming_)
            return true;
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
    if (warming_)
        return true;
    if (painted_ || !window->isExposed())
        return false;
    if (!std::exchange(warmed_, true)) {
        startWarming();
        return true;
    }
    // The first frame is painted and sent now; what follows waits for it.
    painted_ = true;
    static_cast<QObject*>(window)->event(event);
    hold();
    return true;
}

// The first paint into a fresh backing store faults in every page of it,
// tens of milliseconds for a dialog under load; the store is made and its
// pages faulted a slice per turn first, and the first frame follows.
void FirstFrameGate::startWarming()
{
    QBackingStore* store = window_->backingStore();
    if (store && store->size() != window_->size())
        store->resize(window_->size()); // what the first paint would do
    warming_ = true;
    warmBits_ = nullptr;
    warm_.start();
}

void FirstFrameGate::warmSome()
{
    const QImage* image = backingImage(window_);
    if (image && image->constBits() != warmBits_) {
        warmBits_ = image->constBits();
        warmOffset_ = 0;
    }
    if (image && warmOffset_ < image->sizeInBytes()) {
        warmOffset_ = touchPages(const_cast<uchar*>(image->constBits()), image->sizeInBytes(), warmOffset_, kWarmNsPerTurn);
        if (warmOffset_ < image->sizeInBytes())
            return;
    }
    warm_.stop();
    warming_ = false;
    if (!handle_ || !handle_->isExposed())
        return;
    QExposeEvent expose(QRect(QPoint(), handle_->size()));
    QCoreApplication::sendEvent(handle_, &expose);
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

#include "moc_FirstFrameGate.cpp"
