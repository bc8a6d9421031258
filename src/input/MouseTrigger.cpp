/*
 * Turns a left press made with Super held into queued signals. While enabled it is a listener of
 * the mouse hook; onMouse() claims the press, sets active_ and arms the Super release mask, whose
 * callback posts the second `released`. The matching left release clears active_ and posts the
 * first.
 */
#include "input/MouseTrigger.h"

#include "core/Log.h"

#include <QMetaObject>
#include <QPointer>

namespace kv {

MouseTrigger::MouseTrigger(IMouseHook* hook, QObject* parent)
    : QObject(parent)
    , hook_(hook)
{
}

MouseTrigger::~MouseTrigger()
{
    // Takes the listener, which captures this, out of the hook; hook_ must therefore still be
    // alive here.
    setEnabled(false);
}

bool MouseTrigger::setEnabled(bool on)
{
    if (on == isEnabled())
        return true;
    if (on) {
        listenerId_ = hook_->addListener([this](const MouseHookEvent& e) { return onMouse(e); });
        if (hook_->isInstalled())
            return true;
    }
    // Switched off, or on without a hook: then no gesture can ever arrive.
    hook_->removeListener(listenerId_);
    listenerId_ = -1;
    active_ = false;
    return !on;
}

bool MouseTrigger::isEnabled() const
{
    return listenerId_ >= 0;
}

void MouseTrigger::postReleased()
{
    QMetaObject::invokeMethod(this, &MouseTrigger::released, Qt::QueuedConnection);
}

bool MouseTrigger::onMouse(const MouseHookEvent& event)
{
    if (event.button != 1)
        return false;
    if (event.type == 1) {
        if (!active_)
            return false;
        // The program under the cursor never saw the press, so it must not
        // see this release either.
        active_ = false;
        postReleased();
        return true;
    }
    // Injected presses and presses without Super are left to the program below, as is a second
    // press during a gesture.
    if (event.type != 0 || !event.superDown || event.injected || active_)
        return false;

    active_ = true;
    // The mask can end after this object is gone, hence the guarded pointer.
    QPointer<MouseTrigger> self(this);
    hook_->armWinReleaseMask([self] {
        if (self)
            self->postReleased();
    });
    logInfo("hotkey", QStringLiteral("Super + left button at %1,%2").arg(event.x).arg(event.y));
    QMetaObject::invokeMethod(
        this, [this, pos = QPoint(event.x, event.y)] { Q_EMIT triggered(pos); }, Qt::QueuedConnection);
    return true;
}

} // namespace kv

#include "moc_MouseTrigger.cpp"
