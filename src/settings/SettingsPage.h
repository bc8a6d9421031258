#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kv {

class Config;

// One tab of the preferences dialog. Pages have no OK or Apply: every
// control writes its key as soon as it changes, and the rest of the program
// follows the store's `changed` signal.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // The fixed key of the page ("general", ...); never translated.
    virtual QString id() const = 0;
    virtual QString title() const = 0;
    // Fills the controls from the store without writing anything.
    virtual void load(Config* config) = 0;
    // Writes every key the page owns (unchanged values are no-ops).
    virtual void save(Config* config) = 0;
    // Builds the page again in the current language; the dialog reloads it.
    virtual void retranslate();
};

// The rules shared by the pages that edit settings: controls changed while
// loading (or before the first load) never reach the store.
class EditingPage : public SettingsPage {
    Q_OBJECT
public:
    using SettingsPage::SettingsPage;

    Config* config() const { return config_; }

protected:
    // Saves the page unless it is loading or has no store yet.
    void commit();

    // Sets `loading` for its lifetime.
    class LoadingScope {
    public:
        explicit LoadingScope(EditingPage* page)
            : page_(page)
        {
            page_->loading_ = true;
        }
        ~LoadingScope() { page_->loading_ = false; }
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;

    private:
        EditingPage* page_;
    };

    Config* config_ = nullptr;
    bool loading_ = false;
};

// Writes the key unless the store already reads as that value: the file
// then keeps only what the user changed, and the rest of the program hears
// of real changes only ("true" read back from the file equals true).
void writeSetting(Config* config, const char* key, const QVariant& value);

// Deletes at once every direct child widget of the page and its layout;
// other children (timers) stay.
void clearPage(QWidget* page);

// A row of a stretch and the "Restore defaults" button, appended to layout.
QPushButton* addRestoreDefaultsRow(QBoxLayout* layout, QWidget* parent);

// A hidden red word-wrapped label ("errorLabel").
QLabel* makeErrorLabel(QWidget* parent);
// A hidden word-wrapped label ("hintLabel").
QLabel* makeHintLabel(QWidget* parent);

// Selects the item whose data equals data exactly (text compared
// case-sensitively); the first item when none does. Signals are blocked.
void selectByData(QComboBox* combo, const QVariant& data);
// The index of that item, or -1.
int indexOfData(const QComboBox* combo, const QVariant& data);

// Sets a widget's state with its signals blocked.
template <typename W, typename F>
void quietly(W* widget, F&& set)
{
    const bool was = widget->blockSignals(true);
    set(widget);
    widget->blockSignals(was);
}

// A combo box of many language names: sized by a fixed number of
// characters, so the dialog never lays out every name (in every script)
// just to find the widest.
QComboBox* makeLanguageCombo(const char* objectName, QWidget* parent);

// The built-in default of a key as a bool.
bool defaultBool(const char* key);
// Checks or clears a box with its signals blocked.
void setCheckedQuietly(QCheckBox* box, bool on);

// Opens a link of a page's label (xdg-open for files and web pages).
void openLink(const QString& link);

} // namespace kv
