#pragma once

#include <QKeySequence>
#include <QLineEdit>

class QAction;

namespace kv::ui {

// A one-line field that records one key chord: while it has the focus the
// next key pressed, with the modifiers held, becomes the shortcut. Held
// modifiers alone preview as "Ctrl+Shift+…"; Escape cancels, Backspace and
// Delete clear, and a trailing button clears with the mouse. While it has
// the focus it holds the keyboard, so keys that other programs (or our own
// hotkeys) would take reach it too.
class HotkeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit HotkeyEdit(QWidget* parent = nullptr);
    ~HotkeyEdit() override;

    // Emits sequenceChanged only when the sequence differs from the stored one.
    void setSequence(const QKeySequence& sequence);
    QKeySequence sequence() const;

signals:
    void sequenceChanged(QKeySequence seq);
    // The field took the keyboard for recording, or gave it back.
    void keyboardTaken(bool taken);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void refresh();
    void showPreview(Qt::KeyboardModifiers modifiers);
    void takeKeyboard(bool take);

    QKeySequence sequence_;
    QAction* clearAction_ = nullptr;
    bool recording_ = false;
    bool keyboardTaken_ = false;
};

} // namespace kv::ui
