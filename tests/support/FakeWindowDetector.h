#pragma once

#include "platform/PlatformInterfaces.h"

namespace kv::test {

// Windows and controls given by the test. snapshot() copies `windows`
// (top-most first) without the excluded ones; windowAt() hit-tests that
// copy and, with detectControls, returns the first control of `controls`
// that lies inside the hit window and contains the point.
class FakeWindowDetector : public IWindowDetector {
public:
    void snapshot(const QSet<NativeWindow>& excluded) override
    {
        ++snapshots;
        lastExcluded = excluded;
        snapshotted.clear();
        for (const WindowInfo& w : windows)
            if (!excluded.contains(w.window))
                snapshotted.append(w);
    }

    std::optional<WindowInfo> windowAt(QPoint physical, bool detectControls) override
    {
        ++hitTests;
        for (const WindowInfo& w : snapshotted) {
            if (!w.rect.contains(physical))
                continue;
            if (detectControls)
                for (const WindowInfo& c : controls)
                    if (c.window == w.window && c.rect.contains(physical))
                        return c;
            return w;
        }
        return std::nullopt;
    }

    QList<WindowInfo> windows;
    QList<WindowInfo> controls; // isControl = true, window = their window
    QList<WindowInfo> snapshotted;
    QSet<NativeWindow> lastExcluded;
    int snapshots = 0;
    int hitTests = 0;
};

} // namespace kv::test
