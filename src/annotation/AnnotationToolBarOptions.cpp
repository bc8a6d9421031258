// The options row of the annotation tool bar: the style controls of the
// current tool, loaded from and written back to the editor.

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationToolBar.h"
#include "ui/ColorPicker.h"
#include "ui/IconButton.h"
#include "ui/WidthPicker.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFontComboBox>
#include <QFrame>

namespace kv {

namespace {

struct VariantSpec {
    const char* icon;
    const char* toolTip;
    ToolKind kind;
};

// Table order is the order in the row: the arrow group reads line, arrow, double arrow, although
// its first click selects Arrow. Kinds that are alone in their group, such as Pen, need no entry.
constexpr VariantSpec kVariants[] = {
    {"rect", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Rectangle"), ToolKind::Rect},
    {"ellipse", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Ellipse"), ToolKind::Ellipse},
    {"line", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Line"), ToolKind::Line},
    {"arrow", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Single arrow"), ToolKind::Arrow},
    {"double-arrow", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Double arrow"), ToolKind::DoubleArrow},
    {"mosaic", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Mosaic"), ToolKind::Mosaic},
    {"blur", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Blur"), ToolKind::Blur},
};

// Must stay ascending, since selectFontSize inserts a missing size before the first larger one.
constexpr int kFontSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48, 56, 64, 72, 96, 128};
constexpr int kDefaultFontSize = 16;
constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 200;
// The width picker's own range.
constexpr int kMinPickerWidth = 1;
// applyStyle clamps the stored width to this range to tell whether the user changed the picker. A
// stored 50 compares as 30: a picker still at 30 leaves 50 alone, while a picker at 12 replaces
// it.
constexpr int kMaxPickerWidth = 30;

} // namespace

// Appends to the row's layout, so the order of calls is the order on screen. The row and its
// layout must already exist.
ui::IconButton* AnnotationToolBar::addOptionButton(const char* icon, const char* toolTip)
{
    auto* button = new ui::IconButton(QString::fromLatin1(icon), tr(toolTip), optionsRow_);
    button->setCheckable(true);
    optionsRow_->layout()->addWidget(button);
    return button;
}

// Creates every control first and connects them last. Filling the size list and selecting its
// default change the combo's text, and with the connections in place that would run applyStyle and
// push half-built settings to the editor.
void AnnotationToolBar::buildOptionsRow()
{
    optionsRow_ = new ui::FloatingToolBar(this);
    auto* row = new QHBoxLayout(optionsRow_);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);

    colorPicker_ = new ui::ColorPicker(optionsRow_);
    widthPicker_ = new ui::WidthPicker(optionsRow_);
    row->addWidget(colorPicker_);
    row->addWidget(widthPicker_);
    auto* separator = new QFrame(optionsRow_);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedWidth(1);
    row->addWidget(separator);

    for (const VariantSpec& spec : kVariants) {
        QAbstractButton* button = addOptionButton(spec.icon, spec.toolTip);
        const ToolKind kind = spec.kind;
        connect(button, &QAbstractButton::clicked, this, [this, kind] { variantClicked(kind); });
        variantButtons_.insert(kind, button);
    }
    fillButton_ = addOptionButton("fill", QT_TR_NOOP("Filled"));
    roundBrushButton_ = addOptionButton("brush-round", QT_TR_NOOP("Round eraser"));
    squareBrushButton_ = addOptionButton("brush-square", QT_TR_NOOP("Square eraser"));
    boldButton_ = addOptionButton("bold", QT_TR_NOOP("Bold"));
    italicButton_ = addOptionButton("italic", QT_TR_NOOP("Italic"));
    underlineButton_ = addOptionButton("underline", QT_TR_NOOP("Underline"));

    fontList_ = new QFontComboBox(optionsRow_);
    fontList_->setToolTip(tr("Font"));
    fontList_->setMaximumWidth(118);
    // Sizes the combo by a fixed number of characters, so that a long font name cannot widen it
    // beyond the row, whose width fixWidth sets.
    fontList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fontList_->setMinimumContentsLength(6);
    row->addWidget(fontList_);

    sizeList_ = new QComboBox(optionsRow_);
    sizeList_->setToolTip(tr("Font size"));
    sizeList_->setMaximumWidth(58);
    sizeList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sizeList_->setMinimumContentsLength(3);
    // The size is stored as item data too; searching and reading go through the data, not the
    // text.
    for (int size : kFontSizes)
        sizeList_->addItem(QString::number(size), size);
    selectFontSize(kDefaultFontSize);
    row->addWidget(sizeList_);

    connect(colorPicker_, &ui::ColorPicker::colorChanged, this, &AnnotationToolBar::applyStyle);
    connect(widthPicker_, &ui::WidthPicker::widthChanged, this, &AnnotationToolBar::applyStyle);
    connect(fontList_, &QFontComboBox::currentFontChanged, this, &AnnotationToolBar::applyStyle);
    connect(sizeList_, &QComboBox::currentTextChanged, this, &AnnotationToolBar::applyStyle);
    // These use clicked, which setChecked does not emit. The pickers and combos above signal value
    // changes, also those made by code, which is why syncStyle raises syncing_.
    for (QAbstractButton* button : {fillButton_, boldButton_, italicButton_, underlineButton_})
        connect(button, &QAbstractButton::clicked, this, &AnnotationToolBar::applyStyle);
    connect(roundBrushButton_, &QAbstractButton::clicked, this, [this] { brushClicked(false); });
    connect(squareBrushButton_, &QAbstractButton::clicked, this, [this] { brushClicked(true); });
}

void AnnotationToolBar::variantClicked(ToolKind kind)
{
    // When the tool changes, the editor's signal runs syncTool, which also records kind as the
    // last used member of its group.
    editor_->setTool(kind);
    // Clicking the current variant toggled it off, and the editor, whose
    // tool did not change, sends nothing back.
    updateOptions(editor_->tool());
}

// Makes the two buttons an exclusive pair. A click toggles only the button hit, and would even
// uncheck the active one, so both are set outright before applyStyle reads them.
void AnnotationToolBar::brushClicked(bool square)
{
    squareBrushButton_->setChecked(square);
    roundBrushButton_->setChecked(!square);
    applyStyle();
}

// Decides visibility from the group and the checked variant from the kind itself. For Line the
// group is Arrow: its three variants show with Line checked, along with colour and width, while
// the fill, eraser and font controls are hidden.
void AnnotationToolBar::updateOptions(ToolKind kind)
{
    const ToolKind group = groupOf(kind);
    const bool text = kind == ToolKind::Text;
    // value() yields an empty group for None, where operator[] would add an entry for it to the
    // map.
    const QList<ToolKind> members = toolGroups_.value(group).kinds;
    for (auto it = variantButtons_.cbegin(); it != variantButtons_.cend(); ++it) {
        it.value()->setVisible(!text && group != ToolKind::None && members.contains(it.key()));
        it.value()->setChecked(it.key() == kind);
    }
    widthPicker_->setVisible(!text);
    colorPicker_->setVisible(kind != ToolKind::Eraser);
    fillButton_->setVisible(!text && group == ToolKind::Rect);
    roundBrushButton_->setVisible(kind == ToolKind::Eraser);
    squareBrushButton_->setVisible(kind == ToolKind::Eraser);
    for (QWidget* control : {static_cast<QWidget*>(boldButton_), static_cast<QWidget*>(italicButton_),
                             static_cast<QWidget*>(underlineButton_), static_cast<QWidget*>(fontList_),
                             static_cast<QWidget*>(sizeList_)})
        control->setVisible(text);
    // Select belongs to no group, so it hides the row just as None does.
    optionsRow_->setVisible(group != ToolKind::None);
}

void AnnotationToolBar::syncStyle()
{
    // The setters below can emit change signals that lead to applyStyle. Without the flag it would
    // run with some controls loaded and others still old, and write that mixture to the editor.
    syncing_ = true;
    const Style style = editor_->currentStyle();
    colorPicker_->setColor(style.color);
    widthPicker_->setWidth(style.width);
    fillButton_->setChecked(style.filled);
    roundBrushButton_->setChecked(!style.squareBrush);
    squareBrushButton_->setChecked(style.squareBrush);
    fontList_->setCurrentFont(style.font);
    // A font sized in pixels reports a point size of -1; the list then keeps its last selection.
    if (style.font.pointSize() > 0)
        selectFontSize(style.font.pointSize());
    // DemiBold (600) and Bold (700) count as bold, Medium (500) does not.
    boldButton_->setChecked(style.font.weight() > 500);
    // Oblique counts as italic too.
    italicButton_->setChecked(style.font.style() != QFont::StyleNormal);
    underlineButton_->setChecked(style.font.underline());
    syncing_ = false;
}

void AnnotationToolBar::applyStyle()
{
    if (syncing_)
        return;
    // Starts from the editor's style, so that fields without a control here, such as markerAlpha,
    // keep their values.
    Style style = editor_->currentStyle();
    style.color = colorPicker_->color();
    // The picker shows a stored width beyond its range at its limit; only
    // a width the user picked replaces the stored one.
    if (widthPicker_->width() != std::clamp(style.width, kMinPickerWidth, kMaxPickerWidth))
        style.width = widthPicker_->width();
    style.filled = fillButton_->isChecked();
    style.squareBrush = squareBrushButton_->isChecked();
    // Under other tools the font controls are hidden and may not match the stored font exactly,
    // for instance one sized in pixels, so the font is left alone.
    if (editor_->tool() == ToolKind::Text) {
        QFont font = fontList_->currentFont();
        font.setPointSize(currentFontSize());
        font.setWeight(boldButton_->isChecked() ? QFont::Bold : QFont::Normal);
        font.setItalic(italicButton_->isChecked());
        font.setUnderline(underlineButton_->isChecked());
        style.font = font;
        // The row has no outline control: an outline the text already has
        // (from a stored document) stays as it is.
    }
    editor_->setStyle(style);
}

// With the initial list, 13 is not found; the first entry not below it is 14 at index 7, so 13
// goes in there. For 200 no entry is large enough and it is appended. Inserted sizes stay in the
// list for later use.
void AnnotationToolBar::selectFontSize(int points)
{
    int index = sizeList_->findData(points, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        index = sizeList_->count();
        for (int i = 0; i < sizeList_->count(); ++i) {
            if (sizeList_->itemData(i).toInt() >= points) {
                index = i;
                break;
            }
        }
        sizeList_->insertItem(index, QString::number(points), points);
    }
    // A change of selection emits currentTextChanged, so outside syncStyle this also writes the
    // size to the editor.
    sizeList_->setCurrentIndex(index);
}

// Only the result is limited, not the list: selectFontSize(300) adds an entry of 300, which is
// read here as 200. With nothing selected the data is invalid, the conversion fails and the
// default is returned.
int AnnotationToolBar::currentFontSize() const
{
    bool ok = false;
    const int size = sizeList_->currentData().toInt(&ok);
    if (!ok || size <= 0)
        return kDefaultFontSize;
    return std::clamp(size, kMinFontSize, kMaxFontSize);
}

} // namespace kv
