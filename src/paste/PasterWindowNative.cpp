#include "paste/PasterWindow.h"

#include "paste/PasterShadow.h"
#include "platform/Screens.h"
#include "ui/DialogStacking.h"

#include <QGuiApplication>
#include <QWindow>

// The pinned image's native window: where the window manager puts it, which
// pixel format it has, and giving it back while hidden.
namespace kv {

void PasterWindow::nativeMove(bool always)
{
    // Through logical coordinates a position on a scaled screen may be off
    // by a pixel; the native move puts the window exactly at pos. On an
    // unscaled screen Qt's own move is exact, and the native one would add
    // three round trips to the X server to every wheel step.
    if (!isVisible() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto screen = pasterScreenAt(pasterScreens(), state_.pos);
    if (always || !screen || screen->devicePixelRatio != 1.0)
        win::moveWindowNoActivate(NativeWindow(winId()), state_.pos);
}

void PasterWindow::releaseNativeWindow()
{
    // A hidden Qt window keeps its native window and backing store: 8 MiB
    // for a full-HD paster. Hidden pasters give both back, and their glow's
    // windows; showing creates them again.
    shadow_.reset();
    if (isHidden() && testAttribute(Qt::WA_WState_Created))
        destroy(true, true);
}

void PasterWindow::updateTranslucency()
{
    // Only a picture with transparent pixels needs a translucent window: Qt
    // clears such a backing store before every paint and blends it, which
    // made a wheel step of a 4K paster eight times dearer. An opaque picture
    // covers the whole window (it has the picture's turned size).
    const bool translucent = image_.hasAlphaChannel();
    if (translucent == testAttribute(Qt::WA_TranslucentBackground) && translucent != testAttribute(Qt::WA_OpaquePaintEvent))
        return;
    // The pixel format is chosen when the native window is made.
    const bool shown = isVisible();
    if (testAttribute(Qt::WA_WState_Created)) {
        hide();
        destroy(true, true);
    }
    setAttribute(Qt::WA_TranslucentBackground, translucent);
    setAttribute(Qt::WA_OpaquePaintEvent, !translucent);
    if (shown)
        show();
}

bool PasterWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && isVisible()) {
        if (!placement_.placed())
            QMetaObject::invokeMethod(this, &PasterWindow::followReportedPlace, Qt::QueuedConnection);
        // The window manager maps a new pin on top of its layer, after the
        // raise in showEvent: an open dialog of ours goes back above it.
        QMetaObject::invokeMethod(this, [] { ui::raiseAbovePins(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void PasterWindow::followReportedPlace()
{
    const bool exposed = windowHandle() && windowHandle()->isExposed();
    switch (placement_.reported(geometry().topLeft(), exposed)) {
    case PasterPlacement::Verdict::Ignore:
        break;
    case PasterPlacement::Verdict::Reassert:
        // Qt's idea of the place can be the one it read while the window
        // manager was still framing the window, though the window itself
        // went where it was asked: moving through Qt as well sets that right
        // (the window manager answers a move to where a window already is).
        move(logicalTopLeft());
        nativeMove(true);
        break;
    case PasterPlacement::Verdict::Store:
        setLogicalPos(geometry().topLeft());
        scheduleSave();
        break;
    }
}

} // namespace kv
