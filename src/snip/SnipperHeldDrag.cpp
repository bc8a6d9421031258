// A left drag made after the snip was asked for but before the overlay could
// take the mouse (a loaded machine takes seconds to capture and map a large
// desktop) went to the window under it. The mouse hook sees every button, so
// the overlay watches from the moment it is made and, once shown, takes such
// a drag as its own: a finished one at once, one still held by following the
// cursor until the hook sees the release.
#include "snip/SnipperWindow.h"

#include "core/Log.h"
#include "input/IMouseHook.h"

#include "snip/CursorFollower.h"

namespace kv {

void SnipperWindow::holdEarlyDrag()
{
    stopHoldingDrag();
    if (!mouseHook_ || request_.dragStart || isVisible())
        return;
    heldListenerId_ = mouseHook_->addListener([this](const MouseHookEvent& e) { return onHeldDragEvent(e); });
}

bool SnipperWindow::onHeldDragEvent(const MouseHookEvent& event)
{
    if (event.button != int(Qt::LeftButton) || event.type > 1)
        return false;
    const QPoint at(event.x, event.y);
    if (event.type == 0 && !heldDragOpen_) {
        heldPressSeen_ = true;
        heldReleaseSeen_ = false;
        heldPress_ = at;
    } else if (event.type == 1 && heldPressSeen_) {
        heldReleaseSeen_ = true;
        heldRelease_ = at;
        if (heldDragOpen_)
            endHeldDrag(at);
    }
    return false; // seen, never taken: the window under the cursor had it
}

// Only when the overlay has had no press of its own meanwhile.
void SnipperWindow::applyHeldDrag()
{
    const SelectionModel::State state = selection_->state();
    const bool untouched = state == SelectionModel::Idle || state == SelectionModel::Hovering;
    if (heldListenerId_ < 0 || !heldPressSeen_ || !untouched || scrolling_ || ended_) {
        stopHoldingDrag();
        return;
    }
    logInfo("snipper", QStringLiteral("drag held from before the overlay: pressed at %1,%2%3")
                           .arg(heldPress_.x())
                           .arg(heldPress_.y())
                           .arg(heldReleaseSeen_ ? QStringLiteral(", released at %1,%2").arg(heldRelease_.x()).arg(heldRelease_.y())
                                                 : QStringLiteral(", still held")));
    selection_->press(heldPress_);
    heldDragOpen_ = true;
    if (heldReleaseSeen_) {
        endHeldDrag(heldRelease_);
        return;
    }
    // The button is held on another window, which has the pointer: the
    // release comes through the hook.
    heldDragFollower_->start(std::nullopt, [this](QPoint c) { selection_->drag(c); });
}

void SnipperWindow::endHeldDrag(QPoint release)
{
    stopHoldingDrag();
    selection_->drag(release);
    selection_->release(release);
    if (request_.finishOnRelease && selection_->state() == SelectionModel::Selected
        && !selection_->rect().isEmpty()) {
        finish(request_.dest);
        return;
    }
    placeToolBar();
    update();
}

void SnipperWindow::stopHoldingDrag()
{
    heldDragFollower_->stop();
    if (mouseHook_ && heldListenerId_ >= 0)
        mouseHook_->removeListener(heldListenerId_);
    heldListenerId_ = -1;
    heldPressSeen_ = false;
    heldReleaseSeen_ = false;
    heldDragOpen_ = false;
}

} // namespace kv
