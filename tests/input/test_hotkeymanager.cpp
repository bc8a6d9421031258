// Global hotkeys on a real X server: passive grabs on the root window,
// driven with XTest (xdotool) and contested by another client.
#include "InputFixture.h"

#include "core/Config.h"
#include "input/HotkeyManager.h"
#include "input/X11Keys.h"
#include "platform/XConnection.h"

#include <QSignalSpy>
#include <QWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <memory>

using namespace kv;

namespace {

const QKeySequence kF1(Qt::Key_F1);
const QKeySequence kF5(Qt::Key_F5);
const QKeySequence kCtrlAltK(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K));

// The activations of a spy once `expected` have arrived and a little more
// time has passed for any extra one.
QList<HotkeyAction> activations(QSignalSpy& spy, int expected)
{
    QDeadlineTimer deadline(5000);
    while (spy.count() < expected && !deadline.hasExpired())
        QTest::qWait(10);
    QTest::qWait(200);
    QList<HotkeyAction> actions;
    for (const QList<QVariant>& args : std::as_const(spy))
        actions.append(args.at(0).value<HotkeyAction>());
    return actions;
}

// Whether some other client holds a passive grab of the key: a grab of our
// own is refused then, and is let go again at once otherwise.
bool keyHeldElsewhere(xcb_keycode_t keycode, std::uint16_t mods)
{
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = win::x::rootWindow(conn);
    const int error = win::x::checkRequest(
        conn, xcb_grab_key_checked(conn, 0, root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error == 0)
        win::x::checkRequest(conn, xcb_ungrab_key_checked(conn, keycode, root, mods));
    xcb_disconnect(conn);
    return error == XCB_ACCESS;
}

} // namespace

class TestHotkeyManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void idBlocksAreNeverReused();
    void init();
    void cleanup();
    void freshConfigRegistersDefaults();
    void invalidStoredTextIsSkipped();
    void firesOncePerPress_data();
    void firesOncePerPress();
    void refusedWhenAnotherClientHoldsTheKey_data();
    void refusedWhenAnotherClientHoldsTheKey();
    void failedChangeKeepsThePreviousHotkey_data();
    void failedChangeKeepsThePreviousHotkey();
    void duplicateIsRefused();
    void sameSequenceAgainReRegisters();
    void emptySequenceClears();
    void followsAKeyboardMappingChange();
    void filterTakesOnlyOurKeys();
    void firesWhileOurOwnWindowHasTheFocus();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Config> config_;
    std::unique_ptr<HotkeyManager> manager_;
};

void TestHotkeyManager::idBlocksAreNeverReused()
{
    // Runs first: the first manager of the process owns 4096..4103.
    Config config(QDir::temp().filePath(QStringLiteral("ids.ini")));
    auto first = std::make_unique<HotkeyManager>(&config);
    QCOMPARE(first->hotkeyId(Snip), 4096);
    QCOMPARE(first->hotkeyId(Ocr), 4103);
    auto second = std::make_unique<HotkeyManager>(&config);
    first.reset();
    QCOMPARE(second->hotkeyId(Snip), 4104);
    second.reset();
    QCOMPARE(HotkeyManager(&config).hotkeyId(Ocr), 4119);
}

void TestHotkeyManager::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    config_ = std::make_unique<Config>(dir_->filePath(QStringLiteral("config.ini")));
    manager_ = std::make_unique<HotkeyManager>(config_.get());
}

void TestHotkeyManager::cleanup()
{
    manager_.reset();
    config_.reset();
    dir_.reset();
}

void TestHotkeyManager::freshConfigRegistersDefaults()
{
    QSignalSpy changed(manager_.get(), &HotkeyManager::hotkeyChanged);
    manager_->loadFromConfig();
    QCOMPARE(manager_->sequence(Snip), kF1);
    QCOMPARE(manager_->sequence(Paste), QKeySequence(Qt::Key_F3));
    QVERIFY(manager_->isRegistered(Snip));
    QVERIFY(manager_->isRegistered(Paste));
    QVERIFY(!manager_->isRegistered(Ocr));
    QCOMPARE(changed.count(), 2);
    QSettings ini(config_->fileName(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("Hotkey/snip")).toString(), QStringLiteral("16777264, 0"));
    QCOMPARE(ini.value(QStringLiteral("Hotkey/paste")).toString(), QStringLiteral("16777266, 0"));

    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F3")}));
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{Paste});
}

void TestHotkeyManager::invalidStoredTextIsSkipped()
{
    config_->setValue("Hotkey/snip", QStringLiteral("F1, 0"));
    config_->setValue("Hotkey/ocr", QStringLiteral("75, 201326592")); // Ctrl+Alt+K
    QSignalSpy changed(manager_.get(), &HotkeyManager::hotkeyChanged);
    manager_->loadFromConfig();
    QVERIFY(manager_->sequence(Snip).isEmpty());
    QVERIFY(!manager_->isRegistered(Snip));
    QCOMPARE(manager_->sequence(Ocr), kCtrlAltK);
    QCOMPARE(changed.count(), 2); // Paste and Ocr
    QCOMPARE(config_->value("Hotkey/snip").toString(), QStringLiteral("F1, 0"));
}

void TestHotkeyManager::firesOncePerPress_data()
{
    QTest::addColumn<QKeySequence>("seq");
    QTest::addColumn<QString>("keys"); // xdotool commands, split at ';'
    QTest::addColumn<int>("expected");
    QTest::newRow("F1") << kF1 << "key F1" << 1;
    QTest::newRow("F1 with Num Lock on") << kF1 << "key Num_Lock;key F1;key Num_Lock" << 1;
    QTest::newRow("F1 with Caps and Num Lock on") << kF1 << "key Caps_Lock;key Num_Lock;key F1;key Num_Lock;key Caps_Lock" << 1;
    QTest::newRow("held F1 repeats") << kF1 << "keydown F1;sleep 0.8;keyup F1" << 1;
    QTest::newRow("two presses") << kF1 << "key F1;key F1" << 2;
    QTest::newRow("ctrl+alt+k") << kCtrlAltK << "key ctrl+alt+k" << 1;
    QTest::newRow("ctrl+k is another key") << kCtrlAltK << "key ctrl+k" << 0;
    QTest::newRow("the first of two chords")
        << QKeySequence(kCtrlAltK[0], QKeyCombination(Qt::ControlModifier, Qt::Key_L)) << "key ctrl+alt+k" << 1;
    QTest::newRow("keypad 5 with Num Lock on")
        << QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_5)) << "key Num_Lock;key KP_5;key Num_Lock" << 1;
    QTest::newRow("meta+shift+s") << QKeySequence(QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_S))
                                  << "key super+shift+s" << 1;
}

void TestHotkeyManager::firesOncePerPress()
{
    QFETCH(QKeySequence, seq);
    QFETCH(QString, keys);
    QFETCH(int, expected);
    QVERIFY(manager_->setHotkey(Ocr, seq));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    for (const QString& command : keys.split(QLatin1Char(';')))
        QVERIFY(xdotool(command.split(QLatin1Char(' '))));
    const QList<HotkeyAction> actions = activations(activated, expected);
    QCOMPARE(actions.size(), expected);
    for (HotkeyAction a : actions)
        QCOMPARE(a, Ocr);
}

void TestHotkeyManager::refusedWhenAnotherClientHoldsTheKey_data()
{
    QTest::addColumn<QString>("heldMods");
    QTest::newRow("held without lock keys") << QStringLiteral("0xC");
    // Our grabs of the earlier variants must be undone.
    QTest::newRow("held only with Num Lock") << QStringLiteral("0x1C");
}

void TestHotkeyManager::refusedWhenAnotherClientHoldsTheKey()
{
    QFETCH(QString, heldMods);
    auto holder = std::make_unique<InputFixture>(QStringList{QStringLiteral("grabkey"), QString::number(XK_k), heldMods});
    QVERIFY(holder->isReady());

    QSignalSpy failed(manager_.get(), &HotkeyManager::registrationFailed);
    QVERIFY(!manager_->setHotkey(Ocr, kCtrlAltK));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<HotkeyAction>(), Ocr);
    QCOMPARE(failed.at(0).at(1).value<QKeySequence>(), kCtrlAltK);
    QVERIFY2(failed.at(0).at(2).toString().contains(QStringLiteral("(error 10)")),
             qPrintable(failed.at(0).at(2).toString()));
    QCOMPARE(manager_->sequence(Ocr), kCtrlAltK);
    QVERIFY(!manager_->isRegistered(Ocr));
    QCOMPARE(config_->value("Hotkey/ocr").toString(), QString());

    // Nothing of ours is left on the key: another client can take it whole.
    holder.reset();
    InputFixture other({QStringLiteral("grabkey"), QString::number(XK_k), QStringLiteral("0xC")});
    QVERIFY(other.isReady());
    // Nor on its Num Lock variant (Ctrl+Alt+K with Mod2).
    InputFixture numLockOnly({QStringLiteral("grabkey"), QString::number(XK_k), QStringLiteral("0x1C")});
    QVERIFY(numLockOnly.isReady());
}

void TestHotkeyManager::failedChangeKeepsThePreviousHotkey_data()
{
    QTest::addColumn<QKeySequence>("seq");
    QTest::addColumn<QString>("reason");
    QTest::newRow("held by another client") << kCtrlAltK << "(error 10)";
    QTest::newRow("lone modifier") << QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Shift)) << "Unsupported key";
    QTest::newRow("no keycode on this keyboard") << QKeySequence(Qt::Key_F13) << "Unsupported key";
}

void TestHotkeyManager::failedChangeKeepsThePreviousHotkey()
{
    QFETCH(QKeySequence, seq);
    QFETCH(QString, reason);
    InputFixture holder({QStringLiteral("grabkey"), QString::number(XK_k), QStringLiteral("0xC")});
    QVERIFY(holder.isReady());
    QVERIFY(manager_->setHotkey(Snip, kF1));

    QSignalSpy changed(manager_.get(), &HotkeyManager::hotkeyChanged);
    QSignalSpy failed(manager_.get(), &HotkeyManager::registrationFailed);
    QVERIFY(!manager_->setHotkey(Snip, seq));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.at(0).at(2).toString().contains(reason), qPrintable(failed.at(0).at(2).toString()));
    // What the program shows is what works.
    QCOMPARE(manager_->sequence(Snip), kF1);
    QVERIFY(manager_->isRegistered(Snip));
    QCOMPARE(config_->value("Hotkey/snip").toString(), QStringLiteral("16777264, 0"));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{Snip});
}

void TestHotkeyManager::duplicateIsRefused()
{
    QVERIFY(manager_->setHotkey(Snip, kF5));
    QSignalSpy failed(manager_.get(), &HotkeyManager::registrationFailed);
    QVERIFY(!manager_->setHotkey(Paste, kF5));
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.at(0).at(2).toString().contains(QStringLiteral("Snip")), qPrintable(failed.at(0).at(2).toString()));
    QVERIFY(!manager_->isRegistered(Paste));
    QVERIFY(manager_->isRegistered(Snip));

    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{Snip});
}

void TestHotkeyManager::sameSequenceAgainReRegisters()
{
    QVERIFY(manager_->setHotkey(Snip, kF5));
    QSignalSpy changed(manager_.get(), &HotkeyManager::hotkeyChanged);
    QVERIFY(manager_->setHotkey(Snip, kF5));
    QCOMPARE(changed.count(), 1);
    QVERIFY(manager_->isRegistered(Snip));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{Snip});
}

void TestHotkeyManager::emptySequenceClears()
{
    manager_->loadFromConfig();
    QSignalSpy changed(manager_.get(), &HotkeyManager::hotkeyChanged);
    QVERIFY(manager_->setHotkey(Snip, QKeySequence()));
    QCOMPARE(changed.count(), 1);
    QVERIFY(manager_->sequence(Snip).isEmpty());
    QVERIFY(!manager_->isRegistered(Snip));
    QSettings ini(config_->fileName(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("Hotkey/snip"), QStringLiteral("absent")).toString(), QString());

    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
    QVERIFY(activations(activated, 0).isEmpty());
    // The key is free again for other programs.
    InputFixture other({QStringLiteral("grabkey"), QString::number(XK_F1), QStringLiteral("0")});
    QVERIFY(other.isReady());
}

void TestHotkeyManager::followsAKeyboardMappingChange()
{
    QVERIFY(manager_->setHotkey(Snip, kF5));
    // Move F5 to another keycode; xdotool then presses that one.
    QCOMPARE(QProcess::execute(QStringLiteral("xmodmap"),
                               {QStringLiteral("-e"), QStringLiteral("keycode 71 = NoSymbol"), QStringLiteral("-e"),
                                QStringLiteral("keycode 200 = F5")}),
             0);
    // Our event loop handles the mapping notification and grabs the new key.
    QTRY_VERIFY(keyHeldElsewhere(200, 0));
    QVERIFY(!keyHeldElsewhere(71, 0));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{Snip});
    QVERIFY(manager_->isRegistered(Snip));
}

void TestHotkeyManager::filterTakesOnlyOurKeys()
{
    // Key events the manager does not own must reach Qt untouched.
    QVERIFY(manager_->setHotkey(Snip, kF1));
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = win::x::rootWindow(conn);
    xcb_keycode_t f1 = 0;
    xcb_keycode_t a = 0;
    {
        win::KeyboardMap keyboard(conn);
        f1 = keyboard.keycodeFor(XK_F1);
        a = keyboard.keycodeFor(XK_a);
    }
    xcb_disconnect(conn);
    const auto key = [&](std::uint8_t type, xcb_keycode_t code, std::uint16_t state, xcb_window_t window) {
        xcb_key_press_event_t ev{};
        ev.response_type = type;
        ev.detail = code;
        ev.state = state;
        ev.event = window;
        ev.root = root;
        return manager_->nativeEventFilter("xcb_generic_event_t", &ev, nullptr);
    };
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(!key(XCB_KEY_PRESS, a, 0, root));
    QVERIFY(!key(XCB_KEY_PRESS, f1, 0, root + 1));                   // a window of ours
    QVERIFY(!key(XCB_KEY_PRESS, f1, XCB_MOD_MASK_CONTROL, root));    // Ctrl+F1 is not F1
    QVERIFY(key(XCB_KEY_PRESS, f1, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK, root)); // lock keys ignored
    QVERIFY(key(XCB_KEY_PRESS, f1, 0, root));                        // a repeat: taken, not signalled
    QVERIFY(key(XCB_KEY_RELEASE, f1, 0, root));
    QVERIFY(!key(XCB_KEY_RELEASE, f1, 0, root));                     // not down any more
    QVERIFY(!key(XCB_KEY_RELEASE, a, 0, root));
    QCOMPARE(activated.count(), 1);
    xcb_key_press_event_t ev{};
    ev.response_type = XCB_KEY_PRESS;
    QVERIFY(!manager_->nativeEventFilter("windows_generic_MSG", &ev, nullptr));
    QVERIFY(!manager_->nativeEventFilter("xcb_generic_event_t", nullptr, nullptr));
}

void TestHotkeyManager::firesWhileOurOwnWindowHasTheFocus()
{
    QVERIFY(manager_->setHotkey(Snip, kF1));
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    // Twice: the release of the first press must be seen as well.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1"), QStringLiteral("F1")}));
    QCOMPARE(activations(activated, 2), (QList<HotkeyAction>{Snip, Snip}));
}

QTEST_MAIN(TestHotkeyManager)
#include "test_hotkeymanager.moc"
