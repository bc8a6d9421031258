#pragma once

#include "input/IMouseHook.h"

#include <QObject>
#include <QPoint>

namespace kv {

// Recognises Super (Win) + left press anywhere on the desktop: the press is
// taken from the program under the cursor and `triggered` announces where
// it happened (physical pixels); the left release and the later Super
// release each announce `released` (one gesture: one triggered, two
// released). Both signals come from the event loop, never from inside the
// hook.
class MouseTrigger : public QObject {
    Q_OBJECT
public:
    explicit MouseTrigger(IMouseHook* hook, QObject* parent = nullptr);
    ~MouseTrigger() override;

    // Switching on fails (and the trigger stays off) when the mouse hook
    // cannot be installed; the hook's installError() says why.
    bool setEnabled(bool on);
    bool isEnabled() const;

Q_SIGNALS:
    void triggered(QPoint physPos);
    void released();

private:
    bool onMouse(const MouseHookEvent& event);
    void postReleased();

    IMouseHook* hook_;
    int listenerId_ = -1;
    bool active_ = false;
};

} // namespace kv
