/*
 * Shows recognised text in an editable box, with optional rows for picking the language and for
 * translating. The dialog neither recognises nor translates: it emits languageChanged and
 * translateRequested, and its owner reports back through setBusy, showProgress, setResult,
 * setTranslating and showTranslation. The optional parts start hidden and appear as these calls
 * supply their content. The last result, the busy flag, the hint setting and the language row
 * together decide whether the hint about language packages shows, so the setters that change them
 * end in updateHint.
 */
#include "ocr/OcrResultDialog.h"

#include "core/Cjk.h"
#include "core/LanguageNames.h"
#include "ocr/TessOcrEngine.h"
#include "ui/DialogStacking.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int kIconSize = 16;
// Least window height once a translation is shown; the dialog opens at 400, which has to hold only
// one text box.
constexpr int kTranslationHeight = 520;

// Fills a combo with display names and tags, selecting current; a current
// tag missing from the list is appended so the user's choice stays visible.
void fillLanguages(QComboBox* combo, const QStringList& tags, const QString& current)
{
    // The first item added to an empty combo becomes current and would signal a change, though the
    // user has picked nothing.
    const QSignalBlocker block(combo);
    for (const QString& tag : tags)
        combo->addItem(languageDisplayName(tag), tag);
    // The match is exact, case included. With deu and eng in the list and fra as current, the
    // search gives -1, fra is appended as third item and index 2 is selected. An empty current
    // that matches nothing falls back to the first item.
    int index = combo->findData(current, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 && !current.isEmpty()) {
        combo->addItem(languageDisplayName(current), current);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

void openLink(const QString& link)
{
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

QHBoxLayout* rowLayout(QWidget* row)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

} // namespace

// Joins the non-blank lines into one paragraph, each trimmed first, so "ab \n\n cd" becomes "ab
// cd". Every space added stands for at least one line break dropped, so the result never outgrows
// the size reserved for it.
QString mergeLines(const QString& text)
{
    QString merged;
    merged.reserve(text.size());
    for (const QStringView part : QStringView(text).split(u'\n')) {
        const QStringView line = part.trimmed();
        if (line.isEmpty())
            continue;
        // Chinese and Japanese text has no spaces between words, so a break with such a character
        // on both sides closes up; with one on a single side it still becomes a space. Blank lines
        // were skipped above, so front() has a character to read.
        if (!merged.isEmpty() && !(isCjk(merged.back()) && isCjk(line.front())))
            merged += u' ';
        merged += line;
    }
    return merged;
}

OcrResultDialog::OcrResultDialog(const OcrResult& result, QWidget* parent)
    : QDialog(parent), result_(result), mergeSnapshot_(result.text)
{
    setWindowTitle(tr("Recognized text"));
    resize(520, 400);

    textEdit_ = new QPlainTextEdit(this);
    textEdit_->setObjectName(QStringLiteral("ocrText"));
    textEdit_->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    textEdit_->setPlainText(result.text);
    textEdit_->installEventFilter(this);

    copyAllButton_ = new QPushButton(tr("Copy all"), this);
    copyAllButton_->setObjectName(QStringLiteral("ocrCopyAll"));
    copyAllButton_->setDefault(true);
    mergeButton_ = new QPushButton(tr("Merge into paragraph"), this);
    mergeButton_->setObjectName(QStringLiteral("ocrMerge"));
    mergeButton_->setCheckable(true);

    languageRow_ = new QWidget(this);
    languageIcon_ = new QLabel(languageRow_);
    languageIcon_->setObjectName(QStringLiteral("ocrLanguageIcon"));
    languageIcon_->setFixedSize(kIconSize, kIconSize);
    languageLabel_ = new QLabel(tr("Language:"), languageRow_);
    languageCombo_ = new QComboBox(languageRow_);
    languageCombo_->setObjectName(QStringLiteral("ocrLanguage"));
    languageRow_->hide();

    hintLabel_ = new QLabel(this);
    hintLabel_->setObjectName(QStringLiteral("ocrHint"));
    hintLabel_->setWordWrap(true);
    // Rich text makes links work but also reads angle brackets as markup, which is why updateHint
    // escapes its text: the placeholder in the package name would otherwise be taken for a tag and
    // disappear.
    hintLabel_->setTextFormat(Qt::RichText);
    hintLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                        Qt::LinksAccessibleByKeyboard);
    hintLabel_->hide();
    progressLabel_ = new QLabel(this);
    progressLabel_->setObjectName(QStringLiteral("ocrProgress"));
    progressLabel_->hide();

    translateRow_ = new QWidget(this);
    translateButton_ = new QPushButton(tr("Translate"), translateRow_);
    translateButton_->setObjectName(QStringLiteral("ocrTranslate"));
    targetCombo_ = new QComboBox(translateRow_);
    targetCombo_->setObjectName(QStringLiteral("ocrTranslateTarget"));
    translateRow_->hide();

    translationStatus_ = new QLabel(this);
    translationStatus_->setObjectName(QStringLiteral("ocrTranslationStatus"));
    translationStatus_->setWordWrap(true);
    // Errors come from the translation service: its text is shown, never
    // rendered (no markup, no links).
    translationStatus_->setTextFormat(Qt::PlainText);
    translationStatus_->hide();
    translationEdit_ = new QPlainTextEdit(this);
    translationEdit_->setObjectName(QStringLiteral("ocrTranslation"));
    translationEdit_->setFont(textEdit_->font());
    translationEdit_->setReadOnly(true);
    translationEdit_->hide();
    copyTranslationButton_ = new QPushButton(tr("Copy translation"), this);
    copyTranslationButton_->setObjectName(QStringLiteral("ocrCopyTranslation"));
    copyTranslationButton_->hide();

    buildLayout();

    // Copies what the box holds at that moment, with the user's edits and in merged or split form,
    // not the text of the stored result.
    connect(copyAllButton_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(textEdit_->toPlainText()); });
    connect(copyTranslationButton_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(translationEdit_->toPlainText()); });
    connect(mergeButton_, &QPushButton::toggled, this, &OcrResultDialog::onMergeToggled);
    // activated comes only from a choice by the user, so filling the combo in setLanguages cannot
    // start another recognition. The "Automatic" entry is sent as an empty tag.
    connect(languageCombo_, &QComboBox::activated, this,
            [this](int index) { emit languageChanged(languageCombo_->itemData(index).toString()); });
    connect(translateButton_, &QPushButton::clicked, this,
            [this] { emit translateRequested(targetCombo_->currentData().toString()); });
    connect(hintLabel_, &QLabel::linkActivated, this, &openLink);

    refreshIcons();
}

// Needs every widget it places to exist already, so the constructor calls it after creating them.
// Hidden rows take up no room; both text boxes have stretch 1 and share the spare height once the
// translation is visible.
void OcrResultDialog::buildLayout()
{
    auto* language = rowLayout(languageRow_);
    language->addWidget(languageIcon_);
    language->addWidget(languageLabel_);
    language->addWidget(languageCombo_, 1);

    auto* translate = rowLayout(translateRow_);
    translate->addWidget(translateButton_);
    translate->addWidget(new QLabel(tr("to"), translateRow_));
    translate->addWidget(targetCombo_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addWidget(mergeButton_);
    bottom->addStretch();
    bottom->addWidget(copyTranslationButton_);
    bottom->addWidget(copyAllButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(languageRow_);
    layout->addWidget(progressLabel_);
    layout->addWidget(hintLabel_);
    layout->addWidget(textEdit_, 1);
    layout->addWidget(translateRow_);
    layout->addWidget(translationStatus_);
    layout->addWidget(translationEdit_, 1);
    layout->addLayout(bottom);
}

QString OcrResultDialog::text() const
{
    return textEdit_->toPlainText();
}

void OcrResultDialog::setBusy(bool busy)
{
    // Set first, because showProgress and updateHint below both read it. The call with 0, 0 shows
    // the bare text until the first line count arrives.
    busy_ = busy;
    languageRow_->setEnabled(!busy);
    if (busy)
        showProgress(0, 0);
    else
        progressLabel_->hide();
    updateHint();
}

void OcrResultDialog::showProgress(int done, int total)
{
    // A total of 0 means the number of lines is not known yet; 3 of 12 reads "Recognizing... 3 /
    // 12 lines". A report that arrives after setBusy(false) changes the text but leaves the label
    // hidden.
    progressLabel_->setText(total > 0 ? tr("Recognizing... %1 / %2 lines").arg(done).arg(total)
                                      : tr("Recognizing..."));
    progressLabel_->setVisible(busy_);
}

void OcrResultDialog::setResult(const OcrResult& result)
{
    result_ = result;
    if (mergeButton_->isChecked()) {
        // A new result always starts split into lines. With the signal blocked, onMergeToggled
        // does not write the old snapshot into the box, so the button's label and icon are reset
        // here by hand. The stale snapshot does no harm, as the next merge takes a new one.
        const QSignalBlocker block(mergeButton_);
        mergeButton_->setChecked(false);
        mergeButton_->setText(tr("Merge into paragraph"));
        refreshIcons();
    }
    textEdit_->setPlainText(result_.text);
    updateHint();
}

void OcrResultDialog::setLanguages(const QStringList& tags, const QString& current)
{
    {
        const QSignalBlocker block(languageCombo_);
        languageCombo_->clear();
        // Added ahead of the tags with an empty tag as its data, so an empty current selects it.
        // With deu and eng as tags and eng as current, index 2 is selected.
        languageCombo_->addItem(tr("Automatic"), QString());
    }
    fillLanguages(languageCombo_, tags, current);
    languageRow_->setVisible(!tags.isEmpty());
    updateHint();
}

void OcrResultDialog::setLanguagePackHintEnabled(bool enabled)
{
    hintEnabled_ = enabled;
    updateHint();
}

void OcrResultDialog::setTranslateTargets(const QStringList& tags, const QString& current)
{
    {
        const QSignalBlocker block(targetCombo_);
        targetCombo_->clear();
    }
    fillLanguages(targetCombo_, tags, current);
    // Goes by the combo's count, not by the tags: a current target alone, which fillLanguages
    // appends, is enough to show the row. The language row, by contrast, needs a non-empty list.
    translateRow_->setVisible(targetCombo_->count() > 0);
}

void OcrResultDialog::setTranslating(bool busy)
{
    translating_ = busy;
    translateRow_->setEnabled(!busy);
    // Also serves as a marker: the status line is hidden at the end only if it still reads this,
    // so the owner may end the busy state before or after delivering the outcome.
    const QString busyText = tr("Translating...");
    if (busy) {
        translationStatus_->setText(busyText);
        translationStatus_->show();
    } else if (translationStatus_->text() == busyText) {
        // A source-language line or an error set meanwhile stays.
        translationStatus_->hide();
    }
}

void OcrResultDialog::showTranslation(const QString& text, const QString& detectedSource)
{
    translationEdit_->setPlainText(text);
    translationEdit_->show();
    copyTranslationButton_->show();
    // With no detected language there is nothing to say, and hiding the line also clears away an
    // earlier error.
    if (detectedSource.isEmpty()) {
        translationStatus_->hide();
    } else {
        translationStatus_->setText(tr("Translated from %1").arg(languageDisplayName(detectedSource)));
        translationStatus_->show();
    }
    // Only ever grows the window, to make room for the second text box; a height the user has
    // already made larger is kept.
    if (height() < kTranslationHeight)
        resize(width(), kTranslationHeight);
}

void OcrResultDialog::showTranslationError(const QString& message)
{
    translationStatus_->setText(message);
    translationStatus_->show();
}

void OcrResultDialog::onMergeToggled(bool on)
{
    if (on) {
        // The line breaks cannot be recovered from a merged paragraph, so splitting puts this
        // snapshot back. It is taken from the box rather than from result_, which keeps edits made
        // before merging; edits made while merged are not part of it.
        mergeSnapshot_ = textEdit_->toPlainText();
        textEdit_->setPlainText(mergeLines(mergeSnapshot_));
        mergeButton_->setText(tr("Split into lines"));
    } else {
        textEdit_->setPlainText(mergeSnapshot_);
        mergeButton_->setText(tr("Merge into paragraph"));
    }
    refreshIcons();
}

void OcrResultDialog::updateHint()
{
    // isHidden tells whether the row itself was hidden, even before the dialog is on screen, when
    // isVisible would be false for every child. The test reads the stored result, so typing in the
    // box does not affect the hint, and a result of blanks alone counts as empty.
    const bool show = !busy_ && hintEnabled_ && !languageRow_->isHidden() && result_.text.trimmed().isEmpty();
    if (show) {
        // Tesseract's languages come as system packages; there is no settings
        // page to link to, so the hint names the package instead.
        hintLabel_->setText(tr("Nothing was recognized. If the text is in a language that is not listed above, "
                               "install its Tesseract language package (tesseract-ocr-<code>, for example "
                               "tesseract-ocr-deu for German) and open this dialog again.")
                                .toHtmlEscaped());
    }
    hintLabel_->setVisible(show);
}

// The tint is drawn into the icons, so they have to be made anew when the theme changes. The merge
// icon follows the button's checked state, so call this after that state has changed.
void OcrResultDialog::refreshIcons()
{
    const QColor tint = theme::current() == theme::Mode::Light ? QColor(32, 32, 32) : QColor(238, 238, 238);
    const QSize size(kIconSize, kIconSize);
    languageIcon_->setPixmap(icons::svg(QStringLiteral("language"), tint).pixmap(size));
    translateButton_->setIcon(icons::svg(QStringLiteral("translate"), tint));
    mergeButton_->setIcon(
        icons::svg(mergeButton_->isChecked() ? QStringLiteral("split") : QStringLiteral("merge"), tint));
    copyAllButton_->setIcon(icons::svg(QStringLiteral("copy"), tint));
    copyTranslationButton_->setIcon(icons::svg(QStringLiteral("copy"), tint));
    for (QPushButton* button : {translateButton_, mergeButton_, copyAllButton_, copyTranslationButton_})
        button->setIconSize(size);
}

void OcrResultDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        refreshIcons();
    QDialog::changeEvent(event);
}

// The text box has the focus, so it would take Return as a line break and
// the default button would never fire: Return copies all and closes,
// Shift+Return breaks the line.
bool OcrResultDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != textEdit_ || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // False hands the key on to the text box, which handles it as usual.
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter on the number pad carries the keypad modifier; without masking it out, that key would
    // fail the test for no modifiers below and break the line instead of copying.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ShiftModifier) {
        // Left to itself, the box would insert a line separator inside the same paragraph; a
        // newline starts a real new one.
        textEdit_->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    if (mods != Qt::NoModifier)
        return false;
    // Clicking the button keeps a single copying path for mouse and keyboard. The true returned
    // after it stops the key from also adding a line break to the box.
    copyAllButton_->click();
    close();
    return true;
}

void OcrResultDialog::showRecognitionError(const QString& message, QWidget* parent)
{
    QDialog dialog(parent);
    ui::keepAbovePins(&dialog);
    dialog.setWindowTitle(tr("Text recognition failed"));
    dialog.setObjectName(QStringLiteral("ocrErrorDialog"));
    // The label renders rich text, so the message is escaped and only the line breaks added below
    // act as markup. The check for a missing language gets the message unescaped, as it was
    // reported.
    QString text = message.toHtmlEscaped();
    if (TessOcrEngine::isMissingLanguagePackError(message))
        text += QStringLiteral("<br><br>") +
                tr("Languages are installed as system packages named tesseract-ocr-<code>, for example: "
                   "sudo apt install tesseract-ocr-deu")
                    .toHtmlEscaped();
    auto* label = new QLabel(text, &dialog);
    label->setObjectName(QStringLiteral("ocrErrorText"));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    label->setWordWrap(true);
    label->setMinimumWidth(360);
    connect(label, &QLabel::linkActivated, &dialog, &openLink);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(buttons);
    // Blocks until the user closes the dialog. It lives on the stack and owns the label, buttons
    // and layout, which go with it on return.
    dialog.exec();
}

} // namespace kv

#include "moc_OcrResultDialog.cpp"
