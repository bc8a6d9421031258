#pragma once

#include "settings/SettingsPage.h"

#include <QStringList>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;

namespace kv {

namespace ui {
class ColorPicker;
class WidthPicker;
} // namespace ui

// "Snip": the overlay's options, the default annotation colour, width and
// tool, and the text recognition engine and language. The dialog hands the
// page the engine ids and the installed languages; the page never asks an
// engine itself.
class SnipPage : public EditingPage {
    Q_OBJECT
public:
    explicit SnipPage(QWidget* parent = nullptr);

    QString id() const override { return QStringLiteral("snip"); }
    QString title() const override { return tr("Snip"); }
    void load(Config* config) override;
    void save(Config* config) override;
    void retranslate() override;

    void setOcrEngines(const QStringList& engineIds);
    void setOcrLanguages(const QStringList& tags);
    void restoreDefaults();

    static QString engineDisplayName(const QString& id);
    // "#RRGGBB" in upper case.
    static QString colorToText(const QColor& color);

private:
    void buildUi();
    void populateEngines();
    void populateLanguages();
    void selectLanguage(const QString& tag);
    void selectEngine(const QString& id);
    void updateDetectControls();
    // Rows 1 to 6, in the order of their keys.
    std::array<QCheckBox*, 6> checkBoxes() const;
    QString hintText() const;

    QCheckBox* autoDetectWindow_ = nullptr;
    QCheckBox* detectControls_ = nullptr;
    QCheckBox* showMagnifier_ = nullptr;
    QCheckBox* showHints_ = nullptr;
    QCheckBox* askConfirmOnEsc_ = nullptr;
    QCheckBox* copyThenPin_ = nullptr;
    ui::ColorPicker* borderColor_ = nullptr;
    ui::ColorPicker* annotationColor_ = nullptr;
    ui::WidthPicker* annotationWidth_ = nullptr;
    QComboBox* defaultTool_ = nullptr;
    QComboBox* ocrEngine_ = nullptr;
    QStringList engineIds_;
    QComboBox* ocrLanguage_ = nullptr;
    QLabel* ocrHint_ = nullptr;
    QStringList languageTags_;
    // "Ocr/engine" is written only once the user picked an engine here: a
    // page that merely offers the one engine that can run must not replace
    // the user's choice (say, while the models folder is briefly missing).
    bool enginePicked_ = false;
};

} // namespace kv
