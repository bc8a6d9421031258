// The shared mouse hook: listener dispatch, and the X11 hook on a real
// server against a fixture window that records what reaches it.
#include "ExternalTool.h"
#include "InputFixture.h"
#include "TestSupport.h"

#include "input/MouseHook.h"
#include "input/MouseListeners.h"
#include "input/X11InputHook.h"
#include "platform/Screens.h"
#include "platform/XConnection.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace kv;
using kv::test::xdotool;

Q_DECLARE_METATYPE(MouseHookEvent)

namespace {

// "press 1 (100,100) win injected" and the like, for readable comparisons.
QString describe(const MouseHookEvent& e)
{
    static const char* kTypes[] = {"press", "release", "wheel"};
    QString text = QStringLiteral("%1 %2").arg(QLatin1String(kTypes[e.type]),
                                                QString::number(e.type == 2 ? e.wheelSteps : e.button));
    if (e.superDown)
        text += QStringLiteral(" win");
    return text;
}

// A listener that records every event and swallows when told to.
struct Recorder {
    QList<MouseHookEvent> events;
    bool swallow = false;
    MouseListener listener()
    {
        return [this](const MouseHookEvent& e) {
            events.append(e);
            return swallow;
        };
    }
    QStringList described() const
    {
        QStringList out;
        for (const MouseHookEvent& e : events)
            out.append(describe(e));
        return out;
    }
    bool waitForCount(int n, int timeoutMs = 3000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (events.size() < n && !deadline.hasExpired())
            QTest::qWait(10);
        return events.size() >= n;
    }
};

const QStringList kWindowArgs{QStringLiteral("window"), QStringLiteral("50"), QStringLiteral("50"),
                              QStringLiteral("400"), QStringLiteral("300")};

// Whether the server has the left button down now (a press that a grab
// holds frozen counts).
bool leftButtonDown()
{
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = win::x::rootWindow(conn);
    auto pointer = win::x::reply(xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr));
    xcb_disconnect(conn);
    return pointer && (pointer->mask & XCB_BUTTON_MASK_1);
}

// Lets Super go while the mask is armed: true when the callback ran once,
// the focused window got the Ctrl tap (keycode 37) and then a typed "d"
// (keycode 40), so the keyboard is free again.
bool releaseSuperThroughTheMask(InputFixture& window, const int& calls)
{
    return xdotool({QStringLiteral("keyup"), QStringLiteral("super")})
        && QTest::qWaitFor([&calls] { return calls == 1; }) && window.waitFor(QStringLiteral("key 37"))
        && xdotool({QStringLiteral("type"), QStringLiteral("d")}) && window.waitFor(QStringLiteral("key 40"))
        && calls == 1;
}

bool clickAt(int x, int y, int button)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                    QString::number(button)});
}

} // namespace

class TestMouseHook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Dispatch among listeners, without X.
    void idsAreNeverReused();
    void firstSwallowingListenerEndsTheDispatch();
    void listenersMayChangeTheListDuringADispatch();
    void xButtonsMapToHookEvents_data();
    void xButtonsMapToHookEvents();

    // The X11 hook.
    void init();
    void cleanup();
    void swallowedLeftClickNeverReachesTheWindow();
    void passedLeftClickReachesTheWindow();
    void otherButtonsAreObservedAndPassed_data();
    void otherButtonsAreObservedAndPassed();
    void superIsReportedWithTheClick();
    void leftClickIsObservedWhileAnotherClientHoldsThePointer();
    void lastListenerReleasesTheGrab();
    void installationFailsWhileAnotherClientHoldsTheButton();
    void stalledGuiThreadDoesNotFreezeClicks();
    void destroyedWhileAClickWaitsForTheListeners();
    void superReleaseMaskCallsOnceAndFreesTheKeyboard();
    void listenerArmsTheMaskOnASuperClick();
    void maskArmedAfterSuperWentUpEndsAtOnce();
    void removingTheLastListenerDropsTheMask();
    void maskExpiresAndFreesTheKeyboard();
    void maskFollowsAKeyboardMappingChange(); // last: it moves the Super key

private:
    std::unique_ptr<InputFixture> window_;
    std::unique_ptr<MouseHook> hook_;
};

void TestMouseHook::idsAreNeverReused()
{
    MouseListeners listeners;
    const auto pass = [](const MouseHookEvent&) { return false; };
    QCOMPARE(listeners.add(pass), 1);
    QCOMPARE(listeners.add(pass), 2);
    listeners.remove(1);
    listeners.remove(7); // unknown: nothing happens
    QCOMPARE(listeners.add(pass), 3);
    QCOMPARE(listeners.size(), 2);
}

void TestMouseHook::firstSwallowingListenerEndsTheDispatch()
{
    MouseListeners listeners;
    QStringList calls;
    bool firstSwallows = true;
    listeners.add([&](const MouseHookEvent&) {
        calls.append(QStringLiteral("1"));
        return firstSwallows;
    });
    listeners.add([&](const MouseHookEvent&) {
        calls.append(QStringLiteral("2"));
        return false;
    });
    QVERIFY(listeners.dispatch(MouseHookEvent{}));
    QCOMPARE(calls, QStringList{QStringLiteral("1")});
    firstSwallows = false;
    calls.clear();
    QVERIFY(!listeners.dispatch(MouseHookEvent{}));
    QCOMPARE(calls, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

void TestMouseHook::listenersMayChangeTheListDuringADispatch()
{
    MouseListeners listeners;
    QStringList calls;
    int third = 0;
    int added = 0;
    listeners.add([&](const MouseHookEvent&) {
        calls.append(QStringLiteral("1"));
        listeners.remove(third);
        added = listeners.add([&](const MouseHookEvent&) {
            calls.append(QStringLiteral("new"));
            return false;
        });
        return false;
    });
    const int second = listeners.add([&](const MouseHookEvent&) {
        calls.append(QStringLiteral("2"));
        return false;
    });
    third = listeners.add([&](const MouseHookEvent&) {
        calls.append(QStringLiteral("3"));
        return false;
    });
    Q_UNUSED(second);
    QVERIFY(!listeners.dispatch(MouseHookEvent{}));
    // The removed listener is skipped, the added one waits for the next event.
    QCOMPARE(calls, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(added, 4);
}

void TestMouseHook::xButtonsMapToHookEvents_data()
{
    QTest::addColumn<uint>("xButton");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("steps");
    QTest::newRow("left") << 1u << true << 1 << 0;
    QTest::newRow("middle") << 2u << true << 4 << 0;
    QTest::newRow("right") << 3u << true << 2 << 0;
    QTest::newRow("wheel away") << 4u << true << 0 << 1;
    QTest::newRow("wheel toward") << 5u << true << 0 << -1;
    QTest::newRow("horizontal wheel") << 6u << false << 0 << 0;
    QTest::newRow("back") << 8u << false << 0 << 0;
}

void TestMouseHook::xButtonsMapToHookEvents()
{
    QFETCH(uint, xButton);
    QFETCH(bool, reported);
    QFETCH(int, button);
    QFETCH(int, steps);
    const std::optional<win::HookButton> b = win::hookButtonForX(xButton);
    QCOMPARE(b.has_value(), reported);
    if (b) {
        QCOMPARE(b->button, button);
        QCOMPARE(b->wheelSteps, steps);
    }
}

void TestMouseHook::init()
{
    window_ = std::make_unique<InputFixture>(kWindowArgs);
    QVERIFY(window_->isReady());
    hook_ = std::make_unique<MouseHook>();
}

void TestMouseHook::cleanup()
{
    hook_.reset();
    window_.reset();
}

void TestMouseHook::swallowedLeftClickNeverReachesTheWindow()
{
    Recorder rec;
    rec.swallow = true;
    hook_->addListener(rec.listener());
    QVERIFY(hook_->isInstalled());
    QVERIFY(clickAt(99, 120, 1)); // a point that Qt's logical grid at 1.5 holds exactly
    QVERIFY(rec.waitForCount(2));
    QCOMPARE(rec.described(), (QStringList{QStringLiteral("press 1"), QStringLiteral("release 1")}));
    QCOMPARE(rec.events[0].x, 99);
    QCOMPARE(rec.events[0].y, 120);
    QVERIFY(rec.events[0].injected); // xdotool clicks through XTest
    // Physical pixels, as the screen mapping gives them: this test runs at
    // a scale factor of 1.5, where Qt's logical cursor position differs.
    QCOMPARE(kv::physicalCursorPos(kv::win::screens()), QPoint(99, 120));
    QCOMPARE(QCursor::pos(), QPoint(66, 80));
    // A right click that passes comes after it: once the window has that,
    // it would have had the left click before.
    QVERIFY(clickAt(99, 120, 3));
    QVERIFY(window_->waitFor(QStringLiteral("release 3")));
    QCOMPARE(window_->events(QStringLiteral("press 1")), QStringList());
    QCOMPARE(window_->events(QStringLiteral("release 1")), QStringList());
}

void TestMouseHook::passedLeftClickReachesTheWindow()
{
    Recorder rec;
    hook_->addListener(rec.listener());
    QVERIFY(clickAt(100, 120, 1));
    QVERIFY(window_->waitFor(QStringLiteral("release 1")));
    QCOMPARE(window_->events(QStringLiteral("press 1")).size(), 1);
    QVERIFY(rec.waitForCount(2));
    QCOMPARE(rec.described(), (QStringList{QStringLiteral("press 1"), QStringLiteral("release 1")}));
}

void TestMouseHook::otherButtonsAreObservedAndPassed_data()
{
    QTest::addColumn<int>("xButton");
    QTest::addColumn<QStringList>("observed");
    QTest::newRow("right") << 3 << QStringList{QStringLiteral("press 2"), QStringLiteral("release 2")};
    QTest::newRow("middle") << 2 << QStringList{QStringLiteral("press 4"), QStringLiteral("release 4")};
    QTest::newRow("wheel toward the user") << 5 << QStringList{QStringLiteral("wheel -1")};
    QTest::newRow("wheel away") << 4 << QStringList{QStringLiteral("wheel 1")};
    QTest::newRow("horizontal wheel, not reported") << 6 << QStringList();
    QTest::newRow("back button, not reported") << 8 << QStringList();
}

void TestMouseHook::otherButtonsAreObservedAndPassed()
{
    QFETCH(int, xButton);
    QFETCH(QStringList, observed);
    Recorder rec;
    rec.swallow = true; // only a left press can be swallowed
    hook_->addListener(rec.listener());
    QVERIFY(clickAt(100, 120, xButton));
    const QString pressed = QStringLiteral("press %1").arg(xButton);
    QVERIFY(window_->waitFor(QStringLiteral("release %1").arg(xButton)));
    QCOMPARE(window_->events(pressed).size(), 1);
    // A left click after it marks the end: nothing more may come between.
    QVERIFY(clickAt(100, 120, 1));
    const QStringList expected = observed + QStringList{QStringLiteral("press 1"), QStringLiteral("release 1")};
    QVERIFY(rec.waitForCount(int(expected.size())));
    QCOMPARE(rec.described(), expected);
    QCOMPARE(rec.events[0].x, 100);
}

void TestMouseHook::superIsReportedWithTheClick()
{
    Recorder rec;
    hook_->addListener(rec.listener());
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("120"),
                     QStringLiteral("keydown"), QStringLiteral("super"), QStringLiteral("click"), QStringLiteral("3"),
                     QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("super")}));
    QVERIFY(rec.waitForCount(4));
    QCOMPARE(rec.described(), (QStringList{QStringLiteral("press 2 win"), QStringLiteral("release 2 win"),
                                           QStringLiteral("press 1 win"), QStringLiteral("release 1 win")}));
}

void TestMouseHook::leftClickIsObservedWhileAnotherClientHoldsThePointer()
{
    window_.reset();
    window_ = std::make_unique<InputFixture>(kWindowArgs + QStringList{QStringLiteral("grab")});
    QVERIFY(window_->isReady());
    Recorder rec;
    rec.swallow = true; // cannot: the other client's grab comes first
    hook_->addListener(rec.listener());
    QVERIFY(clickAt(600, 500, 1));
    QVERIFY(window_->waitFor(QStringLiteral("release 1")));
    QVERIFY(rec.waitForCount(2));
    QCOMPARE(rec.described(), (QStringList{QStringLiteral("press 1"), QStringLiteral("release 1")}));
    QCOMPARE(rec.events[0].x, 600);
}

void TestMouseHook::lastListenerReleasesTheGrab()
{
    Recorder rec;
    rec.swallow = true;
    const int first = hook_->addListener(rec.listener());
    const int second = hook_->addListener(rec.listener());
    hook_->removeListener(first);
    QVERIFY(hook_->isInstalled());
    hook_->removeListener(second);
    QVERIFY(!hook_->isInstalled());
    QVERIFY(clickAt(100, 120, 1));
    QVERIFY(window_->waitFor(QStringLiteral("release 1")));
    QVERIFY(rec.events.isEmpty());
    // No grab of ours is left on the button.
    InputFixture other({QStringLiteral("grabbutton")});
    QVERIFY(other.isReady());
}

void TestMouseHook::installationFailsWhileAnotherClientHoldsTheButton()
{
    kv::test::MessageCapture log;
    auto holder = std::make_unique<InputFixture>(QStringList{QStringLiteral("grabbutton")});
    QVERIFY(holder->isReady());
    Recorder rec;
    QCOMPARE(hook_->addListener(rec.listener()), 1); // kept all the same
    QVERIFY(!hook_->isInstalled());
    QVERIFY(log.contains(QStringLiteral("XIPassiveGrabDevice failed: ")));
    QVERIFY2(hook_->installError().contains(QStringLiteral("another program holds the left button")),
             qPrintable(hook_->installError()));
    holder.reset();
    // The next listener tries again.
    QCOMPARE(hook_->addListener(rec.listener()), 2);
    QVERIFY(hook_->isInstalled());
    QVERIFY(log.contains(QStringLiteral("mouse hook installed")));
}

void TestMouseHook::stalledGuiThreadDoesNotFreezeClicks()
{
    kv::test::MessageCapture log;
    Recorder rec;
    rec.swallow = true;
    hook_->addListener(rec.listener());
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("120")}));
    QVERIFY(QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}));
    // The listeners live on this thread's event loop, which does not run
    // now: only the hook's own time limit can let the click through.
    QVERIFY(window_->waitWithoutEventLoop(QStringLiteral("press 1"), 10000));
    QVERIFY(window_->waitFor(QStringLiteral("release 1")));
    QVERIFY(log.contains(QStringLiteral("no answer from the listeners within 300 ms: click passed on")));
    // The late listeners never see the press that was passed on, only its
    // release.
    QVERIFY(rec.waitForCount(1));
    QCOMPARE(rec.described(), QStringList{QStringLiteral("release 1")});
}

void TestMouseHook::destroyedWhileAClickWaitsForTheListeners()
{
    // As when the program ends while a left press waits for the listeners:
    // the event loop that would answer is gone, yet the hook must stop.
    QObject context;
    auto x11 = std::make_unique<win::X11InputHook>(
        &context, [](const MouseHookEvent&) { return true; }, [](bool) {});
    QVERIFY(x11->install());
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("120")}));
    QVERIFY(QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}));
    // From here on this thread's event loop does not run.
    QDeadlineTimer pressed(5000);
    while (!leftButtonDown() && !pressed.hasExpired())
        QThread::msleep(5);
    QVERIFY(!pressed.hasExpired());
    QThread::msleep(50); // the hook reads the press and asks the listeners

    // Destroyed on a thread of its own, so that a hang fails the test.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    std::thread([hook = x11.release(), stopped] {
        delete hook;
        *stopped = true;
    }).detach();
    QDeadlineTimer deadline(5000);
    while (!*stopped && !deadline.hasExpired())
        QThread::msleep(10);
    QVERIFY(*stopped);
}

void TestMouseHook::superReleaseMaskCallsOnceAndFreesTheKeyboard()
{
    kv::test::MessageCapture log;
    int calls = 0;
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("super")}));
    hook_->armWinReleaseMask([&calls] { ++calls; });
    QVERIFY(log.contains(QStringLiteral("keyboard hook installed (Super release mask)")));
    // Other keys while armed neither end the mask nor reach the window.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("c")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("x")}));
    QVERIFY(releaseSuperThroughTheMask(*window_, calls));
    QCOMPARE(window_->events(QStringLiteral("key 54")), QStringList());
    QCOMPARE(window_->events(QStringLiteral("key 53")), QStringList());
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super")}));
    QTest::qWait(100);
    QCOMPARE(calls, 1);
}

void TestMouseHook::listenerArmsTheMaskOnASuperClick()
{
    // What the Super + left-drag trigger does, on the real hook: the
    // listener arms the mask while the left press is frozen.
    kv::test::MessageCapture log;
    int calls = 0;
    Recorder rec;
    hook_->addListener([&](const MouseHookEvent& e) {
        rec.events.append(e);
        if (e.type != 0 || e.button != 1 || !e.superDown)
            return false;
        hook_->armWinReleaseMask([&calls] { ++calls; });
        return true;
    });
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("120"),
                     QStringLiteral("keydown"), QStringLiteral("super"), QStringLiteral("click"), QStringLiteral("1")}));
    QVERIFY(rec.waitForCount(2));
    QCOMPARE(rec.described(), (QStringList{QStringLiteral("press 1 win"), QStringLiteral("release 1 win")}));
    QVERIFY(log.contains(QStringLiteral("keyboard hook installed (Super release mask)")));
    QCOMPARE(calls, 0);

    QVERIFY(releaseSuperThroughTheMask(*window_, calls));
    // The click never reached the window.
    QCOMPARE(window_->events(QStringLiteral("press 1")), QStringList());
    QCOMPARE(window_->events(QStringLiteral("release 1")), QStringList());
}

void TestMouseHook::maskArmedAfterSuperWentUpEndsAtOnce()
{
    int calls = 0;
    hook_->armWinReleaseMask([&calls] { ++calls; });
    QTRY_COMPARE(calls, 1);
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("ab")}));
    QTRY_COMPARE(window_->events(QStringLiteral("key")).size(), 2);
}

void TestMouseHook::removingTheLastListenerDropsTheMask()
{
    int calls = 0;
    const int id = hook_->addListener([](const MouseHookEvent&) { return false; });
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("super")}));
    QVERIFY(window_->waitFor(QStringLiteral("key")));
    window_->clear();
    hook_->armWinReleaseMask([&calls] { ++calls; });
    hook_->removeListener(id);
    QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("super"), QStringLiteral("type"), QStringLiteral("ab")}));
    QTRY_COMPARE(window_->events(QStringLiteral("key")).size(), 2);
    QCOMPARE(calls, 0);

    // A later arming replaces the dropped callback and masks again.
    int laterCalls = 0;
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("super")}));
    QTRY_COMPARE(window_->events(QStringLiteral("key")).size(), 3);
    hook_->armWinReleaseMask([&laterCalls] { ++laterCalls; });
    QVERIFY(releaseSuperThroughTheMask(*window_, laterCalls));
    QCOMPARE(calls, 0);
}

void TestMouseHook::maskExpiresAndFreesTheKeyboard()
{
    QObject context;
    QList<bool> ends;
    win::X11InputHook::Limits limits;
    limits.mask = std::chrono::milliseconds(400);
    win::X11InputHook x11(
        &context, [](const MouseHookEvent&) { return false; }, [&ends](bool released) { ends.append(released); },
        limits);
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("super")}));
    QVERIFY(window_->waitFor(QStringLiteral("key")));
    window_->clear();
    x11.armMask();
    // Super stays down: after the limit the keyboard is free again.
    QTRY_COMPARE(ends, QList<bool>{false});
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("ab")}));
    QTRY_COMPARE(window_->events(QStringLiteral("key")).size(), 2);
    QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("super")}));
}

void TestMouseHook::maskFollowsAKeyboardMappingChange()
{
    // The hook is connected before the Super key moves to another keycode.
    hook_->addListener([](const MouseHookEvent&) { return false; });
    QVERIFY(kv::test::xmodmap({QStringLiteral("keycode 133 = NoSymbol"), QStringLiteral("keycode 200 = Super_L")}));
    int calls = 0;
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("super")}));
    QVERIFY(window_->waitFor(QStringLiteral("key 200")));
    hook_->armWinReleaseMask([&calls] { ++calls; });
    // Held on the new keycode: the keyboard stays ours until it goes up.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("c")}));
    QVERIFY(releaseSuperThroughTheMask(*window_, calls));
    QCOMPARE(window_->events(QStringLiteral("key 54")), QStringList());
}

QTEST_MAIN(TestMouseHook)
#include "test_mousehook.moc"
