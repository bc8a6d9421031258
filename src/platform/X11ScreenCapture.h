#pragma once

#include "platform/PlatformInterfaces.h"

#include <QFuture>

#include <atomic>

namespace kv::win {

// Captures the desktop from the X root window: MIT-SHM GetImage into a
// shared segment that the returned image uses directly, plain GetImage when
// shared memory is unavailable, and a composition of Qt's per-screen grabs
// when X capture fails.
//
// Two X rules are part of this class's contract: a request reaching past
// the root window still returns exactly the requested rectangle, black
// outside; and every pixel has alpha 0xFF, whatever the server left in the
// spare byte of a 24-bit visual.
class X11ScreenCapture : public IScreenCapture {
public:
    // Which paths may be used; anything but Auto is for tests and benchmarks.
    enum class Method { Auto, GetImage, Composition };

    explicit X11ScreenCapture(Method method = Method::Auto);
    // Waits for a preparation still running, after telling it to stop.
    ~X11ScreenCapture() override;

    QList<ScreenInfo> screens() override;
    CaptureResult captureVirtualDesktop() override;
    CaptureResult captureRegion(const QRect& physical) override;
    // The shared-memory segments no image uses any more.
    void releaseBuffers() override;
    // Runs on a worker: the GUI thread goes on at once.
    void prepareBuffers() override;

private:
    QImage captureX(const QRect& physical, bool logErrors);
    static QImage compose(const QList<ScreenInfo>& screens, const QRect& desktop);

    Method method_;
    QFuture<void> prepared_;
    std::atomic<bool> stopPreparing_{false}; // the destructor waits for the worker, so a member will do
    // The region fallback runs on every frame of a long screenshot; its
    // X error is logged once.
    bool regionErrorLogged_ = false;
};

} // namespace kv::win
