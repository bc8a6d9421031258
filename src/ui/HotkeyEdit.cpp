#include "ui/HotkeyEdit.h"

#include "core/ModifierKeys.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QAction>
#include <QKeyEvent>

namespace kv::ui {

namespace {

// Shift, Control, Alt and Meta; the keypad and group-switch bits are not
// part of a shortcut.
constexpr Qt::KeyboardModifiers kModifierMask = Qt::KeyboardModifiers(0x1E000000);

// A key that cannot end a shortcut: a modifier, or one Qt cannot name.
bool isHeldKey(int key)
{
    return key == Qt::Key_unknown || isModifierKey(key);
}

// The modifier bit a released modifier key stops holding.
Qt::KeyboardModifiers modifierOf(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Qt::MetaModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return Qt::AltModifier;
    default:
        return Qt::NoModifier;
    }
}

// "Ctrl+Shift+" for those modifier bits; empty for none.
QString modifierPreview(Qt::KeyboardModifiers modifiers)
{
    if (modifiers == Qt::NoModifier)
        return {};
    // Let Qt spell the modifiers the way it spells shortcuts, then drop the
    // stand-in key: "Ctrl+Shift+Space" -> "Ctrl+Shift+".
    QString text = QKeySequence(QKeyCombination(modifiers, Qt::Key_Space)).toString(QKeySequence::NativeText);
    const QString space = QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText);
    if (text.endsWith(space))
        text.chop(space.size());
    return text;
}

} // namespace

HotkeyEdit::HotkeyEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    setPlaceholderText(tr("Press shortcut"));
    setFocusPolicy(Qt::StrongFocus);
    clearAction_ = addAction(icons::svg(QStringLiteral("cancel"), theme::iconColor()), QLineEdit::TrailingPosition);
    clearAction_->setToolTip(tr("Clear shortcut"));
    clearAction_->setText(tr("Clear shortcut"));
    connect(clearAction_, &QAction::triggered, this, [this] { setSequence(QKeySequence()); });
    clearAction_->setVisible(false);
}

HotkeyEdit::~HotkeyEdit()
{
    takeKeyboard(false);
}

QKeySequence HotkeyEdit::sequence() const { return sequence_; }

void HotkeyEdit::setSequence(const QKeySequence& sequence)
{
    if (sequence == sequence_) {
        refresh();
        return;
    }
    sequence_ = sequence;
    refresh();
    emit sequenceChanged(sequence_);
}

void HotkeyEdit::refresh()
{
    setText(sequence_.isEmpty() ? QString() : sequence_.toString(QKeySequence::NativeText));
    clearAction_->setVisible(!sequence_.isEmpty());
}

void HotkeyEdit::showPreview(Qt::KeyboardModifiers modifiers)
{
    setText(modifierPreview(modifiers) + QChar(0x2026));
}

bool HotkeyEdit::event(QEvent* e)
{
    // While the editor has the focus every chord is the user's answer: a
    // shortcut or a button mnemonic of the surrounding dialog (Alt+A for
    // "&Apply") must not take the key before keyPressEvent sees it.
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void HotkeyEdit::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers modifiers = e->modifiers() & kModifierMask;
    e->accept();
    if (key == Qt::Key_Escape) {
        recording_ = false;
        refresh();
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        recording_ = false;
        setSequence(QKeySequence());
    } else if (isHeldKey(key)) {
        recording_ = true;
        showPreview(modifiers);
    } else {
        recording_ = false;
        setSequence(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))));
    }
}

void HotkeyEdit::keyReleaseEvent(QKeyEvent* e)
{
    e->accept();
    if (!recording_)
        return;
    const Qt::KeyboardModifiers held = (e->modifiers() & kModifierMask) & ~modifierOf(e->key());
    if (held != Qt::NoModifier) {
        showPreview(held);
    } else {
        recording_ = false;
        refresh();
    }
}

// A key held by another program's grab, or one of our own hotkeys, would
// never reach the field: it takes the whole keyboard while it has the focus.
void HotkeyEdit::takeKeyboard(bool take)
{
    if (take == keyboardTaken_)
        return;
    keyboardTaken_ = take;
    if (take)
        grabKeyboard();
    else
        releaseKeyboard();
    emit keyboardTaken(take);
}

void HotkeyEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    takeKeyboard(true);
}

void HotkeyEdit::hideEvent(QHideEvent* e)
{
    takeKeyboard(false);
    QLineEdit::hideEvent(e);
}

void HotkeyEdit::focusOutEvent(QFocusEvent* e)
{
    takeKeyboard(false);
    if (recording_) {
        recording_ = false;
        refresh();
    }
    QLineEdit::focusOutEvent(e);
}

void HotkeyEdit::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::StyleChange)
        clearAction_->setIcon(icons::svg(QStringLiteral("cancel"), theme::iconColor()));
    QLineEdit::changeEvent(e);
}

} // namespace kv::ui

#include "moc_HotkeyEdit.cpp"
