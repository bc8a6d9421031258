/*
 * Edits the global hotkeys, the Super-drag switch and the wheel actions for pasted images. Hotkeys
 * go straight to the HotkeyManager, which accepts or refuses them, and the editors then show the
 * sequence it reports; save() does not touch them. The other settings are written to the Config
 * that load() remembers in config_. Filling the widgets from code is kept quiet, so that it does
 * not come back as a user's edit. Without a manager the page still builds, but its hotkey fields
 * change nothing.
 */
#include "settings/ControlPage.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "input/HotkeyManager.h"
#include "input/Hotkeys.h"
#include "ui/HotkeyEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {
namespace {

// The rows of the page, top to bottom.
constexpr HotkeyAction kRows[] = {HotkeyAction::Snip, HotkeyAction::Paste, HotkeyAction::SnipAndCopy,
                                  HotkeyAction::TogglePasters};

} // namespace

ControlPage::ControlPage(HotkeyManager* hotkeys, QWidget* parent)
    : EditingPage(parent)
    , hotkeys_(hotkeys)
{
    buildUi();
    // Connected here and not in buildUi(), which retranslate() runs again: a second connection
    // would handle each refusal twice.
    if (hotkeys_)
        connect(hotkeys_, &HotkeyManager::registrationFailed, this, &ControlPage::onRegistrationFailed);
}

void ControlPage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);

    // Indexed by action, not by row. An action without a row keeps a null entry, so code that goes
    // through all actions must test for it.
    editors_ = QList<ui::HotkeyEdit*>(kHotkeyActionCount, nullptr);
    int row = 0;
    for (HotkeyAction action : kRows) {
        grid->addWidget(new QLabel(hotkeyDisplayName(action), this), row, 0);
        auto* editor = new ui::HotkeyEdit(this);
        editor->setObjectName(QStringLiteral("hotkey_%1").arg(int(action)));
        grid->addWidget(editor, row, 1);
        editors_[int(action)] = editor;
        connect(editor, &ui::HotkeyEdit::sequenceChanged, this,
                [this, action](const QKeySequence& seq) { onSequenceChanged(action, seq); });
        if (hotkeys_)
            connect(editor, &ui::HotkeyEdit::keyboardTaken, hotkeys_, &HotkeyManager::setPaused);
        ++row;
    }
    layout->addLayout(grid);
    // Refusals show right under the fields they concern.
    errorLabel_ = makeErrorLabel(this);
    layout->addWidget(errorLabel_);
    auto* note = new QLabel(tr("Press the key combination while the field has focus. Esc cancels the recording, "
                               "Backspace clears the shortcut."),
                            this);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    layout->addWidget(note);

    winDrag_ = new QCheckBox(tr("Super + left drag: pin the dragged area (release the mouse or Super)"), this);
    winDrag_->setObjectName(QStringLiteral("winDrag"));
    winDrag_->setToolTip(tr("Hold Super and drag with the left mouse button anywhere on the screen."));
    connect(winDrag_, &QCheckBox::toggled, this, &ControlPage::onWinDragToggled);
    layout->addWidget(winDrag_);

    buildWheelGroup(layout);

    errorTimer_ = new QTimer(this);
    errorTimer_->setSingleShot(true);
    errorTimer_->setInterval(kErrorShowMs);
    connect(errorTimer_, &QTimer::timeout, errorLabel_, &QLabel::hide);

    layout->addStretch();
    QPushButton* restore = addRestoreDefaultsRow(layout, this);
    connect(restore, &QPushButton::clicked, this, &ControlPage::restoreDefaults);
}

void ControlPage::buildWheelGroup(QVBoxLayout* layout)
{
    auto* group = new QGroupBox(tr("Mouse wheel on a pasted image"), this);
    group->setObjectName(QStringLiteral("wheelGroup"));
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto makeCombo = [&](const char* name, const QString& label) {
        auto* combo = new QComboBox(group);
        combo->setObjectName(QLatin1String(name));
        // The data strings are the values stored in the configuration and must not be translated;
        // only the labels are.
        combo->addItem(tr("Zoom"), QStringLiteral("zoom"));
        combo->addItem(tr("Opacity"), QStringLiteral("opacity"));
        combo->addItem(tr("Rotate"), QStringLiteral("rotate"));
        combo->addItem(tr("Nothing"), QStringLiteral("none"));
        form->addRow(label, combo);
        // Connected after the items are added, because the first item moves the index from -1 to 0
        // and would otherwise trigger commit().
        connect(combo, &QComboBox::currentIndexChanged, this, &ControlPage::commit);
        return combo;
    };
    wheelPlain_ = makeCombo("wheelPlain", tr("Wheel:"));
    wheelCtrl_ = makeCombo("wheelCtrl", tr("Ctrl + wheel:"));
    wheelShift_ = makeCombo("wheelShift", tr("Shift + wheel:"));
    layout->addWidget(group);
}

QList<ControlPage::WheelRow> ControlPage::wheelCombos() const
{
    // The one pairing of combo and key; load(), save() and restoreDefaults() all go through it, so
    // a combo added here is covered by all three.
    return {{wheelPlain_, keys::pasteWheelPlain}, {wheelCtrl_, keys::pasteWheelCtrl}, {wheelShift_, keys::pasteWheelShift}};
}

void ControlPage::onSequenceChanged(HotkeyAction action, const QKeySequence& sequence)
{
    if (loading_ || !hotkeys_)
        return;
    // The change is applied at once and does not wait for save().
    if (!hotkeys_->setHotkey(action, sequence)) {
        // The refusal's message is already shown (registrationFailed).
        revertEditor(action);
        return;
    }
    // An accepted hotkey makes an earlier refusal's message out of date.
    errorLabel_->hide();
    errorTimer_->stop();
}

void ControlPage::onRegistrationFailed(HotkeyAction action, const QKeySequence& sequence, const QString& reason)
{
    showError(tr("Cannot use %1 for \"%2\": %3")
                  .arg(sequence.toString(QKeySequence::NativeText), hotkeyDisplayName(action), reason));
    revertEditor(action);
}

void ControlPage::revertEditor(HotkeyAction action)
{
    const int index = int(action);
    // The failure signal can name an action that has no row on this page.
    if (!hotkeys_ || index < 0 || index >= editors_.size() || !editors_.at(index))
        return;
    // The manager keeps the previous hotkey registered after a refusal:
    // the editor shows what really works.
    const QKeySequence inEffect = hotkeys_->sequence(action);
    // Set quietly, or the field would report the restored sequence as an edit and send it to the
    // manager again.
    quietly(editors_.at(index), [&](ui::HotkeyEdit* e) { e->setSequence(inEffect); });
}

void ControlPage::showError(const QString& text)
{
    errorLabel_->setText(text);
    errorLabel_->show();
    // Starting a running timer begins its interval again, so a newer message gets its full time.
    errorTimer_->start();
}

void ControlPage::onWinDragToggled(bool on)
{
    if (loading_ || !config_)
        return;
    writeSetting(config_, keys::hotkeyWinClickSnip, on);
}

void ControlPage::selectWheelAction(QComboBox* combo, const QString& text, const char* key)
{
    int index = indexOfData(combo, text);
    // An unknown stored value falls back to the key's default. If that is not in the list either,
    // the index stays -1 and becomes 0 below, which selects Zoom.
    if (index < 0)
        index = indexOfData(combo, Config::defaultValue(key).toString());
    quietly(combo, [index](QComboBox* c) { c->setCurrentIndex(std::max(index, 0)); });
}

void ControlPage::load(Config* config)
{
    config_ = config;
    LoadingScope scope(this);
    for (HotkeyAction action : kHotkeyActions) {
        // Taken from the manager and not from config, so that load() and revertEditor() show the
        // same thing.
        const QKeySequence seq = hotkeys_ ? hotkeys_->sequence(action) : QKeySequence();
        if (ui::HotkeyEdit* editor = editors_.at(int(action)))
            quietly(editor, [&](ui::HotkeyEdit* e) { e->setSequence(seq); });
    }
    for (const WheelRow& row : wheelCombos())
        selectWheelAction(row.combo, config->get<QString>(row.key), row.key);
    setCheckedQuietly(winDrag_, config->get<bool>(keys::hotkeyWinClickSnip));
    // If the timer is still running, it later just hides a label that is already hidden.
    errorLabel_->hide();
}

void ControlPage::save(Config* config)
{
    // Stores the item's data, since the visible text changes with the language.
    for (const WheelRow& row : wheelCombos())
        writeSetting(config, row.key, row.combo->currentData().toString());
    writeSetting(config, keys::hotkeyWinClickSnip, winDrag_->isChecked());
}

void ControlPage::restoreDefaults()
{
    if (hotkeys_) {
        for (HotkeyAction action : kHotkeyActions) {
            if (!editors_.at(int(action)))
                continue;
            const QKeySequence def = parseHotkey(Config::defaultValue(hotkeyConfigKey(action)).toString());
            // A default already in effect is left alone (no new grab, no write).
            const bool inEffect = hotkeys_->sequence(action) == def && (def.isEmpty() || hotkeys_->isRegistered(action));
            // An empty default has nothing to register, so an equal sequence is enough. A default
            // that is set but not registered is tried again.
            if (!inEffect)
                hotkeys_->setHotkey(action, def);
            // Runs whether or not the default was accepted, so the field shows the outcome either
            // way.
            revertEditor(action);
        }
    }
    {
        // The block ends the loading state before save(), so the defaults are filled in silently
        // and then written in one pass.
        LoadingScope scope(this);
        for (const WheelRow& row : wheelCombos())
            selectWheelAction(row.combo, Config::defaultValue(row.key).toString(), row.key);
        setCheckedQuietly(winDrag_, defaultBool(keys::hotkeyWinClickSnip));
    }
    if (config_)
        save(config_);
}

void ControlPage::retranslate()
{
    clearPage(this);
    // buildUi() makes a new timer tied to the new label, so the old one is deleted here. The
    // rebuilt widgets hold no settings until load() fills them.
    delete errorTimer_;
    errorTimer_ = nullptr;
    buildUi();
}

} // namespace kv

#include "moc_ControlPage.cpp"
