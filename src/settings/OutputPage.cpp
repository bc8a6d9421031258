/*
 * Edits how saved images are named, encoded and placed, and shows the effect at once through a
 * name preview and a folder check. load() and restoreDefaults() share fillFrom(), which differs
 * only in where it reads each key. It fills the controls with signals blocked and then updates the
 * preview, the quality box and the folder message itself. Edits by the user go through the
 * connected signals, which refresh the dependent controls before calling commit().
 * restoreDefaults() has to save explicitly because its filling is silent.
 */
#include "settings/OutputPage.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/FileNameTemplate.h"
#include "core/Paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kv {

OutputPage::OutputPage(QWidget* parent)
    : EditingPage(parent)
{
    buildUi();
}

QString OutputPage::expandFileNameTemplate(const QString& pattern, const QDateTime& time)
{
    // The kv:: is essential: without it the name finds this member first and the function calls
    // itself without end.
    return kv::expandFileNameTemplate(pattern, time);
}

// Signals are connected after the format list is filled, so adding its first item does not start a
// commit. The controls stay without stored values until load().
void OutputPage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    saveDir_ = new QLineEdit(this);
    saveDir_->setObjectName(QStringLiteral("saveDir"));
    auto* browse = new QPushButton(tr("Browse..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(saveDir_);
    dirRow->addWidget(browse);
    saveDirProblem_ = makeErrorLabel(this);
    saveDirProblem_->setObjectName(QStringLiteral("saveDirProblem"));
    auto* dirField = new QVBoxLayout;
    dirField->addLayout(dirRow);
    dirField->addWidget(saveDirProblem_);
    form->addRow(tr("Save folder:"), dirField);

    fileNameTemplate_ = new QLineEdit(this);
    fileNameTemplate_->setObjectName(QStringLiteral("fileNameTemplate"));
    form->addRow(tr("File name:"), fileNameTemplate_);
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Preview:"), preview_);
    auto* tokens = new QLabel(tr("Tokens: yyyy yy MM dd HH hh mm ss zzz AP ap - any other text is used literally."), this);
    tokens->setObjectName(QStringLiteral("tokens"));
    tokens->setWordWrap(true);
    form->addRow(QString(), tokens);

    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("format"));
    format_->addItem(tr("PNG"), QStringLiteral("png"));
    format_->addItem(tr("JPEG"), QStringLiteral("jpg"));
    format_->addItem(tr("BMP"), QStringLiteral("bmp"));
    format_->addItem(tr("WebP"), QStringLiteral("webp"));
    form->addRow(tr("Format:"), format_);
    jpegQuality_ = new QSpinBox(this);
    jpegQuality_->setObjectName(QStringLiteral("jpegQuality"));
    // setValue() bounds to this range too: 150 from the config is shown as 100, and the next save
    // writes 100.
    jpegQuality_->setRange(1, 100);
    form->addRow(tr("JPEG quality:"), jpegQuality_);
    copyPathAfterSave_ = new QCheckBox(tr("Copy the file path after saving"), this);
    copyPathAfterSave_->setObjectName(QStringLiteral("copyPathAfterSave"));
    form->addRow(QString(), copyPathAfterSave_);

    layout->addLayout(form);
    layout->addStretch();
    QPushButton* restore = addRestoreDefaultsRow(layout, this);

    connect(restore, &QPushButton::clicked, this, &OutputPage::restoreDefaults);
    connect(browse, &QPushButton::clicked, this, &OutputPage::browseSaveDir);
    // Only the user's own edits: a folder put in by load never commits.
    connect(saveDir_, &QLineEdit::textEdited, this, [this] {
        checkSaveDir();
        commit();
    });
    // Unlike the folder field this listens to textChanged, which setText() also sends, so
    // fillFrom() has to block signals while it sets the template.
    connect(fileNameTemplate_, &QLineEdit::textChanged, this, [this] {
        updatePreview();
        commit();
    });
    connect(format_, &QComboBox::currentIndexChanged, this, [this] {
        applyFormat();
        commit();
    });
    connect(jpegQuality_, &QSpinBox::valueChanged, this, &OutputPage::commit);
    connect(copyPathAfterSave_, &QCheckBox::toggled, this, &OutputPage::commit);
}

// The quality box is usable only while the selected data is exactly "jpg". Its value is kept and
// saved when disabled. The preview is refreshed as well, since the format supplies the extension.
void OutputPage::applyFormat()
{
    jpegQuality_->setEnabled(format_->currentData().toString() == QLatin1String("jpg"));
    updatePreview();
}

// Uses the time of the call, so the preview changes on an edit, not as the clock runs. An expanded
// name "shot" with the format "jpg" is shown as "shot.jpg".
void OutputPage::updatePreview()
{
    preview_->setText(expandFileNameTemplate(fileNameTemplate_->text(), QDateTime::currentDateTime())
                      + QLatin1Char('.') + format_->currentData().toString());
}

// An empty field is accepted without a check and clears the message, as does a folder for which
// folderProblem() returns no text. The check only informs; the callers commit either way.
void OutputPage::checkSaveDir()
{
    const QString folder = saveDir_->text();
    const QString problem = folder.isEmpty() ? QString() : folderProblem(folder);
    saveDirProblem_->setText(problem.isEmpty() ? QString() : tr("This folder cannot be made or written: %1").arg(problem));
    saveDirProblem_->setVisible(!problem.isEmpty());
}

QString OutputPage::askForFolder(const QString& start)
{
    return QFileDialog::getExistingDirectory(this, tr("Select the save folder"), start, QFileDialog::ShowDirsOnly);
}

void OutputPage::browseSaveDir()
{
    const QString dir = askForFolder(saveDir_->text());
    // A cancelled dialog leaves the field, the message and the config untouched.
    if (dir.isEmpty())
        return;
    // setText() does not send textEdited, so the handler in buildUi() does not run and the check
    // and commit follow by hand.
    saveDir_->setText(dir);
    checkSaveDir();
    commit();
}

// read takes a key and returns its value as a variant. The template is defined in this source
// file, so only code here can use it.
template <typename Read>
void OutputPage::fillFrom(Read read)
{
    LoadingScope scope(this);
    quietly(saveDir_, [&](QLineEdit* e) { e->setText(read(keys::outputSaveDir).toString()); });
    quietly(fileNameTemplate_, [&](QLineEdit* e) { e->setText(read(keys::outputFilenameTemplate).toString()); });
    // A format the list does not name (any the image writer writes may be
    // set in config.ini) is shown as it is, so a change on the page keeps it.
    const QString format = read(keys::outputFormat).toString();
    // With "tiff" in the config, the box gains an item "TIFF" whose data is "tiff". It must be
    // added before the selection below. The next load finds it and adds no second one.
    if (!format.isEmpty() && indexOfData(format_, format) < 0)
        format_->addItem(format.toUpper(), format);
    selectByData(format_, format);
    quietly(jpegQuality_, [&](QSpinBox* s) { s->setValue(Config::convert<int>(read(keys::outputJpegQuality))); });
    setCheckedQuietly(copyPathAfterSave_, Config::convert<bool>(read(keys::outputCopyPathAfterSave)));
    // The blocked signals did not reach their handlers, so the dependent parts are updated here,
    // once the template and the format are both in place.
    applyFormat();
    checkSaveDir();
}

void OutputPage::load(Config* config)
{
    config_ = config;
    fillFrom([config](const char* key) { return config->value(key); });
}

void OutputPage::save(Config* config)
{
    writeSetting(config, keys::outputSaveDir, saveDir_->text());
    writeSetting(config, keys::outputFilenameTemplate, fileNameTemplate_->text());
    writeSetting(config, keys::outputFormat, format_->currentData().toString());
    writeSetting(config, keys::outputJpegQuality, jpegQuality_->value());
    writeSetting(config, keys::outputCopyPathAfterSave, copyPathAfterSave_->isChecked());
}

void OutputPage::restoreDefaults()
{
    if (!config_)
        return;
    // No signal leads to commit() from here, so the defaults reach the config only through the
    // save() that follows.
    fillFrom([](const char* key) { return Config::defaultValue(key); });
    save(config_);
}

// A widget keeps its existing layout, so the old content has to go before buildUi() sets a new
// one. Stored values return with the next load().
void OutputPage::retranslate()
{
    clearPage(this);
    buildUi();
}

} // namespace kv

#include "moc_OutputPage.cpp"
