#pragma once

#include "input/IMouseHook.h"
#include "input/MouseListeners.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kv {

namespace win {
class X11InputHook;
}

// The program's one system-wide mouse hook. Listeners run on the GUI
// thread in ascending id order; the first that returns true swallows the
// event. The hook is installed with the first listener and removed with
// the last. On X11 it observes every button and wheel event through
// XInput2 and can swallow left-button presses (see X11InputHook).
class MouseHook : public QObject, public IMouseHook {
    Q_OBJECT
public:
    explicit MouseHook(QObject* parent = nullptr);
    ~MouseHook() override;

    int addListener(MouseListener listener) override;
    void removeListener(int id) override;
    bool isInstalled() const override;
    QString installError() const override;
    void armWinReleaseMask(std::function<void()> onRelease) override;

private:
    win::X11InputHook& x11();
    bool dispatch(const MouseHookEvent& event);
    void maskEnded(bool released);

    MouseListeners listeners_;
    bool installed_ = false;
    QString installError_;
    bool maskArmed_ = false;
    std::function<void()> onRelease_;
    std::unique_ptr<win::X11InputHook> x11_; // its thread starts with the first use
};

} // namespace kv
