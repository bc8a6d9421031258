/*
 * Edits the snipping options, annotation defaults and text recognition choices, and mirrors them
 * to the store. buildUi creates the controls and connects them last; from then on a user's change
 * runs through commit to save, while load and restoreDefaults set the controls with signals
 * blocked. The engine ids and language tags arrive from outside and are kept as lists, so both
 * combo boxes can be refilled at any time, also after retranslate has deleted and rebuilt every
 * widget. The engine is the one setting that save holds back until the user has picked it.
 */
#include "settings/SnipPage.h"

#include "annotation/AnnotationTypes.h"
#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/LanguageNames.h"
#include "ocr/TessLanguages.h"
#include "ui/ColorPicker.h"
#include "ui/WidthPicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {
namespace {

// The check boxes of rows 1 to 6 with their keys.
struct BoolKey {
    // Becomes the check box's object name; it plays no part in storing the value.
    const char* name;
    const char* key;
};
// Load, save and restoreDefaults pair entry i here with entry i of checkBoxes(), and buildUi pairs
// it with its own text and pointer arrays. A new row must go into the same place in all of them,
// or a box would read and write another box's key.
constexpr BoolKey kChecks[] = {
    {"autoDetectWindow", keys::snipAutoDetectWindow}, {"detectControls", keys::snipDetectControls},
    {"showMagnifier", keys::snipShowMagnifier},         {"showHints", keys::snipShowHints},
    {"askConfirmOnEsc", keys::snipAskForConfirmOnEsc}, {"copyThenPin", keys::snipCopyThenPin},
};

// Text that does not parse as a colour, the empty text included, gives the key's built-in default.
// restoreDefaults relies on this and passes an empty text on purpose.
QColor colorFromText(const QString& text, const char* key)
{
    const QColor color(text);
    return color.isValid() ? color : QColor(Config::defaultValue(key).toString());
}

} // namespace

SnipPage::SnipPage(QWidget* parent)
    : EditingPage(parent)
{
    buildUi();
}

// Ids are what the store and the combo box data hold; only the label is translated. An id without
// a label of its own is shown as it is, so a new engine still appears in the list.
QString SnipPage::engineDisplayName(const QString& id)
{
    if (id == QLatin1String("rapid"))
        return tr("Built-in (RapidOCR, offline, no language packs needed)");
    if (id == QLatin1String("windows"))
        return tr("Tesseract OCR (uses the installed Tesseract language data)");
    return id;
}

// QColor::name() leaves out the alpha channel, so a translucent colour is stored as its opaque
// one.
QString SnipPage::colorToText(const QColor& color)
{
    return color.name().toUpper();
}

// Runs from the constructor and again from retranslate, so it must assign every widget pointer
// anew. The order matters: the language list and the hint are filled only when the engine box, the
// language box and the hint label all exist, and the signals are connected after all filling, so
// building the page saves nothing.
void SnipPage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    const QString checkTexts[] = {tr("Automatically detect windows"), tr("Detect controls inside windows"),
                                  tr("Show the magnifier"),           tr("Show the keyboard-shortcut hints"),
                                  tr("Ask for confirmation when Esc aborts a snip"), tr("Pin the image after copying")};
    QCheckBox** boxes[] = {&autoDetectWindow_, &detectControls_, &showMagnifier_,
                           &showHints_,        &askConfirmOnEsc_, &copyThenPin_};
    for (int i = 0; i < 6; ++i) {
        *boxes[i] = new QCheckBox(checkTexts[i], this);
        (*boxes[i])->setObjectName(QLatin1String(kChecks[i].name));
        form->addRow(QString(), *boxes[i]);
    }

    borderColor_ = new ui::ColorPicker(this);
    borderColor_->setObjectName(QStringLiteral("borderColor"));
    form->addRow(tr("Selection border colour:"), borderColor_);
    annotationColor_ = new ui::ColorPicker(this);
    annotationColor_->setObjectName(QStringLiteral("annotationColor"));
    form->addRow(tr("Default annotation colour:"), annotationColor_);
    annotationWidth_ = new ui::WidthPicker(this);
    annotationWidth_->setObjectName(QStringLiteral("annotationWidth"));
    form->addRow(tr("Default annotation width:"), annotationWidth_);

    defaultTool_ = new QComboBox(this);
    defaultTool_->setObjectName(QStringLiteral("defaultTool"));
    const std::pair<QString, ToolKind> tools[] = {
        {tr("None"), ToolKind::None},     {tr("Rectangle"), ToolKind::Rect}, {tr("Arrow"), ToolKind::Arrow},
        {tr("Pen"), ToolKind::Pen},       {tr("Marker"), ToolKind::Marker},  {tr("Mosaic"), ToolKind::Mosaic},
        {tr("Text"), ToolKind::Text},     {tr("Number"), ToolKind::Number},
    };
    // The item data is the enum's int, the same form in which load reads the key and save writes
    // it; the position in the list has no meaning and may change.
    for (const auto& [text, kind] : tools)
        defaultTool_->addItem(text, int(kind));
    form->addRow(tr("Default tool:"), defaultTool_);

    ocrEngine_ = new QComboBox(this);
    ocrEngine_->setObjectName(QStringLiteral("ocrEngine"));
    populateEngines();
    form->addRow(tr("Text recognition engine:"), ocrEngine_);

    ocrLanguage_ = makeLanguageCombo("ocrLanguage", this);
    form->addRow(tr("Text recognition language:"), ocrLanguage_);
    ocrHint_ = new QLabel(this);
    ocrHint_->setObjectName(QStringLiteral("ocrHint"));
    ocrHint_->setWordWrap(true);
    ocrHint_->setTextFormat(Qt::RichText);
    ocrHint_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(ocrHint_, &QLabel::linkActivated, this, &openLink);
    form->addRow(ocrHint_);
    populateLanguages();
    // The engine row's label exists only now.
    populateEngines();

    layout->addLayout(form);
    layout->addStretch();
    QPushButton* restore = addRestoreDefaultsRow(layout, this);
    connect(restore, &QPushButton::clicked, this, &SnipPage::restoreDefaults);

    // Blocked signals do not get here, which is why load and restoreDefaults call
    // updateDetectControls themselves.
    connect(autoDetectWindow_, &QCheckBox::toggled, this, [this] {
        updateDetectControls();
        commit();
    });
    for (QCheckBox* box : {detectControls_, showMagnifier_, showHints_, askConfirmOnEsc_, copyThenPin_})
        connect(box, &QCheckBox::toggled, this, &SnipPage::commit);
    connect(borderColor_, &ui::ColorPicker::colorChanged, this, &SnipPage::commit);
    connect(annotationColor_, &ui::ColorPicker::colorChanged, this, &SnipPage::commit);
    connect(annotationWidth_, &ui::WidthPicker::widthChanged, this, &SnipPage::commit);
    connect(defaultTool_, &QComboBox::currentIndexChanged, this, &SnipPage::commit);
    connect(ocrLanguage_, &QComboBox::currentIndexChanged, this, &SnipPage::commit);
    // The flag has to be set before commit, because save looks at it to decide whether the engine
    // is written. The languages are refilled first, as the hint below them depends on the engine
    // now shown.
    connect(ocrEngine_, &QComboBox::currentIndexChanged, this, [this] {
        populateLanguages();
        if (!loading_)
            enginePicked_ = true;
        commit();
    });
}

std::array<QCheckBox*, 6> SnipPage::checkBoxes() const
{
    return {autoDetectWindow_, detectControls_, showMagnifier_, showHints_, askConfirmOnEsc_, copyThenPin_};
}

// Only the enabled state follows the first box. The check mark of the second stays, and save
// writes it even while the box is greyed out.
void SnipPage::updateDetectControls()
{
    detectControls_->setEnabled(autoDetectWindow_->isChecked());
}

void SnipPage::setOcrEngines(const QStringList& engineIds)
{
    engineIds_ = engineIds;
    populateEngines();
}

void SnipPage::setOcrLanguages(const QStringList& tags)
{
    languageTags_ = tags;
    populateLanguages();
}

// The selection is read before clear() drops it and is then looked up by id, so it survives a new
// list in another order. If its id is gone, the first engine is shown; that is display only, since
// the blocked signals leave enginePicked_ and the store alone.
void SnipPage::populateEngines()
{
    quietly(ocrEngine_, [this](QComboBox* combo) {
        const QString current = combo->currentData().toString();
        combo->clear();
        for (const QString& id : std::as_const(engineIds_))
            combo->addItem(engineDisplayName(id), id);
        const int index = indexOfData(combo, current);
        combo->setCurrentIndex(index >= 0 ? index : 0);
    });
    // With one engine (the usual case) there is nothing to choose.
    const bool visible = engineIds_.size() > 1;
    ocrEngine_->setVisible(visible);
    for (QFormLayout* form : findChildren<QFormLayout*>()) {
        if (QWidget* label = form->labelForField(ocrEngine_))
            label->setVisible(visible);
    }
}

// Rebuilds the list around the current choice and then the hint. With "jpn" selected and only
// "eng" passed in, the list becomes Automatic, eng, and selectLanguage then appends jpn and
// selects it at index 2. Signals are blocked because clearing and refilling moves the current
// index, which would otherwise commit a passing state.
void SnipPage::populateLanguages()
{
    quietly(ocrLanguage_, [this](QComboBox* combo) {
        const QString current = combo->currentData().toString();
        combo->clear();
        combo->addItem(tr("Automatic"), QString());
        for (const QString& tag : std::as_const(languageTags_))
            combo->addItem(languageDisplayName(tag), tag);
        selectLanguage(current);
    });
    const QString hint = hintText();
    ocrHint_->setText(hint);
    ocrHint_->setVisible(!hint.isEmpty());
}

// An empty result tells populateLanguages to hide the label. Any engine other than "rapid" gets
// the Tesseract text, also when no engine is listed yet.
QString SnipPage::hintText() const
{
    if (ocrEngine_->currentData().toString() == QLatin1String("rapid"))
        return {};
    const QString first = languageTags_.isEmpty()
                              ? tr("No Tesseract language data is installed.")
                              : tr("Installed OCR languages: %1").arg(languageTags_.join(QStringLiteral(", ")));
    // The label shows rich text, so each translated piece is escaped by itself and only the break
    // and the link remain markup. Unescaped, the "<code>" in the package name would be read as a
    // tag and vanish from the text.
    return first.toHtmlEscaped() + QStringLiteral("<br>")
         + tr("To read another language, install its Tesseract language data (Debian package "
              "tesseract-ocr-<code>).")
               .toHtmlEscaped()
         + QStringLiteral(" <a href=\"%1\">").arg(QUrl::fromLocalFile(tess::tessdataFolder()).toString())
         + tr("Open the language data folder").toHtmlEscaped() + QStringLiteral("</a>");
}

// An empty tag means Automatic, the entry populateLanguages puts first. An index of -1 can reach
// the last line only for an empty tag, and max turns it into 0. Adding an item moves no selection
// here, since the list already has an entry.
void SnipPage::selectLanguage(const QString& tag)
{
    int index = indexOfData(ocrLanguage_, tag);
    if (index < 0 && !tag.isEmpty()) {
        // A stored tag that is not installed (now) stays the user's choice.
        ocrLanguage_->addItem(languageDisplayName(tag), tag);
        index = ocrLanguage_->count() - 1;
    }
    quietly(ocrLanguage_, [index](QComboBox* c) { c->setCurrentIndex(std::max(index, 0)); });
}

// An id that is not offered leaves the box as it is, unlike selectByData, which would jump to the
// first item. The box may then show another engine than the stored one, and enginePicked_ keeps
// save from writing it.
void SnipPage::selectEngine(const QString& id)
{
    const int index = indexOfData(ocrEngine_, id);
    if (index >= 0)
        quietly(ocrEngine_, [index](QComboBox* c) { c->setCurrentIndex(index); });
}

// Can be called again at any time; the dialog does so after each new engine or language list, so
// the stored choices are looked up in the new entries. The config is remembered first, which is
// what lets later edits be committed.
void SnipPage::load(Config* config)
{
    config_ = config;
    LoadingScope scope(this);
    const auto checks = checkBoxes();
    for (size_t i = 0; i < checks.size(); ++i)
        setCheckedQuietly(checks[i], config->get<bool>(kChecks[i].key));
    updateDetectControls();
    quietly(borderColor_, [&](ui::ColorPicker* p) {
        p->setColor(colorFromText(config->get<QString>(keys::snipBorderColor), keys::snipBorderColor));
    });
    quietly(annotationColor_, [&](ui::ColorPicker* p) {
        p->setColor(colorFromText(config->get<QString>(keys::annotationColor), keys::annotationColor));
    });
    quietly(annotationWidth_, [&](ui::WidthPicker* p) { p->setWidth(config->get<int>(keys::annotationWidth)); });
    selectByData(defaultTool_, config->get<int>(keys::snipDefaultTool));
    selectLanguage(config->get<QString>(keys::ocrLanguage));
    selectEngine(config->get<QString>(keys::ocrEngine));
    populateLanguages(); // the hint follows the engine shown
    enginePicked_ = false;
}

// Writes the whole page on each change and leaves it to writeSetting to drop the keys that did not
// change.
void SnipPage::save(Config* config)
{
    const auto checks = checkBoxes();
    for (size_t i = 0; i < checks.size(); ++i)
        writeSetting(config, kChecks[i].key, checks[i]->isChecked());
    writeSetting(config, keys::snipBorderColor, colorToText(borderColor_->color()));
    writeSetting(config, keys::annotationColor, colorToText(annotationColor_->color()));
    writeSetting(config, keys::annotationWidth, annotationWidth_->width());
    writeSetting(config, keys::snipDefaultTool, defaultTool_->currentData().toInt());
    writeSetting(config, keys::ocrLanguage, ocrLanguage_->currentData().toString());
    if (enginePicked_ && ocrEngine_->count() > 0)
        writeSetting(config, keys::ocrEngine, ocrEngine_->currentData().toString());
}

// Does nothing before the first load, when there is no store to write to. The controls are set
// quietly, so no commit follows from them and save is called directly afterwards.
void SnipPage::restoreDefaults()
{
    if (!config_)
        return;
    {
        LoadingScope scope(this);
        const auto checks = checkBoxes();
        for (size_t i = 0; i < checks.size(); ++i)
            setCheckedQuietly(checks[i], defaultBool(kChecks[i].key));
        updateDetectControls();
        quietly(borderColor_, [](ui::ColorPicker* p) { p->setColor(colorFromText({}, keys::snipBorderColor)); });
        quietly(annotationColor_, [](ui::ColorPicker* p) { p->setColor(colorFromText({}, keys::annotationColor)); });
        quietly(annotationWidth_,
                [](ui::WidthPicker* p) { p->setWidth(Config::defaultValue(keys::annotationWidth).toInt()); });
        selectByData(defaultTool_, Config::defaultValue(keys::snipDefaultTool).toInt());
        selectLanguage(Config::defaultValue(keys::ocrLanguage).toString());
        selectEngine(Config::defaultValue(keys::ocrEngine).toString());
        populateLanguages();
    }
    save(config_);
    // Restoring the defaults is the user's own pick of the engine, also
    // when the default one cannot run here (the factory then falls back).
    writeSetting(config_, keys::ocrEngine, Config::defaultValue(keys::ocrEngine));
}

// The engine ids and language tags are members and outlive the widgets, so buildUi can refill both
// lists. The other controls come back without the stored values while config_ is still set: load
// must follow before the user can change anything, or the next commit would write those blank
// states.
void SnipPage::retranslate()
{
    clearPage(this);
    buildUi();
}

} // namespace kv

#include "moc_SnipPage.cpp"
