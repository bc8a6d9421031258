#pragma once

#include "input/IMouseHook.h"

#include <QList>
#include <QString>

#include <xcb/xcb.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QObject;

namespace kv::win {

class KeyboardMap;

// One X button as the mouse hook reports it: the Qt button (0 for a wheel
// notch) and the wheel steps. Buttons 6 and up (horizontal wheel, back and
// forward) are not reported.
struct HookButton {
    int button = 0;
    int wheelSteps = 0;
};
std::optional<HookButton> hookButtonForX(std::uint32_t xButton);

struct InputHookLimits {
    std::chrono::milliseconds answer{300}; // a frozen left press waits this long
    std::chrono::milliseconds mask{10000}; // the longest keyboard grab of the mask
};

// The X side of the mouse hook, on its own thread ("kv-input-hook") with its
// own X connection:
// - XInput2 raw button events on the root window observe every press,
//   release and wheel notch of every program;
// - a synchronous passive grab of the left button (any modifiers) freezes
//   each left press until the listeners have decided: "async" swallows it
//   (its release then comes to us as well), "replay" passes it on. The
//   listeners run on the GUI thread; after Limits::answer without an answer
//   the press is replayed, so a busy GUI thread never freezes the pointer;
// - the Super release mask is an active keyboard grab from arming until a
//   Super key goes up (at most Limits::mask, since a keyboard grab blocks all
//   typing), then a Ctrl tap through XTest so that a desktop shell does not
//   take the lone Super release as its own shortcut.
class X11InputHook {
public:
    using Limits = InputHookLimits;

    // dispatch runs the listeners and onMaskEnd reports the end of an armed
    // mask (true: a Super release was masked; false: it expired); both are
    // called on guiContext's thread.
    X11InputHook(QObject* guiContext, std::function<bool(const MouseHookEvent&)> dispatch,
                 std::function<void(bool released)> onMaskEnd, Limits limits = Limits());
    ~X11InputHook();
    X11InputHook(const X11InputHook&) = delete;
    X11InputHook& operator=(const X11InputHook&) = delete;

    // Both wait for the hook thread; they log as the mouse hook does. A
    // failed install leaves its reason in `error`.
    bool install(QString* error = nullptr);
    void uninstall();
    void armMask();
    void disarmMask();

private:
    struct Decision;

    void run();
    void call(std::function<void()> fn);
    void post(std::function<void()> fn);
    void wake();
    void drainWake();
    void runCommands();
    bool waitFd(int fd, int timeoutMs);

    bool connectX();
    bool hasXInput21();
    unsigned selectRawButtons(bool on);
    unsigned grabLeftButton();
    bool doInstall(QString* error);
    void doUninstall();
    void doArmMask();
    void releaseKeyboard(bool masked);
    void tapControl();
    void checkMaskDeadline();
    int pollTimeoutMs() const;

    void handleEvent(const xcb_generic_event_t* ev);
    void handleRawButton(const xcb_generic_event_t* ev);
    void handleGrabbedButton(const xcb_generic_event_t* ev);
    void handleKeyRelease(const xcb_generic_event_t* ev);
    bool superDown();
    MouseHookEvent rawEvent(int type, const HookButton& b, bool injected);
    void deliver(const MouseHookEvent& event);
    bool decide(const MouseHookEvent& event);

    QObject* guiContext_;
    std::function<bool(const MouseHookEvent&)> dispatch_;
    std::function<void(bool)> onMaskEnd_;
    const Limits limits_;

    // Owned by the hook thread once it runs.
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t xiOpcode_ = 0;
    int xtestPointer_ = -1;
    bool xtestPresent_ = false;
    bool installed_ = false;
    bool leftSwallowed_ = false;
    bool leftPressPending_ = false; // a raw left press whose grabbed press has not come
    bool keyboardGrabbed_ = false;
    std::chrono::steady_clock::time_point maskDeadline_;
    std::unique_ptr<KeyboardMap> keyboard_;
    QList<xcb_keycode_t> superKeys_; // as mapped when the mask was armed

    std::mutex mutex_;
    std::deque<std::function<void()>> commands_;
    int wakeFd_ = -1;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace kv::win
