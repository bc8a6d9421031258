// The Super + left-drag trigger, driven through the fake mouse hook.
#include "FakeMouseHook.h"
#include "TestSupport.h"

#include "input/MouseTrigger.h"

#include <QtTest>

#include <memory>

using namespace kv;
using kv::test::FakeMouseHook;

namespace {

// The expected texts spell this point out, as T(100,200) in the gesture table and "at 100,200" in
// the log check, so a new value has to go there too.
constexpr int kX = 100;
constexpr int kY = 200;

// Records the trigger's signals in the order they are emitted.
struct SignalLog {
    QStringList entries;
    void attach(MouseTrigger& trigger, QObject* context)
    {
        // The slot keeps the address of this log, so the log has to stay where it is while signals
        // can still arrive.
        QObject::connect(&trigger, &MouseTrigger::triggered, context, [this](QPoint p) {
            entries.append(QStringLiteral("T(%1,%2)").arg(p.x()).arg(p.y()));
        });
        QObject::connect(&trigger, &MouseTrigger::released, context, [this] { entries.append(QStringLiteral("R")); });
    }
};

// One step of a gesture; returns '1' (swallowed), '0' (passed) or '-' (a
// Super release, which returns nothing).
char runStep(FakeMouseHook& hook, const QString& step)
{
    // A left release comes at (140,230), away from the press at (100,200), as at the end of a
    // drag.
    bool swallowed = false;
    if (step == QLatin1String("winpress"))
        swallowed = hook.press(kX, kY);
    else if (step == QLatin1String("press"))
        swallowed = hook.press(kX, kY, false);
    else if (step == QLatin1String("injected"))
        swallowed = hook.press(kX, kY, true, 1, true);
    else if (step == QLatin1String("up"))
        swallowed = hook.release(kX + 40, kY + 30);
    else if (step == QLatin1String("right"))
        swallowed = hook.press(kX, kY, true, 2);
    else if (step == QLatin1String("rightup"))
        swallowed = hook.release(kX, kY, 2);
    else if (step == QLatin1String("wheel"))
        swallowed = hook.wheel(-1);
    else if (step == QLatin1String("winup")) {
        // The mark '-' still takes one place, so the returned text has one character per step:
        // "winpress up winup" gives "11-".
        hook.releaseWin();
        return '-';
    } else {
        // Aborts the run, so that a misspelt step in the table cannot pass for an event that was
        // let through.
        qFatal("unknown step %s", qPrintable(step));
    }
    return swallowed ? '1' : '0';
}

} // namespace

// Each test declares its hook before the trigger that holds the hook's address, so the hook is
// destroyed last.
class TestMouseTrigger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gestures_data();
    void gestures();
    void enablingTwiceAddsOneListener();
    void hookThatCannotInstallLeavesTheTriggerOff();
    void switchingOffWhileActiveLetsTheReleasePass();
    void destroyedTriggerEmitsNothingOnSuperRelease();
};

void TestMouseTrigger::gestures_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("returns");
    QTest::addColumn<QString>("signalsEmitted");
    QTest::newRow("plain click passes") << "press up" << "00" << "";
    // This press has Super down and the left button, like "winpress"; only the injected flag makes
    // it pass.
    QTest::newRow("injected super click passes") << "injected up" << "00" << "";
    // R comes twice, once for the left button and once for Super. The next row lets them go in the
    // other order and must give the same signals.
    QTest::newRow("left up, then super up") << "winpress up winup" << "11-" << "T(100,200) R R";
    QTest::newRow("super up, then left up") << "winpress winup up" << "1-1" << "T(100,200) R R";
    // The extra press gives 0 and no second T, yet the gesture goes on: the release after it is
    // still swallowed and gives R.
    QTest::newRow("second press while active passes") << "winpress winpress up" << "101" << "T(100,200) R";
    QTest::newRow("right button and wheel pass") << "right rightup wheel" << "000" << "";
    // Super never goes up here, so there is one R; the left release alone is enough for the next
    // plain click to pass.
    QTest::newRow("after a gesture a plain click passes") << "winpress up press up" << "1100" << "T(100,200) R";
}

void TestMouseTrigger::gestures()
{
    QFETCH(QString, steps);
    QFETCH(QString, returns);
    QFETCH(QString, signalsEmitted);
    FakeMouseHook hook;
    MouseTrigger trigger(&hook);
    SignalLog log;
    log.attach(trigger, this);
    kv::test::MessageCapture messages;
    trigger.setEnabled(true);

    QString actual;
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        actual.append(QLatin1Char(runStep(hook, step)));
        QCoreApplication::processEvents(); // the signals are queued
    }
    QCOMPARE(actual, returns);
    QCOMPARE(log.entries.join(QLatin1Char(' ')), signalsEmitted);
    // Taken from the expected signals, so rows without a T also check that the mask was not armed
    // and nothing was logged.
    const bool triggered = signalsEmitted.startsWith(QLatin1Char('T'));
    QCOMPARE(hook.armCount(), triggered ? 1 : 0);
    QCOMPARE(messages.contains(QStringLiteral("Super + left button at 100,200")), triggered);
}

void TestMouseTrigger::enablingTwiceAddsOneListener()
{
    FakeMouseHook hook;
    MouseTrigger trigger(&hook);
    QVERIFY(!trigger.isEnabled());
    trigger.setEnabled(true);
    trigger.setEnabled(true);
    QVERIFY(trigger.isEnabled());
    QCOMPARE(hook.listenerCount(), 1);
    trigger.setEnabled(false);
    QVERIFY(!trigger.isEnabled());
    QCOMPARE(hook.listenerCount(), 0);
}

void TestMouseTrigger::hookThatCannotInstallLeavesTheTriggerOff()
{
    FakeMouseHook hook;
    hook.refusal = QStringLiteral("XIPassiveGrabDevice failed: 10");
    MouseTrigger trigger(&hook);
    QVERIFY(!trigger.setEnabled(true));
    QVERIFY(!trigger.isEnabled());
    // A refused switch-on must leave no listener behind in the hook.
    QCOMPARE(hook.listenerCount(), 0);
    QCOMPARE(hook.installError(), hook.refusal);
    // Once the hook can install, switching on works.
    hook.refusal.clear();
    QVERIFY(trigger.setEnabled(true));
    QVERIFY(trigger.isEnabled());
    // The result tells whether the request succeeded, not whether the trigger is on, so switching
    // off gives true.
    QVERIFY(trigger.setEnabled(false));
}

void TestMouseTrigger::switchingOffWhileActiveLetsTheReleasePass()
{
    FakeMouseHook hook;
    MouseTrigger trigger(&hook);
    SignalLog log;
    log.attach(trigger, this);
    trigger.setEnabled(true);
    QVERIFY(hook.press(kX, kY));
    trigger.setEnabled(false);
    trigger.setEnabled(true);
    // Switching off forgot the active gesture, and switching on again does not bring it back, so
    // this release belongs to the program under the pointer.
    QVERIFY(!hook.release(kX, kY));
    QCoreApplication::processEvents();
    // The T was queued by the press before the switch-off and is still delivered; no R follows.
    QCOMPARE(log.entries, QStringList{QStringLiteral("T(100,200)")});
}

void TestMouseTrigger::destroyedTriggerEmitsNothingOnSuperRelease()
{
    FakeMouseHook hook;
    hook.addListener([](const MouseHookEvent&) { return false; }); // keeps the mask alive
    auto trigger = std::make_unique<MouseTrigger>(&hook);
    // Outlives the reset of the trigger, so a missing signal is due to the trigger's end and not
    // to a lost receiver.
    QObject receiver;
    int released = 0;
    connect(trigger.get(), &MouseTrigger::released, &receiver, [&released] { ++released; });
    trigger->setEnabled(true);
    QVERIFY(hook.press(kX, kY));
    QVERIFY(hook.release(kX, kY)); // posts one released()
    trigger.reset();
    // The mask was armed by a trigger that no longer exists, so its callback must not touch that
    // object.
    QVERIFY(hook.releaseWin());
    QCoreApplication::processEvents();
    // Zero covers both sources: the released() still queued at the reset and the one Super would
    // have caused.
    QCOMPARE(released, 0);
}

QTEST_MAIN(TestMouseTrigger)
#include "test_mousetrigger.moc"
