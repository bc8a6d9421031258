#pragma once

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QStringList>

class QTabWidget;

namespace kv {

class Config;
class HotkeyManager;
class IAutoStart;
class SettingsPage;
class SnipPage;

// The "Preferences" dialog: seven pages on tabs, each writing the store as
// soon as a control changes. It remembers the last tab, hands the OCR lists
// to the Snip page, and rebuilds every page when the language changes.
// It owns none of the three services.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(Config* config, HotkeyManager* hotkeys, IAutoStart* autoStart, QWidget* parent = nullptr);

    void setOcrEngines(const QStringList& engineIds);
    void setOcrLanguages(const QStringList& tags);

    // Selects the page and remembers it (an unknown id selects nothing),
    // then shows, raises and activates the dialog.
    void showPage(const QString& pageId);

    // Reads on a pool thread what the first dialog of a run would otherwise
    // read on the GUI thread: the font database (the system's font list and
    // the interface font's fallbacks). For the program's idle turn after
    // start-up; harmless when the dialog opens meanwhile.
    static QFuture<void> readAhead();

    QTabWidget* tabs() const { return tabs_; }
    const QList<SettingsPage*>& pages() const { return pages_; }
    SettingsPage* page(const QString& id) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    int indexOfPage(const QString& id) const;
    void onCurrentChanged(int index);
    void applyMinimumSize();
    SnipPage* snipPage() const;

    Config* config_;
    QTabWidget* tabs_;
    QList<SettingsPage*> pages_;
    QStringList ocrLanguages_;
    QStringList ocrEngineIds_;
    bool sized_ = false; // the first size was given
};

} // namespace kv
