#pragma once

#include "input/IMouseHook.h"
#include "input/MouseListeners.h"

#include <functional>

namespace kv::test {

// A mouse hook without a system behind it: tests push events through the
// listeners and fire the armed Super release mask by hand.
class FakeMouseHook : public IMouseHook {
public:
    int addListener(MouseListener listener) override;
    void removeListener(int id) override;
    bool isInstalled() const override { return installed_; }
    QString installError() const override { return installed_ ? QString() : refusal; }
    void armWinReleaseMask(std::function<void()> onRelease) override;

    // Dispatches like the real hook; true when a listener swallowed it.
    bool push(const MouseHookEvent& event);
    bool press(int x, int y, bool superDown = true, int button = 1, bool injected = false);
    bool release(int x, int y, int button = 1);
    bool wheel(int steps, bool superDown = true);

    // Calls the armed callback once, as a masked Super release would.
    // False when the mask was not armed.
    bool releaseWin();

    // When set, installing fails with this reason.
    QString refusal;

    int listenerCount() const { return listeners_.size(); }
    int armCount() const { return armCount_; }
    bool isMaskArmed() const { return maskArmed_; }

private:
    MouseListeners listeners_;
    bool installed_ = false;
    bool maskArmed_ = false;
    int armCount_ = 0;
    std::function<void()> onRelease_;
};

} // namespace kv::test
