#include "ui/ColorPicker.h"

#include "ui/DialogStacking.h"
#include "ui/PaintHelpers.h"
#include "ui/Theme.h"

#include <QColorDialog>
#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace kv::ui {

namespace {

constexpr int kColumns = 6;
constexpr int kCustomSlot = 11;

const QList<QColor> kPresets = {
    {255, 0, 0},   {255, 140, 0},  {255, 212, 0}, {34, 160, 57},    {0, 183, 195},     {0, 120, 215},
    {116, 77, 169}, {227, 0, 140}, {0, 0, 0},     {255, 255, 255}, {136, 136, 136}, {139, 0, 0},
};

QPixmap swatchPixmap(const QColor& c, bool checked, double ratio)
{
    QPixmap pm = transparentCanvas(14, ratio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF base(0.5, 0.5, 13, 13);
    const QPen outline(QColor(0, 0, 0, 60), 1);
    if (checked) {
        p.setPen(QPen(theme::accent(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(base, 4, 4);
        p.setPen(outline);
        p.setBrush(c);
        p.drawRoundedRect(base.adjusted(2.5, 2.5, -2.5, -2.5), 2, 2);
    } else {
        p.setPen(outline);
        p.setBrush(c);
        p.drawRoundedRect(base, 4, 4);
    }
    return pm;
}

} // namespace

ColorPicker::ColorPicker(QWidget* parent)
    : QWidget(parent)
    , swatchColors_(kPresets)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    for (int i = 0; i < swatchColors_.size(); ++i) {
        QToolButton* b = makePresetButton(this, 20, 14);
        grid->addWidget(b, i / kColumns, i % kColumns);
        connect(b, &QToolButton::clicked, this, [this, i] { swatchClicked(i); });
        swatches_ << b;
    }
    more_ = new QToolButton(this);
    more_->setAutoRaise(true);
    more_->setFocusPolicy(Qt::StrongFocus);
    more_->setFixedSize(20, 42);
    more_->setText(QStringLiteral("\u2026"));
    more_->setToolTip(tr("More colours..."));
    more_->setAccessibleName(tr("More colours"));
    grid->addWidget(more_, 0, kColumns, 2, 1);
    connect(more_, &QToolButton::clicked, this, &ColorPicker::chooseMore);

    adoptAsCustom(color_);
    refresh();
}

QColor ColorPicker::color() const { return color_; }

void ColorPicker::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    adoptAsCustom(color);
    refresh();
    emit colorChanged(color_);
}

void ColorPicker::adoptAsCustom(const QColor& color)
{
    if (color.isValid() && !swatchColors_.contains(color))
        swatchColors_[kCustomSlot] = color;
}

void ColorPicker::swatchClicked(int index)
{
    if (index < 0 || index >= swatchColors_.size())
        return;
    if (swatchColors_[index] == color_)
        refresh(); // the click unchecked it; check it again
    else
        setColor(swatchColors_[index]);
}

bool ColorPicker::event(QEvent* e)
{
    // The swatches are pixmaps for one device pixel ratio: draw them again
    // for the screen the window is now on.
    if (e->type() == QEvent::ScreenChangeInternal)
        refresh();
    return QWidget::event(e);
}

void ColorPicker::chooseMore()
{
    // QColorDialog::getColor keeps its dialog on the stack as a child of the
    // picker: a picker closed while the dialog is up (its overlay or pinned
    // image going away) would delete that dialog a second time. This one
    // goes with the picker and tells us so.
    QPointer<QColorDialog> dialog = new QColorDialog(color_, this);
    dialog->setWindowTitle(tr("Select colour"));
    keepAboveOwner(dialog, this); // the snip overlay, a pinned image
    dialog->exec();
    if (!dialog)
        return;
    const QColor chosen = dialog->selectedColor(); // invalid when cancelled
    delete dialog;
    if (chosen.isValid())
        setColor(chosen);
}

void ColorPicker::refresh()
{
    const double r = devicePixelRatioF();
    for (int i = 0; i < swatchColors_.size() && i < swatches_.size(); ++i) {
        const QColor& c = swatchColors_[i];
        const bool checked = c == color_;
        swatches_[i]->setIcon(QIcon(swatchPixmap(c, checked, r)));
        swatches_[i]->setChecked(checked);
        swatches_[i]->setToolTip(c.name(QColor::HexRgb).toUpper());
    }
}

} // namespace kv::ui

#include "moc_ColorPicker.cpp"
