// Hotkey editor: recording, the modifier preview, cancel and clear keys,
// the clear button, and real keys from the X server through xdotool.
#include "ExternalTool.h"
#include "TestSupport.h"
#include "ui/HotkeyEdit.h"
#include "ui/Theme.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using kv::test::xdotool;
using kv::ui::HotkeyEdit;

namespace {

// Synthetic key events are sent to a HotkeyEdit, and its text, its stored sequence and the number
// of sequenceChanged signals are compared after them. Most tests go through press() and release(),
// which build the event in send() and deliver it synchronously, so the result can be checked on
// the next line. Tests about focus or window shortcuts first show a window with activate(), then
// set the focus and wait for it. The last test takes its keys from the X server, so it polls with
// QTRY macros instead.
const QString kEllipsis = QString(QChar(0x2026));

// Relies on the clear action being the first one added to the editor. With no actions, value(0)
// yields a null pointer, which construction() checks for before the other tests use the result
// unchecked.
QAction* clearAction(const HotkeyEdit& e)
{
    return e.actions().value(0);
}

// One event, as the X11 platform plugin delivers it: `held` is the
// modifier state after the event. X11 reports the state before it, and
// QKeyEvent::modifiers() flips the bit of a modifier key itself, so the
// raw state is `held` with that bit flipped back.
void send(HotkeyEdit& e, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers held)
{
    // Pressing Ctrl with `held` = Ctrl gives a raw state of none, which modifiers() flips to Ctrl.
    // Releasing it with `held` = none gives a raw state of Ctrl, which flips to none. Other keys,
    // Super_L among them, have no bit here and pass `held` through unchanged.
    const Qt::KeyboardModifiers own = key == Qt::Key_Shift     ? Qt::ShiftModifier
                                      : key == Qt::Key_Control ? Qt::ControlModifier
                                      : key == Qt::Key_Alt     ? Qt::AltModifier
                                      : key == Qt::Key_Meta    ? Qt::MetaModifier
                                                               : Qt::NoModifier;
    QKeyEvent ev(type, key, held ^ own);
    // Guards the flip above against Qt's own. A mismatch fails the test and returns from this
    // helper only, so the event is not sent but the calling test runs on.
    QCOMPARE(ev.modifiers(), held);
    QApplication::sendEvent(&e, &ev);
}

void press(HotkeyEdit& e, Qt::Key key, Qt::KeyboardModifiers held)
{
    send(e, QEvent::KeyPress, key, held);
}

void release(HotkeyEdit& e, Qt::Key key, Qt::KeyboardModifiers held)
{
    send(e, QEvent::KeyRelease, key, held);
}

// Shows `w` and gives it the keyboard (no window manager does it here).
bool activate(QWidget& w)
{
    // Set before show(), because changing window flags on a visible widget hides it again.
    w.setWindowFlag(Qt::FramelessWindowHint);
    w.show();
    w.activateWindow();
    // Returns false on timeout, so callers wrap the call in QVERIFY. An active window does not
    // settle which child has the focus: tests that need it call setFocus() and wait as well.
    return QTest::qWaitForWindowActive(&w);
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in `_data` is no test
// itself: it fills the table for the slot of the same name, which then runs once per row.
class HotkeyEditTest : public QObject {
    Q_OBJECT
private slots:
    void construction();
    void modifiersPreviewThenChord();
    void modifierAloneRestoresText();
    void focusLossEndsPreview();
    void unknownKeyPreviewsEllipsis();
    void cancelAndClearKeys_data();
    void cancelAndClearKeys();
    void plainKeysAreRecorded_data();
    void plainKeysAreRecorded();
    void sameChordIsSilent();
    void clearButton();
    void twoChordsFromCode();
    void styleChangeReloadsClearIcon();
    void chordsBeatWindowShortcuts_data();
    void chordsBeatWindowShortcuts();
    void realKeysFromServer();
};

void HotkeyEditTest::construction()
{
    HotkeyEdit e;
    QVERIFY(e.isReadOnly());
    QCOMPARE(e.placeholderText(), QString("Press shortcut"));
    QCOMPARE(e.focusPolicy(), Qt::StrongFocus);
    QVERIFY(e.sequence().isEmpty());
    QVERIFY(e.text().isEmpty());
    QVERIFY(clearAction(e));
    QCOMPARE(clearAction(e)->toolTip(), QString("Clear shortcut"));
    // With nothing stored there is nothing to clear, so the action stays hidden until a sequence
    // is set.
    QVERIFY(!clearAction(e)->isVisible());
    QVERIFY(!clearAction(e)->icon().isNull());
}

void HotkeyEditTest::modifiersPreviewThenChord()
{
    HotkeyEdit e;
    QSignalSpy spy(&e, &HotkeyEdit::sequenceChanged);
    press(e, Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(e.text(), "Ctrl+" + kEllipsis);
    press(e, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(e.text(), "Ctrl+Shift+" + kEllipsis);
    // Releasing one of two held modifiers previews the one left.
    release(e, Qt::Key_Shift, Qt::ControlModifier);
    QCOMPARE(e.text(), "Ctrl+" + kEllipsis);
    press(e, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    // The keypad bit is no part of a shortcut.
    press(e, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    // Built without the keypad bit that the press above carried, so the comparison fails if the
    // editor stores the modifiers unmasked.
    const QKeySequence expected(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S));
    QCOMPARE(e.sequence(), expected);
    QCOMPARE(e.text(), expected.toString(QKeySequence::NativeText));
    // Four modifier presses and releases came before the chord, yet there is one signal: previews
    // change the text only.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QKeySequence>(), expected);
    // Letting go after the chord changes nothing.
    release(e, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    release(e, Qt::Key_Shift, Qt::ControlModifier);
    release(e, Qt::Key_Control, Qt::NoModifier);
    QCOMPARE(e.text(), expected.toString(QKeySequence::NativeText));
    QCOMPARE(spy.count(), 1);
}

void HotkeyEditTest::modifierAloneRestoresText()
{
    HotkeyEdit e;
    // Set before the spy exists, so this change is not counted and the zero at the end covers the
    // key events alone.
    e.setSequence(QKeySequence(Qt::Key_F1));
    QSignalSpy spy(&e, &HotkeyEdit::sequenceChanged);
    press(e, Qt::Key_Alt, Qt::AltModifier);
    QCOMPARE(e.text(), "Alt+" + kEllipsis);
    release(e, Qt::Key_Alt, Qt::NoModifier);
    QCOMPARE(e.text(), QString("F1"));
    // Super arrives as Meta on X11.
    press(e, Qt::Key_Super_L, Qt::MetaModifier);
    QCOMPARE(e.text(), "Meta+" + kEllipsis);
    // The state still holds Meta here, since modifiers() flips the bit for Key_Meta but not for
    // Key_Super_L. The editor has to discount the released key itself, or the preview would stay
    // on show.
    release(e, Qt::Key_Super_L, Qt::MetaModifier);
    QCOMPARE(e.text(), QString("F1"));
    QCOMPARE(e.sequence(), QKeySequence(Qt::Key_F1));
    QCOMPARE(spy.count(), 0);
}

void HotkeyEditTest::focusLossEndsPreview()
{
    // Real focus changes need an active window with a second widget to take the focus, so the
    // editor is a child here. Both children are owned by `window`, which deletes them when the
    // test ends.
    QWidget window;
    auto* e = new HotkeyEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    e->setSequence(QKeySequence(Qt::Key_F2));
    QVERIFY(activate(window));
    e->setFocus();
    QTRY_VERIFY(e->hasFocus());
    press(*e, Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(e->text(), "Ctrl+" + kEllipsis);
    other->setFocus();
    QTRY_VERIFY(!e->hasFocus());
    // The stored sequence is what comes back, not an empty text: the preview never replaced it.
    QCOMPARE(e->text(), QString("F2"));
    // The preview is over: a late release shows nothing new.
    release(*e, Qt::Key_Control, Qt::NoModifier);
    QCOMPARE(e->text(), QString("F2"));
}

void HotkeyEditTest::unknownKeyPreviewsEllipsis()
{
    HotkeyEdit e;
    // No modifier is held, so the preview is the bare ellipsis without a "+" before it. A key Qt
    // cannot name must not end up in the sequence.
    press(e, Qt::Key_unknown, Qt::NoModifier);
    QCOMPARE(e.text(), kEllipsis);
    QVERIFY(e.sequence().isEmpty());
}

void HotkeyEditTest::cancelAndClearKeys_data()
{
    // The enum values are cast to int throughout because the type streamed into a row must match
    // the type of its column.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("clears");
    // Five keys, each tried on an empty editor and over a stored shortcut, make ten rows. The row
    // names differ by `tail`, so a failure tells which state it came from.
    for (bool stored : {false, true}) {
        const char* tail = stored ? " over a shortcut" : " on empty";
        QTest::addRow("Esc%s", tail) << int(Qt::Key_Escape) << 0 << stored << false;
        QTest::addRow("Ctrl+Esc%s", tail) << int(Qt::Key_Escape) << int(Qt::ControlModifier) << stored << false;
        QTest::addRow("Backspace%s", tail) << int(Qt::Key_Backspace) << 0 << stored << true;
        QTest::addRow("Delete%s", tail) << int(Qt::Key_Delete) << 0 << stored << true;
        QTest::addRow("Ctrl+Backspace%s", tail) << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << stored
                                                 << true;
    }
}

void HotkeyEditTest::cancelAndClearKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, stored);
    QFETCH(bool, clears);
    const QKeySequence shortcut(Qt::CTRL | Qt::Key_K);
    HotkeyEdit e;
    if (stored)
        e.setSequence(shortcut);
    QSignalSpy spy(&e, &HotkeyEdit::sequenceChanged);
    press(e, Qt::Key_Control, Qt::ControlModifier); // a preview is on show
    // In the rows with modifiers 0 this event no longer reports Ctrl although its release was
    // never sent. What counts is the state the event itself carries.
    press(e, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // Over Ctrl+K, Esc leaves Ctrl+K in place and Backspace leaves nothing.
    const QKeySequence after = stored && !clears ? shortcut : QKeySequence();
    QCOMPARE(e.sequence(), after);
    QCOMPARE(e.text(), after.toString(QKeySequence::NativeText));
    // Only a real change is signalled. Delete over Ctrl+K gives one signal; Delete on an empty
    // editor gives none, and cancelling gives none in either state.
    QCOMPARE(spy.count(), stored && clears ? 1 : 0);
    // The preview is over: a release does not bring it back.
    release(e, Qt::Key_Control, Qt::NoModifier);
    QCOMPARE(e.text(), after.toString(QKeySequence::NativeText));
}

void HotkeyEditTest::plainKeysAreRecorded_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("S alone") << int(Qt::Key_S);
    QTest::newRow("F1") << int(Qt::Key_F1);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
    // Tab normally moves the focus on to the next widget, so the editor has to take it before
    // QWidget handles it that way.
    QTest::newRow("Tab") << int(Qt::Key_Tab);
}

void HotkeyEditTest::plainKeysAreRecorded()
{
    QFETCH(int, key);
    HotkeyEdit e;
    press(e, Qt::Key(key), Qt::NoModifier);
    QCOMPARE(e.sequence(), QKeySequence(key));
}

void HotkeyEditTest::sameChordIsSilent()
{
    HotkeyEdit e;
    e.setSequence(QKeySequence(Qt::ALT | Qt::Key_P));
    QSignalSpy spy(&e, &HotkeyEdit::sequenceChanged);
    // Both ways in are tried with the value already stored, first the keyboard and then
    // setSequence(). Neither may emit.
    press(e, Qt::Key_P, Qt::AltModifier);
    e.setSequence(QKeySequence(Qt::ALT | Qt::Key_P));
    QCOMPARE(spy.count(), 0);
}

void HotkeyEditTest::clearButton()
{
    HotkeyEdit e;
    QSignalSpy spy(&e, &HotkeyEdit::sequenceChanged);
    press(e, Qt::Key_F3, Qt::ShiftModifier);
    // This is the action's own visible flag, not whether it is on screen, so the check works
    // although the editor is never shown.
    QVERIFY(clearAction(e)->isVisible());
    clearAction(e)->trigger();
    QVERIFY(e.sequence().isEmpty());
    QVERIFY(e.text().isEmpty());
    QVERIFY(!clearAction(e)->isVisible());
    // One signal for recording Shift+F3 and one for clearing it. The second carries the empty
    // sequence.
    QCOMPARE(spy.count(), 2);
    QVERIFY(spy.at(1).at(0).value<QKeySequence>().isEmpty());
}

void HotkeyEditTest::twoChordsFromCode()
{
    HotkeyEdit e;
    const QKeySequence two(Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_L);
    e.setSequence(two);
    QCOMPARE(e.sequence(), two);
    QCOMPARE(e.text(), two.toString(QKeySequence::NativeText));
    QVERIFY(e.text().contains(", "));
    // The keyboard records one chord only.
    press(e, Qt::Key_M, Qt::ControlModifier);
    // The new chord replaces the whole sequence: Ctrl+K, Ctrl+L becomes Ctrl+M alone, not a mix of
    // old and new chords.
    QCOMPARE(e.sequence().count(), 1);
}

void HotkeyEditTest::styleChangeReloadsClearIcon()
{
    kv::theme::setCurrent(kv::theme::Mode::Dark);
    HotkeyEdit e;
    const qint64 darkKey = clearAction(e)->icon().cacheKey();
    kv::theme::setCurrent(kv::theme::Mode::Light);
    // Setting a style sheet sends the widget a style change event, which is the cue to load the
    // icon again in the colour of the current mode.
    e.setStyleSheet("QLineEdit {}");
    const QIcon light = clearAction(e)->icon();
    QVERIFY(light.cacheKey() != darkKey);
    // The point (32, 32) is the centre of the 64-pixel pixmap, where the glyph has to cover it
    // fully; the colour (32, 32, 32) is the light mode's icon colour. The equal numbers are a
    // coincidence.
    QCOMPARE(light.pixmap(QSize(64, 64), 1.0).toImage().pixelColor(32, 32), QColor(32, 32, 32));
    // The mode is global state, so it is put back for the tests that follow.
    kv::theme::setCurrent(kv::theme::Mode::Dark);
}

void HotkeyEditTest::chordsBeatWindowShortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("action shortcut") << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier);
    // Alt+A is the mnemonic of the "&Apply" button. The action gets the same chord in each row, so
    // here the editor competes with both.
    QTest::newRow("button mnemonic") << int(Qt::Key_A) << int(Qt::AltModifier);
    QTest::newRow("line-edit key") << int(Qt::Key_Home) << 0;
}

// A settings page sits in a dialog with buttons and actions of its own: the
// chord the user presses in the editor is recorded, not sent to them.
void HotkeyEditTest::chordsBeatWindowShortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const QKeySequence chord{QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))};
    QWidget window;
    auto* e = new HotkeyEdit(&window);
    auto* apply = new QPushButton("&Apply", &window);
    apply->move(0, 40);
    auto* action = new QAction(&window);
    action->setShortcut(chord);
    window.addAction(action);
    QSignalSpy clicked(apply, &QPushButton::clicked);
    QSignalSpy triggered(action, &QAction::triggered);
    QVERIFY(activate(window));
    e->setFocus();
    QTRY_VERIFY(e->hasFocus());

    // keyClick() offers the key to the window's shortcuts as a real key press would be. press()
    // would hand the event straight to the editor and prove nothing about them.
    QTest::keyClick(e, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(e->sequence(), chord);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(triggered.count(), 0);
}

void HotkeyEditTest::realKeysFromServer()
{
    HotkeyEdit e;
    QVERIFY(activate(e));
    e.setFocus();
    QTRY_VERIFY(e.hasFocus());
    QSignalSpy spy(&e, &HotkeyEdit::sequenceChanged);

    // xdotool may switch Num Lock on first (recorded like any key); the
    // keypad 5 then arrives without the keypad modifier.
    QVERIFY(xdotool({"key", "--clearmodifiers", "KP_5"}));
    QTRY_COMPARE(e.sequence(), QKeySequence(Qt::Key_5));
    // Drops the signals for keypad 5 and a possible Num Lock, whose number varies, so the counts
    // below start from zero.
    spy.clear();

    // The keys stay down on the server after the tool returns, so the preview can be polled before
    // the next call adds the letter and lets go.
    QVERIFY(xdotool({"keydown", "ctrl", "keydown", "shift"}));
    QTRY_COMPARE(e.text(), "Ctrl+Shift+" + kEllipsis);
    QVERIFY(xdotool({"key", "a", "keyup", "shift", "keyup", "ctrl"}));
    QTRY_COMPARE(e.sequence(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    QCOMPARE(spy.count(), 1);

    // Super is Meta on X11; a modifier pressed and let go alone records nothing.
    QVERIFY(xdotool({"keydown", "super"}));
    QTRY_COMPARE(e.text(), "Meta+" + kEllipsis);
    QVERIFY(xdotool({"key", "b", "keyup", "super"}));
    QTRY_COMPARE(e.sequence(), QKeySequence(Qt::META | Qt::Key_B));
    QVERIFY(xdotool({"keydown", "alt"}));
    QTRY_COMPARE(e.text(), "Alt+" + kEllipsis);
    QVERIFY(xdotool({"keyup", "alt"}));
    QTRY_COMPARE(e.text(), QKeySequence(Qt::META | Qt::Key_B).toString(QKeySequence::NativeText));
    // Ctrl+Shift+A and Meta+B make two. Alt pressed and released alone adds none.
    QCOMPARE(spy.count(), 2);
}

QTEST_MAIN(HotkeyEditTest)
#include "test_hotkey_edit.moc"
