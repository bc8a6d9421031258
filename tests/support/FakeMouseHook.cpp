/*
 * Keeps listeners and one release callback in memory, so a test can play the mouse by hand. Events
 * built by press, release and wheel go through push to the listeners, while releaseWin fires the
 * armed callback.
 */
#include "FakeMouseHook.h"

namespace kv::test {

int FakeMouseHook::addListener(MouseListener listener)
{
    // Decided anew on each call from refusal as it is then; the listener is kept even when
    // installing is refused.
    installed_ = refusal.isEmpty();
    return listeners_.add(std::move(listener));
}

void FakeMouseHook::removeListener(int id)
{
    listeners_.remove(id);
    if (listeners_.isEmpty()) {
        // As the real hook: the mask goes with the last listener and its
        // callback is never called.
        installed_ = false;
        maskArmed_ = false;
    }
}

void FakeMouseHook::armWinReleaseMask(std::function<void()> onRelease)
{
    ++armCount_;
    maskArmed_ = true;
    onRelease_ = std::move(onRelease);
}

bool FakeMouseHook::push(const MouseHookEvent& event)
{
    return listeners_.dispatch(event);
}

bool FakeMouseHook::press(int x, int y, bool superDown, int button, bool injected)
{
    return push(MouseHookEvent{0, button, 0, x, y, superDown, injected});
}

bool FakeMouseHook::release(int x, int y, int button)
{
    return push(MouseHookEvent{1, button, 0, x, y, false, false});
}

bool FakeMouseHook::wheel(int steps, bool superDown)
{
    return push(MouseHookEvent{2, 0, steps, 0, 0, superDown, false});
}

bool FakeMouseHook::releaseWin()
{
    if (!maskArmed_)
        return false;
    maskArmed_ = false;
    // Disarmed and moved out before the call, so the callback can arm the mask again without
    // losing the new one.
    std::function<void()> callback = std::move(onRelease_);
    onRelease_ = nullptr;
    if (callback)
        callback();
    return true;
}

} // namespace kv::test
