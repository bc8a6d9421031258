#include "input/MouseHook.h"

#include "input/X11InputHook.h"

namespace kv {

MouseHook::MouseHook(QObject* parent)
    : QObject(parent)
{
}

MouseHook::~MouseHook()
{
    // The hook thread removes the grabs (with their log lines) and stops
    // before the listeners go.
    x11_.reset();
}

win::X11InputHook& MouseHook::x11()
{
    if (!x11_) {
        x11_ = std::make_unique<win::X11InputHook>(
            this, [this](const MouseHookEvent& e) { return dispatch(e); },
            [this](bool released) { maskEnded(released); });
    }
    return *x11_;
}

int MouseHook::addListener(MouseListener listener)
{
    const int id = listeners_.add(std::move(listener));
    if (!installed_)
        installed_ = x11().install(&installError_);
    return id;
}

void MouseHook::removeListener(int id)
{
    listeners_.remove(id);
    if (!listeners_.isEmpty() || !x11_)
        return;
    x11_->uninstall();
    x11_->disarmMask();
    installed_ = false;
}

bool MouseHook::isInstalled() const
{
    return installed_;
}

QString MouseHook::installError() const
{
    return installed_ ? QString() : installError_;
}

void MouseHook::armWinReleaseMask(std::function<void()> onRelease)
{
    maskArmed_ = true;
    onRelease_ = std::move(onRelease); // an earlier callback is dropped uncalled
    x11().armMask();
}

bool MouseHook::dispatch(const MouseHookEvent& event)
{
    // Events still in the queue when the last listener went are dropped.
    return installed_ && listeners_.dispatch(event);
}

void MouseHook::maskEnded(bool released)
{
    if (!maskArmed_)
        return;
    maskArmed_ = false;
    std::function<void()> callback = std::move(onRelease_);
    onRelease_ = nullptr;
    if (released && callback)
        callback();
}

} // namespace kv

#include "moc_MouseHook.cpp"
