#pragma once

#include "platform/ControlWalk.h"
#include "platform/PlatformInterfaces.h"

#include <QFuture>
#include <QFutureWatcher>

#include <memory>

namespace kv::win {

class WindowPropertyCache;

// Finds the window or control under a point. snapshot() records the
// visible top-level client windows from the window manager's stacking list
// (or the root's children without one); windowAt() hit-tests that list and
// then asks AT-SPI and the live child-window tree for the control there.
class X11WindowDetector : public IWindowDetector {
public:
    // Reads KV_DISABLE_UIA (1 turns AT-SPI off); nothing else happens until
    // prepare() or the first snapshot.
    X11WindowDetector();
    // With another accessibility tree (tests). What a snapshot reads of each
    // window (properties, placement) is kept for the next one and watched
    // for changes, unless keepWindows is false (each snapshot asks afresh).
    explicit X11WindowDetector(std::unique_ptr<IAccessibilityTree> tree, bool keepWindows = true);
    ~X11WindowDetector() override;

    void snapshot(const QSet<NativeWindow>& excluded) override;
    // Opens the connection of its own and reads every window once, on a
    // worker; what it read is taken on a turn of the event loop once it is
    // done, or by a snapshot before then, which waits for it.
    void prepare() override;
    // The read-ahead prepare() started; a finished one when there is none.
    QFuture<void> readAhead() const { return readAhead_; }
    std::optional<WindowInfo> windowAt(QPoint physical, bool detectControls) override;

    // The last snapshot, top-most first.
    QList<WindowInfo> windows() const;

private:
    // Brings what is kept up to date and reads the windows of the stacking
    // list, top-most first (ok: the list could be read).
    QList<quint32> readWindows(quint32* root, bool* ok); // X window ids
    // What the read-ahead read becomes the cache, once it is done.
    void takeReadAhead();
    bool accessibilityReady();
    std::optional<WindowInfo> childWindowAt(const TopLevelWindow& top, QPoint physical);
    // Reads the window's _NET_WM_PID once per snapshot: only the AT-SPI
    // look-up needs it, so the snapshot does not ask for it.
    void readPid(TopLevelWindow& top);

    QList<TopLevelWindow> windows_;
    std::unique_ptr<IAccessibilityTree> tree_;
    bool enabled_;
    bool initAttempted_ = false;
    bool available_ = false;
    QSet<NativeWindow> slowWindows_;
    QSet<NativeWindow> pidsRead_;
    bool keepWindows_;
    std::unique_ptr<WindowPropertyCache> cache_; // made at the first snapshot
    bool prepareAsked_ = false;
    QFuture<void> readAhead_;
    std::unique_ptr<QFutureWatcher<void>> readAheadWatcher_;
    std::unique_ptr<WindowPropertyCache> readAheadCache_; // the worker's, until it is taken
};

} // namespace kv::win
