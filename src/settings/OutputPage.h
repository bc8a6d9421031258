#pragma once

#include "settings/SettingsPage.h"

#include <QDateTime>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace kv {

// "Output": where and how images are saved to files: the folder, the
// file-name template with a live preview, the format and JPEG quality, and
// copying the saved path.
class OutputPage : public EditingPage {
    Q_OBJECT
public:
    explicit OutputPage(QWidget* parent = nullptr);

    QString id() const override { return QStringLiteral("output"); }
    QString title() const override { return tr("Output"); }
    void load(Config* config) override;
    void save(Config* config) override;
    void retranslate() override;

    void restoreDefaults();
    void browseSaveDir();

    static QString expandFileNameTemplate(const QString& pattern, const QDateTime& time);

protected:
    // The folder dialog; empty when cancelled. Tests replace it.
    virtual QString askForFolder(const QString& start);

private:
    void buildUi();
    void updatePreview();
    void applyFormat();
    // Says at once when the typed folder cannot be made or written.
    void checkSaveDir();
    // Fills the controls from read(key) with signals blocked.
    template <typename Read>
    void fillFrom(Read read);

    QLineEdit* saveDir_ = nullptr;
    QLabel* saveDirProblem_ = nullptr;
    QLineEdit* fileNameTemplate_ = nullptr;
    QLabel* preview_ = nullptr;
    QComboBox* format_ = nullptr;
    QSpinBox* jpegQuality_ = nullptr;
    QCheckBox* copyPathAfterSave_ = nullptr;
};

} // namespace kv
