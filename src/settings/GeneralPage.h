#pragma once

#include "settings/SettingsPage.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;

namespace kv {

class IAutoStart;

// "General": language, theme, starting at log-in, sounds, the log file and
// the data folder. Starting at log-in is switched at once through the
// switch and the box turns back when that fails.
class GeneralPage : public EditingPage {
    Q_OBJECT
public:
    explicit GeneralPage(IAutoStart* autoStart, QWidget* parent = nullptr);

    QString id() const override { return QStringLiteral("general"); }
    QString title() const override { return tr("General"); }
    void load(Config* config) override;
    void save(Config* config) override;
    void retranslate() override;

    void restoreDefaults();

    // The built-in codes, then the catalogues of the language folder
    // (names beginning with "qt" are Qt's own and are skipped).
    static QStringList availableLanguages();
    static QStringList availableLanguages(const QString& folder);

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void showDataFolder();
    void fillLanguages();
    void onStartOnBootToggled(bool on);

    IAutoStart* autoStart_;
    QComboBox* language_ = nullptr;
    QComboBox* theme_ = nullptr;
    QCheckBox* startOnBoot_ = nullptr;
    QCheckBox* asAdmin_ = nullptr;
    QCheckBox* soundEnabled_ = nullptr;
    QCheckBox* logEnabled_ = nullptr;
    QLabel* dataFolderLabel_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QLabel* errorLabel_ = nullptr;
};

} // namespace kv
