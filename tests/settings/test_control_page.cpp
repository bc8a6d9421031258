// The Control page against the real hotkey manager on an X server, where
// a second X client holds a key first, as another program would.
#include "ExternalTool.h"
#include "OtherClient.h"
#include "SettingsTestSupport.h"

#include "input/HotkeyManager.h"
#include "input/Hotkeys.h"
#include "settings/ControlPage.h"
#include "ui/HotkeyEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <X11/keysym.h>

using namespace kv;
using namespace kv::test;

namespace {

// Each test starts with a fresh config file and a hotkey manager loaded from it, then works a
// ControlPage through its child widgets. The checks compare the editors on the page, the manager's
// sequences and the stored values, which have to agree after an accepted or a refused key. Row
// hotkey_0 edits Snip and hotkey_1 edits Paste. Most keys are sent straight to a widget with
// QTest; the focus test types through the X server instead, since only that way do key grabs come
// into play.
const QKeySequence kF1(Qt::Key_F1);
// With nothing stored, the manager gives F1 to Snip and F3 to Paste, so these are also the values
// a restore must bring back.
const QKeySequence kF3(Qt::Key_F3);

} // namespace

class TestControlPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function and each data row, so
    // hotkeys and stored values do not carry over.
    void init();
    void cleanup();
    void loadShowsTheHotkeysInEffect();
    void keyTakenByAnotherProgram();
    void typedKeysReachTheFocusedField();
    void backspaceClearsTheHotkey();
    void controlsWriteTheirKeys_data();
    void controlsWriteTheirKeys();
    void unknownWheelActionShowsTheDefault();
    void restoreDefaults();

private:
    // Owns the Config that manager_ works on, so it is declared first and destroyed last.
    std::unique_ptr<TempConfig> c_;
    std::unique_ptr<HotkeyManager> manager_;
};

void TestControlPage::init()
{
    c_ = std::make_unique<TempConfig>();
    manager_ = std::make_unique<HotkeyManager>(c_->config.get());
    manager_->loadFromConfig();
}

void TestControlPage::cleanup()
{
    // The manager goes before the store it was built on.
    manager_.reset();
    c_.reset();
}

void TestControlPage::loadShowsTheHotkeysInEffect()
{
    // Watches from before the page exists, so a write by the constructor would be caught as well
    // as one by load().
    QSignalSpy spy(c_->config.get(), &Config::changed);
    ControlPage page(manager_.get());
    page.load(c_->config.get());
    QCOMPARE(child<ui::HotkeyEdit>(&page, "hotkey_0")->sequence(), kF1);
    QCOMPARE(child<ui::HotkeyEdit>(&page, "hotkey_1")->sequence(), kF3);
    // Rows 2 and 4 exist but start without a key, while there is no row 3 at all; the row numbers
    // have a gap.
    QCOMPARE(child<ui::HotkeyEdit>(&page, "hotkey_4")->sequence(), QKeySequence());
    QCOMPARE(child<ui::HotkeyEdit>(&page, "hotkey_2")->sequence(), QKeySequence());
    QVERIFY(!page.findChild<ui::HotkeyEdit*>(QStringLiteral("hotkey_3")));
    QCOMPARE(changedKeys(spy), QStringList());
}

void TestControlPage::keyTakenByAnotherProgram()
{
    OtherClient other(XK_F5);
    // Without this grab F5 would be free and the refusal below could not happen.
    QVERIFY(other.holdsTheKey());
    ControlPage page(manager_.get());
    page.load(c_->config.get());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* snip = child<ui::HotkeyEdit>(&page, "hotkey_0");
    auto* error = child<QLabel>(&page, "errorLabel");
    auto* timer = page.findChild<QTimer*>();

    QTest::keyClick(snip, Qt::Key_F5);
    QVERIFY(error->isVisible());
    QVERIFY2(error->text().startsWith(QStringLiteral("Cannot use F5 for \"Snip\": ")), qPrintable(error->text()));
    // Cuts off the fixed prefix, leaving the part that explains the refusal.
    const QString reason = error->text().mid(QStringLiteral("Cannot use F5 for \"Snip\": ").size());
    QVERIFY2(reason.size() > 3, qPrintable(error->text())); // the system's reason, not an empty one
    // The editor shows the hotkey that still works, and the store keeps it.
    QCOMPARE(snip->sequence(), kF1);
    QCOMPARE(manager_->sequence(HotkeyAction::Snip), kF1);
    QVERIFY(manager_->isRegistered(HotkeyAction::Snip));
    // 16777264 is Qt::Key_F1 (0x01000030) in decimal, so the store still answers with F1 and not
    // with the refused F5.
    QCOMPARE(c_->config->get<QString>("Hotkey/snip"), QStringLiteral("16777264, 0"));

    // A second refusal starts the five seconds anew.
    QTRY_VERIFY(timer->remainingTime() < ControlPage::kErrorShowMs - 300);
    QTest::keyClick(snip, Qt::Key_F5);
    // The wait above ended with more than 300 ms of the display time used up. More than
    // kErrorShowMs - 300 can remain now only if the timer was started again: with 5000 ms, it fell
    // below 4700 and is back above it.
    QVERIFY(timer->remainingTime() > ControlPage::kErrorShowMs - 300);
    QVERIFY(error->isVisible());
    // Allows three seconds beyond the display time for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(error->isHidden(), ControlPage::kErrorShowMs + 3000);
}

// Typed through the X server: while the Snip field has the focus it holds
// the keyboard, so a key another program holds reaches it and is refused
// with the reason, and our own Paste hotkey neither fires nor is lost.
// Leaving the field gives the keyboard back.
void TestControlPage::typedKeysReachTheFocusedField()
{
    OtherClient other(XK_F5);
    QVERIFY(other.holdsTheKey());
    QSignalSpy fired(manager_.get(), &HotkeyManager::activated);
    ControlPage page(manager_.get());
    page.load(c_->config.get());
    page.show();
    page.activateWindow();
    // A field in a window that is not active gets no keyboard focus, and the manager would then
    // never pause.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    auto* snip = child<ui::HotkeyEdit>(&page, "hotkey_0");
    auto* error = child<QLabel>(&page, "errorLabel");
    snip->setFocus();
    // Typing has to wait for the pause; before it, F3 could still fire Paste instead of reaching
    // the field.
    QTRY_VERIFY(manager_->isPaused());

    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
    QTRY_VERIFY(error->isVisible());
    QVERIFY2(error->text().startsWith(QStringLiteral("Cannot use F5 for \"Snip\": ")), qPrintable(error->text()));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F3")}));
    // F3 is refused for another reason than F5: it belongs to one of our own actions, and the
    // message names that action.
    QTRY_COMPARE(error->text(),
                 QStringLiteral("Cannot use F3 for \"Snip\": The key combination is already used for \"Paste\""));
    QCOMPARE(snip->sequence(), kF1);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F2")}));
    // F2 is free, so it is taken over at once, while the field still has the focus and the manager
    // is paused.
    QTRY_COMPARE(manager_->sequence(HotkeyAction::Snip), QKeySequence(Qt::Key_F2));
    // Covers the whole time in the field, including the F3 typed there.
    QCOMPARE(fired.count(), 0);

    // Any other focusable control would do; moving the focus away is what resumes the manager.
    child<QCheckBox>(&page, "winDrag")->setFocus();
    QTRY_VERIFY(!manager_->isPaused());
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F3")}));
    // The same F3 now fires Paste once, which shows the pause did not lose the hotkey.
    QTRY_COMPARE(fired.count(), 1);
    QCOMPARE(fired.first().first().value<HotkeyAction>(), HotkeyAction::Paste);
}

void TestControlPage::backspaceClearsTheHotkey()
{
    OtherClient other(XK_F6);
    ControlPage page(manager_.get());
    page.load(c_->config.get());
    page.show();
    auto* paste = child<ui::HotkeyEdit>(&page, "hotkey_1");
    QTest::keyClick(paste, Qt::Key_F6); // refused: the message shows
    QVERIFY(child<QLabel>(&page, "errorLabel")->isVisible());
    QTest::keyClick(paste, Qt::Key_Backspace);
    QCOMPARE(manager_->sequence(HotkeyAction::Paste), QKeySequence());
    QCOMPARE(c_->config->value("Hotkey/paste"), QVariant(QString()));
    // An accepted change takes the old refusal down at once and stops its timer, rather than
    // leaving it up until the time runs out.
    QVERIFY(child<QLabel>(&page, "errorLabel")->isHidden());
    QVERIFY(!page.findChild<QTimer*>()->isActive());

    // A free key is registered and stored; a restart shows it.
    QTest::keyClick(paste, Qt::Key_F7, Qt::ControlModifier);
    const QKeySequence ctrlF7(QKeyCombination(Qt::ControlModifier, Qt::Key_F7));
    QCOMPARE(manager_->sequence(HotkeyAction::Paste), ctrlF7);
    QVERIFY(manager_->isRegistered(HotkeyAction::Paste));
    // The manager is dropped before restart() destroys the Config, then built again on the new
    // one.
    manager_.reset();
    c_->restart();
    manager_ = std::make_unique<HotkeyManager>(c_->config.get());
    manager_->loadFromConfig();
    ControlPage again(manager_.get());
    again.load(c_->config.get());
    QCOMPARE(child<ui::HotkeyEdit>(&again, "hotkey_1")->sequence(), ctrlF7);
}

void TestControlPage::controlsWriteTheirKeys_data()
{
    // "control" is the widget's object name and "choice" the combo's item data or the checked
    // state. "key" is the one config key that may change, and "written" is the value its change
    // signal must carry.
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QVariant>("choice");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("written");
    QTest::newRow("wheel") << QByteArray("wheelPlain") << QVariant("opacity") << QByteArray("Paste/wheel_plain")
                           << QVariant("opacity");
    QTest::newRow("ctrl + wheel") << QByteArray("wheelCtrl") << QVariant("none") << QByteArray("Paste/wheel_ctrl")
                                  << QVariant("none");
    QTest::newRow("shift + wheel") << QByteArray("wheelShift") << QVariant("zoom") << QByteArray("Paste/wheel_shift")
                                   << QVariant("zoom");
    QTest::newRow("super + drag") << QByteArray("winDrag") << QVariant(false) << QByteArray("Hotkey/win_click_snip")
                                  << QVariant(false);
}

void TestControlPage::controlsWriteTheirKeys()
{
    QFETCH(QByteArray, control);
    QFETCH(QVariant, choice);
    QFETCH(QByteArray, key);
    QFETCH(QVariant, written);
    {
        // The inner scope ends the page before restart() replaces the Config it was loaded from.
        ControlPage page(manager_.get());
        page.load(c_->config.get());
        // Attached after load(), so it records only what the choice itself writes.
        QSignalSpy spy(c_->config.get(), &Config::changed);
        // A name that matches no combo box is taken as a check box; the "super + drag" row goes
        // that way.
        if (auto* combo = page.findChild<QComboBox*>(QLatin1String(control)))
            combo->setCurrentIndex(combo->findData(choice));
        else
            child<QCheckBox>(&page, control.constData())->setChecked(choice.toBool());
        // Exactly one change: touching one control must not save the others along with it.
        QCOMPARE(changedKeys(spy), QStringList(QString::fromLatin1(key)));
        QCOMPARE(spy.at(0).at(1), written);
    }
    c_->restart();
    // A page without a hotkey manager still loads its wheel and drag settings.
    ControlPage again(nullptr);
    again.load(c_->config.get());
    if (auto* combo = again.findChild<QComboBox*>(QLatin1String(control)))
        QCOMPARE(combo->currentData(), choice);
    else
        QCOMPARE(child<QCheckBox>(&again, control.constData())->isChecked(), choice.toBool());
}

void TestControlPage::unknownWheelActionShowsTheDefault()
{
    c_->writeRaw("[Paste]\nwheel_ctrl=spin\n");
    // No manager is passed, as the one from init() was built on the Config that writeRaw() has
    // just replaced.
    ControlPage page(nullptr);
    page.load(c_->config.get());
    QCOMPARE(child<QComboBox>(&page, "wheelCtrl")->currentText(), QStringLiteral("Opacity"));
    // Loading writes nothing: the file still holds the word (which reads as the default).
    QCOMPARE(QSettings(c_->config->fileName(), QSettings::IniFormat).value(QStringLiteral("Paste/wheel_ctrl")),
             QVariant(QStringLiteral("spin")));
    QCOMPARE(c_->config->get<QString>("Paste/wheel_ctrl"), QStringLiteral("opacity"));
    child<QCheckBox>(&page, "winDrag")->setChecked(false);
    child<QComboBox>(&page, "wheelPlain")->setCurrentIndex(1); // the page's next save
    QCOMPARE(c_->config->get<QString>("Paste/wheel_ctrl"), QStringLiteral("opacity"));
}

void TestControlPage::restoreDefaults()
{
    const QKeySequence ctrlF8(QKeyCombination(Qt::ControlModifier, Qt::Key_F8));
    // Moves the settings off their defaults first, so that the restore has something to change in
    // each of them.
    QVERIFY(manager_->setHotkey(HotkeyAction::Snip, QKeySequence(Qt::Key_F9)));
    QVERIFY(manager_->setHotkey(HotkeyAction::Paste, QKeySequence()));
    QVERIFY(manager_->setHotkey(HotkeyAction::SnipAndCopy, ctrlF8));
    QVERIFY(manager_->setHotkey(HotkeyAction::Ocr, QKeySequence(Qt::Key_F10))); // no row: untouched
    c_->config->setValue("Paste/wheel_plain", QStringLiteral("rotate"));
    c_->config->setValue("Hotkey/win_click_snip", false);
    ControlPage page(manager_.get());
    page.load(c_->config.get());
    QSignalSpy spy(c_->config.get(), &Config::changed);
    child<QPushButton>(&page, "restoreDefaults")->click();

    QCOMPARE(child<ui::HotkeyEdit>(&page, "hotkey_0")->sequence(), kF1);
    QCOMPARE(child<ui::HotkeyEdit>(&page, "hotkey_1")->sequence(), kF3);
    QCOMPARE(child<ui::HotkeyEdit>(&page, "hotkey_4")->sequence(), QKeySequence());
    QCOMPARE(manager_->sequence(HotkeyAction::Snip), kF1);
    QCOMPARE(manager_->sequence(HotkeyAction::Paste), kF3);
    QCOMPARE(manager_->sequence(HotkeyAction::SnipAndCopy), QKeySequence());
    // The restore covers only the actions that have a row on the page, so this key survives.
    QCOMPARE(manager_->sequence(HotkeyAction::Ocr), QKeySequence(Qt::Key_F10));
    QStringList keys = changedKeys(spy);
    // Sorted because the order in which the restore writes is not part of what is checked.
    keys.sort();
    // Settings already at their default, such as the ctrl and shift wheel actions, are not
    // reported as changed.
    QCOMPARE(keys, QStringList({"Hotkey/paste", "Hotkey/snip", "Hotkey/snip_and_pin", "Hotkey/win_click_snip",
                                "Paste/wheel_plain"}));
    QVERIFY(child<QCheckBox>(&page, "winDrag")->isChecked());
    QCOMPARE(c_->config->get<QString>("Paste/wheel_plain"), QStringLiteral("zoom"));
}

QTEST_MAIN(TestControlPage)
#include "test_control_page.moc"
