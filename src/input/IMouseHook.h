#pragma once

#include <QString>

#include <functional>

namespace kv {

// What a mouse listener receives; positions are physical screen pixels.
struct MouseHookEvent {
    int type = 0;       // 0 press, 1 release, 2 wheel
    int button = 0;     // Qt::MouseButton: 1 left, 2 right, 4 middle; 0 for a wheel turn
    int wheelSteps = 0; // whole notches of a wheel turn, positive away from the user
    int x = 0;
    int y = 0;
    bool superDown = false; // a Super key was down
    bool injected = false; // synthesised (on X11: sent through the XTEST device)
};

using MouseListener = std::function<bool(const MouseHookEvent&)>;

// The one system-wide mouse hook, shared by the snipper and the
// Super + left-drag trigger. A listener returns true to swallow an event.
// On X11 only a left-button press can be swallowed (the release that
// follows a swallowed press is then ours as well); every other event is
// observed and always reaches the program under the cursor.
class IMouseHook {
public:
    virtual ~IMouseHook() = default;
    virtual int addListener(MouseListener listener) = 0;
    virtual void removeListener(int id) = 0;
    virtual bool isInstalled() const = 0;
    // Why the last attempt to install failed; empty while installed.
    virtual QString installError() const = 0;
    // Swallows the next release of a Super key and then calls onRelease
    // once (on the GUI thread).
    virtual void armWinReleaseMask(std::function<void()> onRelease) = 0;
};

} // namespace kv
