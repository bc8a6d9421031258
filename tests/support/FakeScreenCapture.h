#pragma once

#include "platform/PlatformInterfaces.h"
#include "platform/Screens.h"

#include <QColor>

namespace kv::test {

// A desktop held in memory: screens() returns the given list, captures cut
// from one image that covers physicalDesktopRect(screens). Set fail to
// make every capture return the failure result.
class FakeScreenCapture : public IScreenCapture {
public:
    // One 1920x1080 screen at scale 1, filled with a single colour.
    FakeScreenCapture() : FakeScreenCapture({{"fake", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0, true}}) {}

    explicit FakeScreenCapture(QList<ScreenInfo> screens, QColor fill = QColor(0x12, 0x34, 0x56))
        : screenList(std::move(screens))
    {
        desktop = QImage(physicalDesktopRect(screenList).size(), QImage::Format_RGB32);
        desktop.fill(fill);
    }

    QList<ScreenInfo> screens() override { return screenList; }

    CaptureResult captureVirtualDesktop() override
    {
        ++desktopCaptures;
        if (fail || desktop.isNull())
            return {};
        return {desktop, physicalDesktopRect(screenList)};
    }

    CaptureResult captureRegion(const QRect& physical) override
    {
        regionRequests.append(physical);
        const QRect origin = physicalDesktopRect(screenList);
        const QRect part = physical.intersected(origin);
        if (fail || part.isEmpty())
            return {};
        return {desktop.copy(part.translated(-origin.topLeft())), part};
    }

    void releaseBuffers() override { ++releases; }
    void prepareBuffers() override { ++prepares; }

    QList<ScreenInfo> screenList;
    // The whole desktop; tests may paint on it (it covers the desktop rect).
    QImage desktop;
    bool fail = false;
    int desktopCaptures = 0;
    int releases = 0;
    int prepares = 0;
    QList<QRect> regionRequests;
};

} // namespace kv::test
