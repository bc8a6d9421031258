/*
 * Runs a thread with its own X connection that watches the mouse, can withhold left presses and
 * can hide a Super release. Public calls post a closure to a mailbox, wake the thread through an
 * eventfd and block until it has run, so the connection state needs no lock. A left press caught
 * by the grab waits in decide() for the listeners' verdict; other reported events are queued by
 * deliver(), whose listeners' result is ignored. The mask holds a keyboard grab until a Super
 * release, its deadline or a request ends it.
 */
#include "input/X11InputHook.h"

#include "core/Log.h"
#include "input/X11Keys.h"
#include "platform/XConnection.h"

#include <QMetaObject>
#include <QObject>

#include <X11/keysym.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kv::win {
namespace {

constexpr const char* kCategory = "hotkey";
constexpr xcb_input_device_id_t kAllMasters = XCB_INPUT_DEVICE_ALL_MASTER;
constexpr std::uint32_t kLeftButton = 1;
constexpr std::uint32_t kAnyModifier = XCB_INPUT_MODIFIER_MASK_ANY;

using x::checkRequest;
using x::reply;

// Any request with a reply would do: the server handles requests in order, so once this reply is
// here the earlier ones have been carried out.
void roundTrip(xcb_connection_t* conn)
{
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

// Returns the id of the device through which XTest clicks arrive, or -1. Event source ids are
// unsigned 16-bit numbers, so -1 matches none of them and no event is then marked as injected.
int findXTestPointer(xcb_connection_t* conn)
{
    auto devices = reply(xcb_input_xi_query_device_reply(
        conn, xcb_input_xi_query_device(conn, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!devices)
        return -1;
    static const char kName[] = "Virtual core XTEST pointer";
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem;
         xcb_input_xi_device_info_next(&it)) {
        const int len = xcb_input_xi_device_info_name_length(it.data);
        // The name in the reply has a length but no terminating zero, so the length is compared
        // first and sizeof drops the literal's own zero.
        if (len == int(sizeof(kName) - 1)
            && std::memcmp(xcb_input_xi_device_info_name(it.data), kName, std::size_t(len)) == 0)
            return it.data->deviceid;
    }
    return -1;
}

// Raw events carry neither the position nor the modifiers: both come from
// the pointer's state now.
void pointerState(xcb_connection_t* conn, xcb_window_t root, MouseHookEvent& event)
{
    // Without a reply the event gets position 0,0 and no Super, so it cannot pass for a Super
    // click.
    auto pointer = reply(xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr));
    event.x = pointer ? pointer->root_x : 0;
    event.y = pointer ? pointer->root_y : 0;
    event.superDown = pointer && (pointer->mask & XCB_MOD_MASK_4);
}

} // namespace

// X numbers the buttons left 1, middle 2, right 3, whereas Qt's flags are left 1, right 2, middle
// 4; X button 3 thus becomes 2. X sends the vertical wheel as buttons 4 and 5, which become +1 and
// -1 steps.
std::optional<HookButton> hookButtonForX(std::uint32_t xButton)
{
    switch (xButton) {
    case 1:
        return HookButton{1, 0};
    case 2:
        return HookButton{4, 0};
    case 3:
        return HookButton{2, 0};
    case 4:
        return HookButton{0, 1};
    case 5:
        return HookButton{0, -1};
    default:
        return std::nullopt;
    }
}

// The verdict on one frozen press, shared by both threads. It goes from Pending either to Taken
// and Done, when the listeners run, or to Abandoned, when the hook thread gives up. Both sides
// leave Pending by compare-exchange, so just one of them wins.
struct X11InputHook::Decision {
    enum State { Pending, Taken, Done, Abandoned };
    std::atomic<int> state{Pending};
    std::atomic<bool> swallow{false};
};

X11InputHook::X11InputHook(QObject* guiContext, std::function<bool(const MouseHookEvent&)> dispatch,
                           std::function<void(bool)> onMaskEnd, Limits limits)
    : guiContext_(guiContext)
    , dispatch_(std::move(dispatch))
    , onMaskEnd_(std::move(onMaskEnd))
    , limits_(limits)
    , wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Started in the body, when every member is initialised, since run() uses them at once.
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), "kv-input-hook");
}

X11InputHook::~X11InputHook()
{
    // The grabs are released and quit_ is set on the hook thread itself, which is why quit_ can be
    // a plain bool. If a press is waiting in decide(), the command is served there, but the thread
    // ends only after that wait has ended too.
    call([this] {
        doUninstall();
        releaseKeyboard(false);
        quit_ = true;
    });
    thread_.join();
    // After the join nothing else uses the connection or the eventfd.
    if (conn_)
        xcb_disconnect(conn_);
    close(wakeFd_);
}

// On success `error` receives an empty string, which clears an older reason.
bool X11InputHook::install(QString* error)
{
    bool ok = false;
    QString reason;
    call([&] { ok = doInstall(&reason); });
    if (error)
        *error = reason;
    return ok;
}

void X11InputHook::uninstall()
{
    call([this] { doUninstall(); });
}

void X11InputHook::armMask()
{
    call([this] { doArmMask(); });
}

void X11InputHook::disarmMask()
{
    call([this] { releaseKeyboard(false); });
}

// ---- the command mailbox -------------------------------------------------

void X11InputHook::post(std::function<void()> fn)
{
    {
        // The lock ends before wake(), so the woken thread does not run straight into a held
        // mutex.
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(fn));
    }
    wake();
}

// Runs fn on the hook thread and returns when it is done; that is why fn and the promise can be
// captured by reference. It must not be called on the hook thread, which would then wait for
// itself.
void X11InputHook::call(std::function<void()> fn)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post([&] {
        fn();
        done.set_value();
    });
    finished.wait();
}

void X11InputHook::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

void X11InputHook::drainWake()
{
    // One read resets the counter however many wakes have piled up. The eventfd is non-blocking,
    // so a read after a mere timeout returns at once.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
}

void X11InputHook::runCommands()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (commands_.empty())
                return;
            // The command is moved out and run without the lock, so other threads can go on
            // posting while it runs. Commands run in the order they were posted.
            fn = std::move(commands_.front());
            commands_.pop_front();
        }
        fn();
    }
}

// Waits for this one descriptor alone: decide() uses it to sleep until a command or the verdict
// comes, leaving X events for the main loop.
bool X11InputHook::waitFd(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

void X11InputHook::run()
{
    for (;;) {
        runCommands();
        // Before the events are drained: ending the mask waits for replies,
        // and events read meanwhile sit in xcb's queue, where poll() below
        // cannot see them (a frozen left press would stay frozen).
        checkMaskDeadline();
        if (conn_) {
            while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
                handleEvent(ev);
                std::free(ev);
            }
        }
        // Checked here, not only after runCommands: a left press waiting for
        // the listeners runs commands too, the last one among them perhaps.
        if (quit_)
            break;
        // A broken connection stays readable for ever: then only commands count.
        const bool listen = conn_ && !xcb_connection_has_error(conn_);
        // With listen false only the eventfd is polled, as a dead connection would make poll()
        // return at once, over and over.
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {listen ? xcb_get_file_descriptor(conn_) : -1, POLLIN, 0}};
        poll(fds, listen ? 2 : 1, pollTimeoutMs());
        // The counter is cleared before the loop returns to runCommands(). A command posted after
        // the drain raises it again, so its wake is not lost; draining after the commands had run
        // could swallow it.
        drainWake();
    }
}

// ---- connection, installation --------------------------------------------

bool X11InputHook::connectX()
{
    if (conn_)
        return true;
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (const int error = xcb_connection_has_error(conn)) {
        logWarning(kCategory, QStringLiteral("xcb_connect failed: %1").arg(error));
        // xcb_connect returns an object even when it fails, and that object has to be released as
        // well.
        xcb_disconnect(conn);
        return false;
    }
    conn_ = conn;
    root_ = x::rootWindow(conn_);
    if (const xcb_query_extension_reply_t* xi = xcb_get_extension_data(conn_, &xcb_input_id); xi && xi->present)
        xiOpcode_ = xi->major_opcode;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(conn_, &xcb_test_id);
    xtestPresent_ = xtest && xtest->present;

    // A held Super key must not look like a release.
    enableDetectableAutoRepeat(conn_);
    keyboard_ = std::make_unique<KeyboardMap>(conn_);
    return true;
}

// Offers version 2.2 and accepts an answer from 2.1 up: 2.0 is refused, 2.1 and 2.2 pass. The
// logged code is 0 when the server answered but its version is too low.
bool X11InputHook::hasXInput21()
{
    xcb_generic_error_t* error = nullptr;
    auto version = reply(xcb_input_xi_query_version_reply(conn_, xcb_input_xi_query_version(conn_, 2, 2), &error));
    const unsigned code = error ? error->error_code : 0;
    std::free(error);
    // Raw events reach us in spite of other clients' grabs from XI 2.1 on.
    if (xiOpcode_ == 0 || !version || version->major_version < 2
        || (version->major_version == 2 && version->minor_version < 1)) {
        logWarning(kCategory, QStringLiteral("XIQueryVersion failed: %1").arg(code));
        return false;
    }
    return true;
}

unsigned X11InputHook::selectRawButtons(bool on)
{
    // The request reads the mask words straight after the head, so bits must directly follow it;
    // the 1 in the head says there is one such word. An empty mask cancels the selection.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{kAllMasters, 1},
           on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE) : 0u};
    return unsigned(checkRequest(conn_, xcb_input_xi_select_events_checked(conn_, root_, 1, &mask.head)));
}

// 0 on success, else the X error code or the grab status of the refusal.
unsigned X11InputHook::grabLeftButton()
{
    const std::uint32_t grabMask = XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE;
    xcb_generic_error_t* error = nullptr;
    // The pointer mode is synchronous, so a press freezes the pointer until
    // xcb_input_xi_allow_events; the paired keyboard is asynchronous and keeps working.
    auto grab = reply(xcb_input_xi_passive_grab_device_reply(
        conn_,
        xcb_input_xi_passive_grab_device(conn_, XCB_CURRENT_TIME, root_, XCB_NONE, kLeftButton, kAllMasters, 1, 1,
                                         XCB_INPUT_GRAB_TYPE_BUTTON, XCB_INPUT_GRAB_MODE_22_SYNC,
                                         XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &grabMask, &kAnyModifier),
        &error));
    unsigned status = error ? error->error_code : 0;
    std::free(error);
    // A grab that another client holds comes back as a failed modifier.
    if (grab && status == 0 && grab->num_modifiers > 0)
        status = xcb_input_xi_passive_grab_device_modifiers(grab.get())[0].status;
    // Neither a reply nor an error, as after a lost connection, must not pass for success, so it
    // becomes XCB_IMPLEMENTATION.
    return grab || status ? status : unsigned(XCB_IMPLEMENTATION);
}

// Selects the raw events and then takes the grab; installed_ is set only when both worked. `error`
// must not be null, as each failure writes to it.
bool X11InputHook::doInstall(QString* error)
{
    if (installed_)
        return true;
    const auto fail = [error](const QString& reason) {
        logWarning(kCategory, reason);
        *error = reason;
        return false;
    };
    // Both log their own reason.
    if (!connectX() || !hasXInput21()) {
        *error = conn_ ? QStringLiteral("the X server lacks XInput 2.1") : QStringLiteral("no connection to the X server");
        return false;
    }
    xtestPointer_ = findXTestPointer(conn_);
    if (const unsigned code = selectRawButtons(true))
        return fail(QStringLiteral("XISelectEvents failed: %1").arg(code));
    if (const unsigned status = grabLeftButton()) {
        // Undoes the first half, so a failed install leaves no raw events coming in.
        selectRawButtons(false);
        return fail(QStringLiteral("XIPassiveGrabDevice failed: %1").arg(status)
                    + (status == XCB_GRAB_STATUS_ALREADY_GRABBED || status == XCB_ACCESS
                           ? QStringLiteral(" (another program holds the left button)")
                           : QString()));
    }
    installed_ = true;
    // State from an earlier installation must not be applied to the next press or release.
    leftSwallowed_ = false;
    leftPressPending_ = false;
    logInfo(kCategory, QStringLiteral("mouse hook installed"));
    return true;
}

// Drops the grab and the raw events but leaves the connection and the Super release mask alone;
// the mask has its own disarmMask().
void X11InputHook::doUninstall()
{
    if (!installed_)
        return;
    xcb_input_xi_passive_ungrab_device(conn_, root_, kLeftButton, kAllMasters, 1, XCB_INPUT_GRAB_TYPE_BUTTON,
                                       &kAnyModifier);
    selectRawButtons(false); // a round trip: the grab is gone when we return
    installed_ = false;
    leftSwallowed_ = false;
    logInfo(kCategory, QStringLiteral("mouse hook removed"));
}

// ---- the Super release mask ----------------------------------------------

void X11InputHook::doArmMask()
{
    // Set before the early return, so arming again during a grab extends it: with the default
    // limit, arming at 0 s and again at 4 s moves the end from 10 s to 14 s.
    maskDeadline_ = std::chrono::steady_clock::now() + limits_.mask;
    if (keyboardGrabbed_ || !connectX())
        return;
    // The Super keys (and Ctrl for the tap) as the keyboard is mapped now:
    // an XKB client such as this one is not told of a keymap change.
    keyboard_->refresh();
    superKeys_ = keyboard_->keycodesFor(XK_Super_L) + keyboard_->keycodesFor(XK_Super_R);
    xcb_generic_error_t* error = nullptr;
    auto grab = reply(xcb_grab_keyboard_reply(
        conn_, xcb_grab_keyboard(conn_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        &error));
    const unsigned status = error ? error->error_code : (grab ? grab->status : 0);
    std::free(error);
    if (status != XCB_GRAB_STATUS_SUCCESS) {
        logWarning(kCategory, QStringLiteral("XGrabKeyboard (Super release mask) failed: %1").arg(status));
        return;
    }
    keyboardGrabbed_ = true;
    logInfo(kCategory, QStringLiteral("keyboard hook installed (Super release mask)"));
    // The key may have gone up before the grab took hold: then its release
    // has already passed and nothing is left to mask.
    if (!superDown()) {
        releaseKeyboard(false);
        QMetaObject::invokeMethod(guiContext_, [this] { onMaskEnd_(true); }, Qt::QueuedConnection);
    }
}

// Ends the grab, with a Ctrl tap if `masked`. It does nothing without a grab, so every path may
// call it. It does not call onMaskEnd_; callers that need to report the end queue that themselves.
void X11InputHook::releaseKeyboard(bool masked)
{
    if (!keyboardGrabbed_)
        return;
    xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
    keyboardGrabbed_ = false;
    // After the ungrab, so the tap reaches the program that saw the Super
    // press and makes it a chord instead of a lone Super tap.
    if (masked)
        tapControl();
    // Makes sure the server has let go of the keyboard before a caller waiting in call() goes on.
    roundTrip(conn_);
    logInfo(kCategory, QStringLiteral("keyboard hook removed"));
}

void X11InputHook::tapControl()
{
    const xcb_keycode_t ctrl = keyboard_->keycodeFor(XK_Control_L);
    // Without XTest or a key for Control there is nothing to send, and the warning below reports
    // XCB_IMPLEMENTATION.
    unsigned error = xtestPresent_ && ctrl ? 0 : XCB_IMPLEMENTATION;
    if (error == 0) {
        // Both requests go out before either answer is awaited, which keeps the tap short.
        const auto press = xcb_test_fake_input_checked(conn_, XCB_KEY_PRESS, ctrl, XCB_CURRENT_TIME, root_, 0, 0, 0);
        const auto release = xcb_test_fake_input_checked(conn_, XCB_KEY_RELEASE, ctrl, XCB_CURRENT_TIME, root_, 0, 0, 0);
        error = unsigned(checkRequest(conn_, press));
        // The release is checked even when the press failed, but the first error is the one kept.
        if (const auto e = unsigned(checkRequest(conn_, release)); error == 0)
            error = e;
    }
    if (error != 0)
        logWarning(kCategory, QStringLiteral("XTestFakeInput (Super release mask) failed: %1").arg(error));
}

void X11InputHook::checkMaskDeadline()
{
    if (!keyboardGrabbed_ || std::chrono::steady_clock::now() < maskDeadline_)
        return;
    // No Super release was seen, so no Ctrl tap is sent and the end is reported as false, upon
    // which MouseHook drops its callback uncalled.
    releaseKeyboard(false);
    QMetaObject::invokeMethod(guiContext_, [this] { onMaskEnd_(false); }, Qt::QueuedConnection);
}

// Without a grab there is no deadline, and -1 lets poll() sleep until something arrives.
int X11InputHook::pollTimeoutMs() const
{
    if (!keyboardGrabbed_)
        return -1;
    // Rounded up: with 0.4 ms left it gives 1 ms, where rounding down would give 0 and spin until
    // the deadline. A deadline already past is clamped to 0, as a negative value would mean no
    // timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(maskDeadline_ - std::chrono::steady_clock::now());
    return int(std::max<std::int64_t>(0, left.count()));
}

bool X11InputHook::superDown()
{
    auto keys = reply(xcb_query_keymap_reply(conn_, xcb_query_keymap(conn_), nullptr));
    // No answer counts as not held, so doArmMask() gives the keyboard back instead of keeping it
    // on a guess.
    if (!keys)
        return false;
    for (xcb_keycode_t code : superKeys_) {
        // The keymap has one bit per keycode: code 133 is byte 16, bit 5.
        if (keys->keys[code / 8] & (1u << (code % 8)))
            return true;
    }
    return false;
}

// ---- events ----------------------------------------------------------------

void X11InputHook::handleEvent(const xcb_generic_event_t* ev)
{
    // The top bit only marks events sent by another client with SendEvent; the type is in the
    // other seven.
    const std::uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
        // Generic events of other extensions share this type, and their event numbers could equal
        // those of XInput.
        if (ge->extension != xiOpcode_)
            return;
        if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS || ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE)
            handleRawButton(ev);
        else if (ge->event_type == XCB_INPUT_BUTTON_PRESS || ge->event_type == XCB_INPUT_BUTTON_RELEASE)
            handleGrabbedButton(ev);
    } else if (type == XCB_KEY_RELEASE) {
        handleKeyRelease(ev);
    }
}

void X11InputHook::handleRawButton(const xcb_generic_event_t* ev)
{
    // Events queued before an uninstall may still be read after it; they are dropped here.
    if (!installed_)
        return;
    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(ev);
    const bool press = raw->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
    const std::optional<HookButton> b = hookButtonForX(raw->detail);
    if (!b)
        return;
    if (b->button == 1) {
        // A left press comes through the grab, where it can be swallowed;
        // so does the release of a swallowed press. While another client
        // holds the pointer our grab does not fire: that press is reported
        // (unswallowable) together with its release.
        if (press) {
            leftPressPending_ = true;
            return;
        }
        // The grab delivers this release through handleGrabbedButton(); reporting it here too
        // would double it.
        if (leftSwallowed_)
            return;
        if (leftPressPending_) {
            leftPressPending_ = false;
            // No grabbed press cleared the flag, so the press is made up for now, just before its
            // release is delivered below.
            deliver(rawEvent(0, *b, raw->sourceid == xtestPointer_));
        }
    }
    if (b->button == 0 && !press)
        return; // one wheel event per notch
    // The event types are 0 for a press, 1 for a release and 2 for a wheel notch.
    const int type = b->button == 0 ? 2 : (press ? 0 : 1);
    deliver(rawEvent(type, *b, raw->sourceid == xtestPointer_));
}

MouseHookEvent X11InputHook::rawEvent(int type, const HookButton& b, bool injected)
{
    MouseHookEvent event;
    event.type = type;
    event.button = b.button;
    event.wheelSteps = b.wheelSteps;
    pointerState(conn_, root_, event);
    event.injected = injected;
    return event;
}

void X11InputHook::handleGrabbedButton(const xcb_generic_event_t* ev)
{
    const auto* e = reinterpret_cast<const xcb_input_button_press_event_t*>(ev);
    if (e->detail != kLeftButton)
        return; // other buttons during our active grab: the raw events report them
    const bool press = e->event_type == XCB_INPUT_BUTTON_PRESS;
    MouseHookEvent event;
    event.type = press ? 0 : 1;
    event.button = 1;
    // XInput2 gives positions in 16.16 fixed point; 0x00648000, which is 100.5, becomes 100.
    event.x = std::int32_t(e->root_x) >> 16;
    event.y = std::int32_t(e->root_y) >> 16;
    event.superDown = e->mods.effective & XCB_MOD_MASK_4;
    event.injected = e->sourceid == xtestPointer_;
    // Reported only as the end of a swallowed press. The flag is cleared in either case, so that
    // the next raw release is judged afresh.
    if (!press) {
        if (leftSwallowed_ && installed_)
            deliver(event);
        leftSwallowed_ = false;
        return;
    }
    // The press did come through the grab, so its raw twin must not be reported on release.
    leftPressPending_ = false;
    const bool swallow = installed_ && decide(event);
    leftSwallowed_ = swallow;
    // Must be sent for each grabbed press, whatever the verdict, or the pointer stays frozen. The
    // flush matters because the loop may go to sleep next with the request still in xcb's buffer.
    xcb_input_xi_allow_events(conn_, XCB_CURRENT_TIME, e->deviceid,
                              swallow ? XCB_INPUT_EVENT_MODE_ASYNC_DEVICE : XCB_INPUT_EVENT_MODE_REPLAY_DEVICE, 0,
                              root_);
    xcb_flush(conn_);
}

void X11InputHook::handleKeyRelease(const xcb_generic_event_t* ev)
{
    const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(ev);
    // The grab brings in the releases of all keys; only one of the Super keys recorded when arming
    // ends the mask.
    if (!keyboardGrabbed_ || !superKeys_.contains(key->detail))
        return;
    releaseKeyboard(true);
    QMetaObject::invokeMethod(guiContext_, [this] { onMaskEnd_(true); }, Qt::QueuedConnection);
}

void X11InputHook::deliver(const MouseHookEvent& event)
{
    QMetaObject::invokeMethod(guiContext_, [this, event] { dispatch_(event); }, Qt::QueuedConnection);
}

// Asks the listeners about a frozen press and blocks the hook thread for the answer. Returns true
// only if they ran and claimed it. The Decision is shared because the queued call may run long
// after this method has given up.
bool X11InputHook::decide(const MouseHookEvent& event)
{
    auto decision = std::make_shared<Decision>();
    QMetaObject::invokeMethod(
        guiContext_,
        [this, decision, event] {
            int expected = Decision::Pending;
            if (!decision->state.compare_exchange_strong(expected, Decision::Taken))
                return; // too late: the press has been passed on
            // The verdict is stored before the state becomes Done, so whoever sees Done reads the
            // final value. The wake then ends the wait below early.
            decision->swallow = dispatch_(event);
            decision->state = Decision::Done;
            wake();
        },
        Qt::QueuedConnection);

    // The pointer is frozen until we answer. Commands are served meanwhile,
    // since a listener may itself call into the hook.
    const auto deadline = std::chrono::steady_clock::now() + limits_.answer;
    for (;;) {
        runCommands();
        if (decision->state == Decision::Done)
            return decision->swallow;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            int expected = Decision::Pending;
            // Succeeds only if the listeners have not begun, and then keeps them from running for
            // this press. With the default limit that happens after 300 ms. Once they have begun,
            // their verdict is awaited, since they may already have acted on the press.
            if (decision->state.compare_exchange_strong(expected, Decision::Abandoned)) {
                logWarning(kCategory, QStringLiteral("no answer from the listeners within %1 ms: click passed on")
                                          .arg(limits_.answer.count()));
                return false;
            }
            left = std::chrono::milliseconds(50); // the listeners are running; they return at once
        }
        waitFd(wakeFd_, int(left.count()));
        drainWake();
    }
}

} // namespace kv::win
