#pragma once

#include "ocr/OcrTypes.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kv {

// The lines of text joined into one paragraph: blank lines dropped, each line
// trimmed, one space between lines except where a CJK character meets another.
QString mergeLines(const QString& text);

// The text of one recognition: edit, copy, merge and split, recognise again
// in another language, translate. It holds no engine and no translator: the
// shell feeds it through the setters and listens to its two signals.
class OcrResultDialog : public QDialog {
    Q_OBJECT
public:
    explicit OcrResultDialog(const OcrResult& result, QWidget* parent = nullptr);

    const OcrResult& result() const { return result_; }
    QString text() const;

    void setBusy(bool busy);
    void showProgress(int done, int total);
    // Partial and final results alike; always leaves the merged state.
    void setResult(const OcrResult& result);
    void setLanguages(const QStringList& tags, const QString& current);
    void setLanguagePackHintEnabled(bool enabled);
    void setTranslateTargets(const QStringList& tags, const QString& current);
    void setTranslating(bool busy);
    void showTranslation(const QString& text, const QString& detectedSource);
    void showTranslationError(const QString& message);

    // Modal; returns when the user closes it.
    static void showRecognitionError(const QString& message, QWidget* parent);

signals:
    void languageChanged(const QString& tag);
    void translateRequested(const QString& to);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void onMergeToggled(bool on);
    void updateHint();
    void refreshIcons();

    OcrResult result_;
    QPlainTextEdit* textEdit_ = nullptr;
    QComboBox* languageCombo_ = nullptr;
    QLabel* languageLabel_ = nullptr;
    QWidget* languageRow_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    bool busy_ = false;
    bool hintEnabled_ = true;
    QPushButton* mergeButton_ = nullptr;
    QPushButton* copyAllButton_ = nullptr;
    QLabel* languageIcon_ = nullptr;
    QWidget* translateRow_ = nullptr;
    QPushButton* translateButton_ = nullptr;
    QComboBox* targetCombo_ = nullptr;
    QLabel* translationStatus_ = nullptr;
    QPlainTextEdit* translationEdit_ = nullptr;
    QPushButton* copyTranslationButton_ = nullptr;
    bool translating_ = false;
    QString mergeSnapshot_; // what splitting restores
};

} // namespace kv
