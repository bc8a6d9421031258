#pragma once

#include "core/ScreenGeometry.h"
#include "platform/PlatformInterfaces.h"

#include <QList>
#include <QPoint>
#include <QRect>

// The screens as X and Qt see them; the arithmetic is in core/ScreenGeometry.
namespace kv {

// Qt's cursor position in physical pixels. Outside every screen, the
// nearest screen's mapping is used.
QPoint physicalCursorPos(const QList<ScreenInfo>& screens);

} // namespace kv

namespace kv::win {

// One RandR monitor (or output with a CRTC), in physical desktop pixels.
struct MonitorInfo {
    QString deviceName;
    QRect rect;
    bool primary = false;
};

// The monitors in RandR order. ok is false when X could not be asked.
QList<MonitorInfo> enumerateMonitors(bool* ok);

// Fills each screen's physical rectangle from the monitors: the first
// unused monitor of the same name, else the unused monitor of the scaled
// size (within 2 px) nearest to the screen's top-left, else the scaled
// geometry itself. Qt on X11 keeps a screen's native top-left and scales
// only its size, so the top-left is compared unscaled.
QList<ScreenInfo> matchScreensToMonitors(QList<ScreenInfo> screens, const QList<MonitorInfo>& monitors);

// One record per QScreen, in Qt's order, with its physical rectangle.
QList<ScreenInfo> screens();

// Sends steps wheel notches (positive: away from the user) to the window
// under the physical point that is not one of ours. False when there is no
// such window or X refused the event. The notches are real wheel clicks made
// with XTest at that point (the pointer moves there), so every client reads
// them; our own windows over the point let them through meanwhile and then
// take input again with their default input region. Without XTest or SHAPE
// they are synthetic core button 4/5 events, which clients that read the
// wheel through XInput 2 only (Qt 6, GTK 3) or ignore synthetic events do
// not see.
bool forwardWheel(QPoint screenPos, int steps);

// Moves a top-level window to a physical position without activating it;
// a null or destroyed window is ignored.
void moveWindowNoActivate(NativeWindow window, QPoint physicalPos);

} // namespace kv::win
