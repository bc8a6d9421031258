// Global hotkeys on a real X server: passive grabs on the root window,
// driven with XTest (xdotool) and contested by another client.
#include "ExternalTool.h"
#include "InputFixture.h"
#include "TestSupport.h"

#include "core/Config.h"
#include "input/HotkeyManager.h"
#include "input/X11Keys.h"
#include "platform/XConnection.h"

#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWidget>
#include <QWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <memory>

using namespace kv;
using kv::test::xdotool;
using kv::test::xmodmap;

namespace {

// The configuration stores a hotkey as "key, modifiers" in decimal: F1 is 0x01000030, so it
// appears as "16777264, 0" in the checks below.
const QKeySequence kF1(Qt::Key_F1);
const QKeySequence kF5(Qt::Key_F5);
const QKeySequence kCtrlAltK(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_K));

// The activations of a spy once `expected` have arrived and a little more
// time has passed for any extra one.
QList<HotkeyAction> activations(QSignalSpy& spy, int expected)
{
    // Five seconds bound the wait for a missing activation; the caller's comparison of the list
    // then fails.
    QDeadlineTimer deadline(5000);
    while (spy.count() < expected && !deadline.hasExpired())
        QTest::qWait(10);
    // With an expected count of 0 the loop above ends at once and these 200 ms are the whole test
    // for silence.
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
    // The X server lets one client grab the same key again but refuses a second client. Asking
    // over a connection of its own therefore also shows the grabs of the manager in this process.
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = win::x::rootWindow(conn);
    const int error = win::x::checkRequest(
        conn, xcb_grab_key_checked(conn, 0, root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // The trial grab succeeded, so it is removed and the removal is confirmed by the server before
    // the caller goes on.
    if (error == 0)
        win::x::checkRequest(conn, xcb_ungrab_key_checked(conn, keycode, root, mods));
    xcb_disconnect(conn);
    // Only the access error means a conflict. Any other error would say something about the
    // request, not about a holder.
    return error == XCB_ACCESS;
}

// Opens a new connection for each question, so the answer comes from the keymap the server has now
// and not from one read before a change.
xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
{
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    xcb_keycode_t code = 0;
    {
        // The inner scope ends the keyboard map before the connection it was built on is closed.
        win::KeyboardMap keyboard(conn);
        code = keyboard.keycodeFor(keysym);
    }
    xcb_disconnect(conn);
    return code;
}

} // namespace

// The manager runs in this process; xdotool and xmodmap act on the same X server, and an
// InputFixture plays the other program that holds a key. Effects arrive as X events, so the tests
// let the event loop run before they judge a result.
class TestHotkeyManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Has to stay the first slot, since QtTest runs the slots in the order of their declaration
    // and the ids tested are counted over the whole process.
    void idBlocksAreNeverReused();
    void init();
    void cleanup();
    void freshConfigRegistersDefaults();
    void storedTextIsReadOrFallsBack_data();
    void storedTextIsReadOrFallsBack();
    void firesOncePerPress_data();
    void firesOncePerPress();
    void refusedWhenAnotherClientHoldsTheKey_data();
    void refusedWhenAnotherClientHoldsTheKey();
    void failedChangeKeepsThePreviousHotkey_data();
    void failedChangeKeepsThePreviousHotkey();
    void duplicateCheck_data();
    void duplicateCheck();
    void sameSequenceAgainReRegisters();
    void emptySequenceClears();
    void followsAKeyboardMappingChange();
    void layoutSwappingTwoHotkeysKeepsBoth();
    void keyBackInTheKeymapIsGrabbedAgain();
    void releaseTakenByOurPopupEndsThePress();
    void filterTakesOnlyOurKeys();
    void firesDuringOurOwnKeyboardGrab();
    void firesWhileOurOwnWindowHasTheFocus();

private:
    // Declared in the order of dependence: the manager points to the configuration, whose file
    // lies in the folder. Destruction in reverse order respects that, as cleanup() does by hand.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Config> config_;
    std::unique_ptr<HotkeyManager> manager_;
};

void TestHotkeyManager::idBlocksAreNeverReused()
{
    // Runs first: the first manager of the process owns 4096..4103.
    Config config(QDir::temp().filePath(QStringLiteral("ids.ini")));
    auto first = std::make_unique<HotkeyManager>(&config);
    QCOMPARE(first->hotkeyId(HotkeyAction::Snip), 4096);
    QCOMPARE(first->hotkeyId(HotkeyAction::Ocr), 4103);
    // Built while the first manager is still alive, so the two must not share ids.
    auto second = std::make_unique<HotkeyManager>(&config);
    first.reset();
    QCOMPARE(second->hotkeyId(HotkeyAction::Snip), 4104);
    second.reset();
    // Blocks are eight ids long, with Snip first and Ocr last. This manager is the third one here,
    // so its block is 4112 to 4119; neither block of the two that have ended is handed out again.
    QCOMPARE(HotkeyManager(&config).hotkeyId(HotkeyAction::Ocr), 4119);
}

// The folder is new, so the configuration starts without a file. The manager is not loaded here: a
// test that wants the defaults or stored hotkeys calls loadFromConfig() itself, the others start
// with no hotkey set.
void TestHotkeyManager::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    config_ = std::make_unique<Config>(dir_->filePath(QStringLiteral("config.ini")));
    manager_ = std::make_unique<HotkeyManager>(config_.get());
}

// The manager goes first because it was given a plain pointer to the configuration. Its end
// matters to the next test too, which has to find the keys free.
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
    QCOMPARE(manager_->sequence(HotkeyAction::Snip), kF1);
    QCOMPARE(manager_->sequence(HotkeyAction::Paste), QKeySequence(Qt::Key_F3));
    QVERIFY(manager_->isRegistered(HotkeyAction::Snip));
    QVERIFY(manager_->isRegistered(HotkeyAction::Paste));
    QVERIFY(!manager_->isRegistered(HotkeyAction::Ocr));
    // One signal each for Snip and Paste. Ocr has no default and reports nothing.
    QCOMPARE(changed.count(), 2);
    // The second write of a burst reaches the store when the burst's writes are done.
    QSettings ini(config_->fileName(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("Hotkey/snip")).toString(), QStringLiteral("16777264, 0"));
    QTRY_COMPARE_WITH_TIMEOUT(ini.value(QStringLiteral("Hotkey/paste")).toString(), QStringLiteral("16777266, 0"), 60000);

    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    // A real key press shows that the grab exists on the server and not only in the manager's own
    // state.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F3")}));
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{HotkeyAction::Paste});
}

// A hotkey text that names no key gives the action its default (logged
// with what the file held); one written by hand without quotes, which
// QSettings reads as a list of two, is the same hotkey.
void TestHotkeyManager::storedTextIsReadOrFallsBack_data()
{
    QTest::addColumn<QByteArray>("line"); // in [Hotkey]
    QTest::addColumn<int>("action");
    QTest::addColumn<QKeySequence>("expected");
    QTest::addColumn<QString>("logged"); // empty: nothing
    const int snip = int(HotkeyAction::Snip), ocr = int(HotkeyAction::Ocr);
    // A stored text is a key number and a modifier number. Names and other counts of numbers are
    // refused, and the log has to quote them as they stood in the file.
    QTest::newRow("a key name") << QByteArray("snip=\"F1, 0\"") << snip << kF1 << "Hotkey/snip = \"F1, 0\"";
    QTest::newRow("key 0") << QByteArray("snip=\"0, 0\"") << snip << kF1 << "Hotkey/snip = \"0, 0\"";
    QTest::newRow("three numbers") << QByteArray("snip=\"16777264, 0, 4\"") << snip << kF1
                                   << "Hotkey/snip = \"16777264, 0, 4\"";
    QTest::newRow("one number") << QByteArray("snip=16777265") << snip << kF1 << "Hotkey/snip = \"16777265\"";
    // Of the right form, so the store lets it through; the key parser refuses it.
    QTest::newRow("a key past the key bits") << QByteArray("snip=\"33554432, 0\"") << snip << kF1
                                             << "cannot read Hotkey/snip = \"33554432, 0\": Snip uses its default";
    QTest::newRow("without quotes") << QByteArray("ocr=16777269, 0") << ocr << QKeySequence(Qt::Key_F6) << QString();
    // 75 is the key K, and 201326592 is Ctrl (67108864) plus Alt (134217728).
    QTest::newRow("quoted") << QByteArray("ocr=\"75, 201326592\"") << ocr << kCtrlAltK << QString();
    // An entry that is present but empty means the user wants no hotkey, while a missing entry
    // gives the default, as in freshConfigRegistersDefaults().
    QTest::newRow("empty: no hotkey") << QByteArray("snip=") << snip << QKeySequence() << QString();
}

void TestHotkeyManager::storedTextIsReadOrFallsBack()
{
    QFETCH(QByteArray, line);
    QFETCH(int, action);
    QFETCH(QKeySequence, expected);
    QFETCH(QString, logged);
    // The objects made by init() are let go before the file is written, in the order of cleanup(),
    // so that the new configuration starts from exactly this text.
    manager_.reset();
    const QString path = config_->fileName();
    config_.reset();
    test::writeFile(path, "[Hotkey]\n" + line + "\n");
    config_ = std::make_unique<Config>(path);
    manager_ = std::make_unique<HotkeyManager>(config_.get());
    // Capturing begins after the configuration has been built, so the message has to come while
    // loadFromConfig() reads the value.
    test::MessageCapture log;
    manager_->loadFromConfig();
    const auto a = HotkeyAction(action);
    QCOMPARE(manager_->sequence(a), expected);
    // The sequences in these rows are all ones this keyboard can grab, so a hotkey is registered
    // exactly when there is one.
    QCOMPARE(manager_->isRegistered(a), !expected.isEmpty());
    // Other log lines are of no interest here, but a second one about a hotkey is: one bad value
    // must be reported once.
    const QStringList lines = log.lines().filter(QStringLiteral("Hotkey/"));
    if (logged.isEmpty())
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
    else
        QVERIFY2(lines.size() == 1 && lines.first().contains(logged), qPrintable(log.lines().join('\n')));
}

void TestHotkeyManager::firesOncePerPress_data()
{
    QTest::addColumn<QKeySequence>("seq");
    QTest::addColumn<QString>("keys"); // xdotool commands, split at ';'
    QTest::addColumn<int>("expected");
    QTest::newRow("F1") << kF1 << "key F1" << 1;
    // A grab on X applies to one exact set of modifiers, and a lock key that is on counts as one.
    // The second press of Num Lock turns it off again for the rows that follow.
    QTest::newRow("F1 with Num Lock on") << kF1 << "key Num_Lock;key F1;key Num_Lock" << 1;
    QTest::newRow("F1 with Caps and Num Lock on") << kF1 << "key Caps_Lock;key Num_Lock;key F1;key Num_Lock;key Caps_Lock" << 1;
    // Held down long enough for auto-repeat to send further presses, which must not count as new
    // ones.
    QTest::newRow("held F1 repeats") << kF1 << "keydown F1;sleep 0.8;keyup F1" << 1;
    QTest::newRow("two presses") << kF1 << "key F1;key F1" << 2;
    QTest::newRow("ctrl+alt+k") << kCtrlAltK << "key ctrl+alt+k" << 1;
    QTest::newRow("ctrl+k is another key") << kCtrlAltK << "key ctrl+k" << 0;
    // A sequence can hold several chords, and a grab can only wait for one: the Ctrl+L behind the
    // first is ignored.
    QTest::newRow("the first of two chords")
        << QKeySequence(kCtrlAltK[0], QKeyCombination(Qt::ControlModifier, Qt::Key_L)) << "key ctrl+alt+k" << 1;
    // The same digit exists in the main row; the keypad modifier is what selects this key.
    QTest::newRow("keypad 5 with Num Lock on")
        << QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_5)) << "key Num_Lock;key KP_5;key Num_Lock" << 1;
    // What Qt calls Meta is the super key in xdotool.
    QTest::newRow("meta+shift+s") << QKeySequence(QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_S))
                                  << "key super+shift+s" << 1;
}

void TestHotkeyManager::firesOncePerPress()
{
    QFETCH(QKeySequence, seq);
    QFETCH(QString, keys);
    QFETCH(int, expected);
    QVERIFY(manager_->setHotkey(HotkeyAction::Ocr, seq));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    // Each command is a separate run of xdotool: "key Num_Lock;key F1" gives two, with the
    // arguments key and Num_Lock, then key and F1.
    for (const QString& command : keys.split(QLatin1Char(';')))
        QVERIFY(xdotool(command.split(QLatin1Char(' '))));
    const QList<HotkeyAction> actions = activations(activated, expected);
    // Checked before the loop, which would pass on an empty list.
    QCOMPARE(actions.size(), expected);
    for (HotkeyAction a : actions)
        QCOMPARE(a, HotkeyAction::Ocr);
}

void TestHotkeyManager::refusedWhenAnotherClientHoldsTheKey_data()
{
    QTest::addColumn<QString>("heldMods");
    // X modifier bits: 4 is Control and 8 is Mod1 (Alt here), together 0xC. Adding 16 for Mod2
    // gives 0x1C in the next row.
    QTest::newRow("held without lock keys") << QStringLiteral("0xC");
    // Our grabs of the earlier variants must be undone.
    QTest::newRow("held only with Num Lock") << QStringLiteral("0x1C");
}

void TestHotkeyManager::refusedWhenAnotherClientHoldsTheKey()
{
    QFETCH(QString, heldMods);
    // Another process takes the key, because grabs of this program's own connection would not be
    // refused to itself.
    auto holder = std::make_unique<InputFixture>(QStringList{QStringLiteral("grabkey"), QString::number(XK_k), heldMods});
    QVERIFY(holder->isReady());

    QSignalSpy failed(manager_.get(), &HotkeyManager::registrationFailed);
    QVERIFY(!manager_->setHotkey(HotkeyAction::Ocr, kCtrlAltK));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<HotkeyAction>(), HotkeyAction::Ocr);
    QCOMPARE(failed.at(0).at(1).value<QKeySequence>(), kCtrlAltK);
    // Error 10 is the X access error, the one a grab gets when another client holds the key.
    QVERIFY2(failed.at(0).at(2).toString().contains(QStringLiteral("(error 10)")),
             qPrintable(failed.at(0).at(2).toString()));
    // There was no earlier hotkey to go back to, so the wish is kept and shown as not registered.
    // With an earlier one the manager returns to it, as failedChangeKeepsThePreviousHotkey()
    // checks.
    QCOMPARE(manager_->sequence(HotkeyAction::Ocr), kCtrlAltK);
    QVERIFY(!manager_->isRegistered(HotkeyAction::Ocr));
    // A hotkey that could not be registered is not written to the configuration.
    QCOMPARE(config_->value("Hotkey/ocr").toString(), QString());

    // Nothing of ours is left on the key: another client can take it whole.
    holder.reset();
    InputFixture other({QStringLiteral("grabkey"), QString::number(XK_k), QStringLiteral("0xC")});
    // The fixture stays alive while the next one asks for the variant with Num Lock; the two
    // differ in modifiers and do not collide.
    QVERIFY(other.isReady());
    // Nor on its Num Lock variant (Ctrl+Alt+K with Mod2).
    InputFixture numLockOnly({QStringLiteral("grabkey"), QString::number(XK_k), QStringLiteral("0x1C")});
    QVERIFY(numLockOnly.isReady());
}

void TestHotkeyManager::failedChangeKeepsThePreviousHotkey_data()
{
    QTest::addColumn<QKeySequence>("seq");
    QTest::addColumn<QString>("reason");
    // The three rows fail in different places: here the server refuses the grab, while the other
    // two have no key that could be asked for.
    QTest::newRow("held by another client") << kCtrlAltK << "(error 10)";
    QTest::newRow("lone modifier") << QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key_Shift)) << "Unsupported key";
    QTest::newRow("no keycode on this keyboard") << QKeySequence(Qt::Key_F13) << "Unsupported key";
}

void TestHotkeyManager::failedChangeKeepsThePreviousHotkey()
{
    QFETCH(QKeySequence, seq);
    QFETCH(QString, reason);
    // Needed by the first row only; in the others it does no harm, as they use different keys.
    InputFixture holder({QStringLiteral("grabkey"), QString::number(XK_k), QStringLiteral("0xC")});
    QVERIFY(holder.isReady());
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, kF1));

    QSignalSpy changed(manager_.get(), &HotkeyManager::hotkeyChanged);
    QSignalSpy failed(manager_.get(), &HotkeyManager::registrationFailed);
    QVERIFY(!manager_->setHotkey(HotkeyAction::Snip, seq));
    // The signal comes although the hotkey ends up as it was, so whoever displays it gets to show
    // the value that counts.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.at(0).at(2).toString().contains(reason), qPrintable(failed.at(0).at(2).toString()));
    // What the program shows is what works.
    QCOMPARE(manager_->sequence(HotkeyAction::Snip), kF1);
    QVERIFY(manager_->isRegistered(HotkeyAction::Snip));
    // The stored text still names F1, so the next start does not try the refused key again.
    QCOMPARE(config_->value("Hotkey/snip").toString(), QStringLiteral("16777264, 0"));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    // The old grab may have been given up during the attempt; only a press proves that it is in
    // place again.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{HotkeyAction::Snip});
}

void TestHotkeyManager::duplicateCheck_data()
{
    QTest::addColumn<QKeySequence>("first");
    QTest::addColumn<QKeySequence>("second");
    QTest::addColumn<QString>("secondKey"); // xdotool's name of the second
    QTest::addColumn<bool>("refused");
    // Keeps the key the same and varies the modifiers alone, since these decide whether two
    // hotkeys are duplicates.
    const auto with = [](Qt::KeyboardModifiers mods) { return QKeySequence(QKeyCombination(mods, Qt::Key_F5)); };
    // The X server would accept this second grab, as both come from one client. The manager has to
    // find the duplicate itself.
    QTest::newRow("same key") << kF5 << kF5 << "F5" << true;
    QTest::newRow("ctrl and alt") << with(Qt::ControlModifier) << with(Qt::AltModifier) << "alt+F5" << false;
    // Tried in both orders, so that neither a plain key hides its variant with Shift nor the other
    // way round.
    QTest::newRow("plain and shift") << kF5 << with(Qt::ShiftModifier) << "shift+F5" << false;
    QTest::newRow("shift and plain") << with(Qt::ShiftModifier) << kF5 << "F5" << false;
}

void TestHotkeyManager::duplicateCheck()
{
    QFETCH(QKeySequence, first);
    QFETCH(QKeySequence, second);
    QFETCH(QString, secondKey);
    QFETCH(bool, refused);
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, first));
    QSignalSpy failed(manager_.get(), &HotkeyManager::registrationFailed);
    QCOMPARE(manager_->setHotkey(HotkeyAction::Paste, second), !refused);
    QCOMPARE(failed.count(), refused ? 1 : 0);
    // The reason names the action that already has the key, so the user can tell where the
    // conflict lies.
    if (refused)
        QVERIFY2(failed.at(0).at(2).toString().contains(QStringLiteral("Snip")), qPrintable(failed.at(0).at(2).toString()));
    QCOMPARE(manager_->isRegistered(HotkeyAction::Paste), !refused);
    QVERIFY(manager_->isRegistered(HotkeyAction::Snip));

    // Each key fires its own action; a refused one leaves the first alone.
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), secondKey}));
    // A refused row presses the shared F5 and must get Snip alone; the others press the second key
    // and must get Paste alone.
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{refused ? HotkeyAction::Snip : HotkeyAction::Paste});
}

void TestHotkeyManager::sameSequenceAgainReRegisters()
{
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, kF5));
    QSignalSpy changed(manager_.get(), &HotkeyManager::hotkeyChanged);
    // Setting the sequence an action already has is not a duplicate of itself. It succeeds and is
    // reported like a change.
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, kF5));
    QCOMPARE(changed.count(), 1);
    QVERIFY(manager_->isRegistered(HotkeyAction::Snip));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{HotkeyAction::Snip});
}

void TestHotkeyManager::emptySequenceClears()
{
    // Gives Snip its default F1, so there is a grab to remove.
    manager_->loadFromConfig();
    QSignalSpy changed(manager_.get(), &HotkeyManager::hotkeyChanged);
    // Clearing counts as success and is not an unsupported key.
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, QKeySequence()));
    QCOMPARE(changed.count(), 1);
    QVERIFY(manager_->sequence(HotkeyAction::Snip).isEmpty());
    QVERIFY(!manager_->isRegistered(HotkeyAction::Snip));
    QSettings ini(config_->fileName(), QSettings::IniFormat);
    // The fallback "absent" separates a missing entry from an empty one. The empty entry has to be
    // stored, or the next start would bring the default back.
    QTRY_COMPARE_WITH_TIMEOUT(ini.value(QStringLiteral("Hotkey/snip"), QStringLiteral("absent")).toString(), QString(), 60000);

    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
    QVERIFY(activations(activated, 0).isEmpty());
    // The key is free again for other programs.
    InputFixture other({QStringLiteral("grabkey"), QString::number(XK_F1), QStringLiteral("0")});
    QVERIFY(other.isReady());
}

void TestHotkeyManager::followsAKeyboardMappingChange()
{
    // Registered under the old keymap; a grab belongs to a keycode and does not move with the
    // symbol by itself.
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, kF5));
    // Move F5 to another keycode; xdotool then presses that one.
    QVERIFY(xmodmap({QStringLiteral("keycode 71 = NoSymbol"), QStringLiteral("keycode 200 = F5")}));
    // Our event loop handles the mapping notification and grabs the new key.
    QTRY_VERIFY(keyHeldElsewhere(200, 0));
    // The grab on the old key has to be gone as well, or that key would stay lost to other
    // programs.
    QVERIFY(!keyHeldElsewhere(71, 0));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{HotkeyAction::Snip});
    QVERIFY(manager_->isRegistered(HotkeyAction::Snip));
}

void TestHotkeyManager::layoutSwappingTwoHotkeysKeepsBoth()
{
    // The keycodes are noted before the swap. Afterwards a is the key that types q, and the other
    // way round.
    const xcb_keycode_t a = keycodeOf(XK_a);
    const xcb_keycode_t q = keycodeOf(XK_q);
    const auto ctrl = [](Qt::Key key) { return QKeySequence(QKeyCombination(Qt::ControlModifier, key)); };
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, ctrl(Qt::Key_A)));
    QVERIFY(manager_->setHotkey(HotkeyAction::Paste, ctrl(Qt::Key_Q)));
    QSignalSpy failed(manager_.get(), &HotkeyManager::registrationFailed);
    // As a switch between US and French layouts does: A and Q trade keys.
    const auto swap = [&](bool swapped) {
        return xmodmap({QStringLiteral("keycode %1 = %2").arg(a).arg(swapped ? "q" : "a"),
                        QStringLiteral("keycode %1 = %2").arg(q).arg(swapped ? "a" : "q")});
    };
    QVERIFY(swap(true));
    // Runs on a failed check too, so the tests that follow get the usual letters back.
    const auto restore = qScopeGuard([&] { swap(false); });
    // Both keycodes are grabbed before the swap as well as after it, so the lookup of A is the
    // part that shows the server has the new keymap.
    QTRY_VERIFY(keyHeldElsewhere(q, XCB_MOD_MASK_CONTROL) && keyHeldElsewhere(a, XCB_MOD_MASK_CONTROL)
                && keycodeOf(XK_a) == q);
    // During the swap the new key of one hotkey is the old key of the other. That must not be
    // reported as a conflict.
    QCOMPARE(failed.count(), 0);
    QVERIFY(manager_->isRegistered(HotkeyAction::Snip));
    QVERIFY(manager_->isRegistered(HotkeyAction::Paste));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    // xdotool looks the letters up in the current keymap, so these are the two physical keys in
    // exchanged places. The order of the activations shows that the actions followed the letters.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+q")}));
    QCOMPARE(activations(activated, 2), (QList<HotkeyAction>{HotkeyAction::Snip, HotkeyAction::Paste}));
}

void TestHotkeyManager::keyBackInTheKeymapIsGrabbedAgain()
{
    const xcb_keycode_t f6 = keycodeOf(XK_F6);
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, QKeySequence(Qt::Key_F6)));
    QSignalSpy changed(manager_.get(), &HotkeyManager::hotkeyChanged);
    // The key now types nothing, so the hotkey has no keycode left to grab. Its sequence is kept,
    // which is what makes the return below possible.
    QVERIFY(xmodmap({QStringLiteral("keycode %1 = NoSymbol").arg(f6)}));
    QTRY_VERIFY(!manager_->isRegistered(HotkeyAction::Snip));
    QVERIFY(xmodmap({QStringLiteral("keycode %1 = F6").arg(f6)}));
    QTRY_VERIFY(manager_->isRegistered(HotkeyAction::Snip));
    QCOMPARE(changed.count(), 2); // lost, then back
    // Nobody set the hotkey again: the manager kept the sequence while it could not be used.
    QCOMPARE(manager_->sequence(HotkeyAction::Snip), QKeySequence(Qt::Key_F6));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F6")}));
    QCOMPARE(activations(activated, 1), QList<HotkeyAction>{HotkeyAction::Snip});
}

void TestHotkeyManager::releaseTakenByOurPopupEndsThePress()
{
    // A window of ours that grabs the keyboard while the hotkey is held (a
    // menu here, the snip overlay in the program) receives its release.
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, kF1));
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    // The menu is named as the receiver, which allows the disconnect further down to name this
    // connection alone; the spy stays connected.
    connect(manager_.get(), &HotkeyManager::activated, &menu, [&menu] { menu.popup(QPoint(50, 50)); });
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("F1")}));
    QTRY_COMPARE(activated.count(), 1);
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // The release must not be sent before the menu has the keyboard, or it would go the ordinary
    // way and test nothing.
    QTRY_VERIFY(QWidget::keyboardGrabber() == &menu || QApplication::activePopupWidget() == &menu);
    QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("F1")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_VERIFY(!menu.isVisible());
    // Otherwise the second press would open the menu again.
    disconnect(manager_.get(), &HotkeyManager::activated, &menu, nullptr);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
    // The spy has been counting since the first press, so two is the total. If the release seen by
    // the menu had not ended that press, this one would pass for a repeat and the count would stay
    // at 1.
    QCOMPARE(activations(activated, 2), (QList<HotkeyAction>{HotkeyAction::Snip, HotkeyAction::Snip}));
}

void TestHotkeyManager::filterTakesOnlyOurKeys()
{
    // Key events the manager does not own must reach Qt untouched.
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, kF1));
    // Needed only to look up the keycodes. The id of the root window belongs to the server and
    // remains valid after the connection is closed.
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
    // Hands an event made by hand straight to the filter and returns whether the manager took it.
    // Press and release share one layout in xcb, so one structure serves for both. Calls without a
    // time all carry 1000, as if they came at the same moment.
    const auto key = [&](std::uint8_t type, xcb_keycode_t code, std::uint16_t state, xcb_window_t window,
                         xcb_timestamp_t time = 1000) {
        xcb_key_press_event_t ev{};
        ev.response_type = type;
        ev.detail = code;
        ev.state = state;
        ev.event = window;
        ev.root = root;
        ev.time = time;
        return manager_->nativeEventFilter("xcb_generic_event_t", &ev, nullptr);
    };
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(!key(XCB_KEY_PRESS, a, 0, root));
    QVERIFY(!key(XCB_KEY_PRESS, f1, XCB_MOD_MASK_CONTROL, root));    // Ctrl+F1 is not F1
    QVERIFY(key(XCB_KEY_PRESS, f1, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK, root)); // lock keys ignored
    QVERIFY(key(XCB_KEY_PRESS, f1, 0, root));                        // a repeat: taken, not signalled
    QVERIFY(key(XCB_KEY_RELEASE, f1, 0, root));
    QVERIFY(!key(XCB_KEY_RELEASE, f1, 0, root));                     // not down any more
    QVERIFY(!key(XCB_KEY_RELEASE, a, 0, root));
    // Of the events so far only the press with the lock keys on counts; the repeat and the
    // releases add nothing.
    QCOMPARE(activated.count(), 1);

    // A release that reached a window of ours ends the press, and stays Qt's.
    QVERIFY(key(XCB_KEY_PRESS, f1, 0, root, 2000));
    // The id after the root stands for a window of the program. The manager notes the release but
    // returns false, so that Qt still delivers it to that window.
    QVERIFY(!key(XCB_KEY_RELEASE, f1, 0, root + 1, 2100));
    QVERIFY(key(XCB_KEY_PRESS, f1, 0, root, 2200));
    // One from before, plus the presses at 2000 and 2200. The second counts only because the
    // release at 2100 was noticed.
    QCOMPARE(activated.count(), 3);
    // A release never seen (another client's grab took it): a press long
    // after the last one is a new press, not a repeat.
    QVERIFY(key(XCB_KEY_PRESS, f1, 0, root, 2230)); // a repeat
    // The press at 2230 came 30 ms after the one before and was a repeat. This one comes 4770 ms
    // later and counts, although no release was seen between them.
    QVERIFY(key(XCB_KEY_PRESS, f1, 0, root, 7000));
    QCOMPARE(activated.count(), 4);
    // A press at a window of ours (our own keyboard grab) is still the hotkey.
    QVERIFY(key(XCB_KEY_PRESS, f1, 0, root + 1, 20000));
    // A key that is not a hotkey has to reach the window that holds the grab.
    QVERIFY(!key(XCB_KEY_PRESS, a, 0, root + 1, 20100));
    QCOMPARE(activated.count(), 5);
    xcb_key_press_event_t ev{};
    ev.response_type = XCB_KEY_PRESS;
    // The type name decides how the pointer may be read, so an event from another platform must be
    // left alone without looking into it.
    QVERIFY(!manager_->nativeEventFilter("windows_generic_MSG", &ev, nullptr));
    QVERIFY(!manager_->nativeEventFilter("xcb_generic_event_t", nullptr, nullptr));
}

void TestHotkeyManager::firesDuringOurOwnKeyboardGrab()
{
    // The snip overlay holds the keyboard; the Paste hotkey pins its selection.
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, kF1));
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Retried, because the server refuses a keyboard grab for a window that is not viewable yet.
    QTRY_VERIFY(window.windowHandle()->setKeyboardGrabEnabled(true));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
    // While a client has the keyboard grabbed, the passive grab on the root window does not start.
    // The press arrives at the window instead, and the manager has to recognise it there.
    QTRY_COMPARE(activated.count(), 1);
    // Given back before the test ends, so the keyboard is free for the next one.
    window.windowHandle()->setKeyboardGrabEnabled(false);
}

void TestHotkeyManager::firesWhileOurOwnWindowHasTheFocus()
{
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, kF1));
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    window.show();
    window.activateWindow();
    // Without the focus the press would take the ordinary way and this test would show nothing
    // new.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy activated(manager_.get(), &HotkeyManager::activated);
    // Twice: the release of the first press must be seen as well.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1"), QStringLiteral("F1")}));
    // Had the first release been missed, the second press would look like a repeat and only one
    // activation would arrive.
    QCOMPARE(activations(activated, 2), (QList<HotkeyAction>{HotkeyAction::Snip, HotkeyAction::Snip}));
}

// The tests open a menu and plain windows, so the application object made here has to be the one
// for widgets.
QTEST_MAIN(TestHotkeyManager)
#include "test_hotkeymanager.moc"
