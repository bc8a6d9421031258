#pragma once

#include "input/Hotkeys.h"
#include "settings/SettingsPage.h"

#include <QKeySequence>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace kv {

class HotkeyManager;
namespace ui {
class HotkeyEdit;
}

// "Control": four global hotkeys, the Super + left drag gesture and the
// mouse wheel over a pinned image. Hotkeys go to the hotkey manager, which
// stores them only when the grab succeeds; a refusal is shown for five
// seconds and the editor shows the hotkey really in effect again.
class ControlPage : public EditingPage {
    Q_OBJECT
public:
    explicit ControlPage(HotkeyManager* hotkeys, QWidget* parent = nullptr);

    QString id() const override { return QStringLiteral("control"); }
    QString title() const override { return tr("Control"); }
    void load(Config* config) override;
    void save(Config* config) override;
    void retranslate() override;

    void restoreDefaults();

    static constexpr int kErrorShowMs = 5000;

private:
    struct WheelRow {
        QComboBox* combo;
        const char* key;
    };

    void buildUi();
    void buildWheelGroup(QVBoxLayout* layout);
    void onSequenceChanged(HotkeyAction action, const QKeySequence& sequence);
    void onRegistrationFailed(HotkeyAction action, const QKeySequence& sequence, const QString& reason);
    void onWinDragToggled(bool on);
    void revertEditor(HotkeyAction action);
    void showError(const QString& text);
    static void selectWheelAction(QComboBox* combo, const QString& text, const char* key);
    QList<WheelRow> wheelCombos() const;

    HotkeyManager* hotkeys_;
    QList<ui::HotkeyEdit*> editors_;
    QLabel* errorLabel_ = nullptr;
    QTimer* errorTimer_ = nullptr;
    QComboBox* wheelPlain_ = nullptr;
    QComboBox* wheelCtrl_ = nullptr;
    QComboBox* wheelShift_ = nullptr;
    QCheckBox* winDrag_ = nullptr;
};

} // namespace kv
