/*
 * Keeps one line width that the preset buttons and the slider both edit. Edits from either go
 * through setWidth, which bounds the value, lets refresh bring the controls in line with width_,
 * and emits widthChanged only for a real change. refresh writes to the slider with its signals
 * blocked, so the update does not come back as another edit. The dots are drawn again on each
 * refresh because their look depends on the selection, the range, the theme and the screen.
 */
#include "ui/WidthPicker.h"

#include "ui/PaintHelpers.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>

namespace kv::ui {

namespace {

struct Preset {
    int width;
    const char* toolTip;
};

const Preset kPresets[] = {
    {2, QT_TRANSLATE_NOOP("kv::ui::WidthPicker", "Thin")},
    {4, QT_TRANSLATE_NOOP("kv::ui::WidthPicker", "Medium")},
    {8, QT_TRANSLATE_NOOP("kv::ui::WidthPicker", "Thick")},
};
constexpr int kPresetCount = int(std::size(kPresets));

QPixmap dotPixmap(int w, bool checked, double ratio)
{
    QPixmap pm = transparentCanvas(18, ratio);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(9, 9);
    // The dot grows with the width but stays inside the ring of radius 8: widths 2, 4 and 8 give
    // radii 2, 3 and 5, and from 10 up the radius stays at 6.
    const double radius = std::clamp(w * 0.5 + 1, 2.0, 6.0);
    p.setPen(Qt::NoPen);
    p.setBrush(checked ? theme::accent() : theme::iconColor());
    p.drawEllipse(centre, radius, radius);
    if (checked) {
        p.setPen(QPen(theme::accent(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 8, 8);
    }
    return pm;
}

} // namespace

WidthPicker::WidthPicker(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    for (int i = 0; i < kPresetCount; ++i) {
        QToolButton* b = makePresetButton(this, 22, 18);
        b->setToolTip(tr(kPresets[i].toolTip));
        connect(b, &QToolButton::clicked, this, [this, i] { presetClicked(i); });
        row->addWidget(b);
        presets_ << b;
    }
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setFocusPolicy(Qt::StrongFocus);
    slider_->setRange(minimum_, maximum_);
    slider_->setValue(width_);
    slider_->setMinimumWidth(80);
    slider_->setToolTip(tr("Line width"));
    connect(slider_, &QSlider::valueChanged, this, &WidthPicker::setWidth);
    row->addWidget(slider_, 1);
    refresh();
}

int WidthPicker::width() const { return width_; }

void WidthPicker::setWidth(int width)
{
    const int bounded = std::max(minimum_, std::min(width, maximum_));
    if (bounded == width_) {
        refresh();
        return;
    }
    width_ = bounded;
    // The controls are updated before the signal goes out, so a slot that looks at the picker
    // finds it consistent.
    refresh();
    emit widthChanged(width_);
}

void WidthPicker::setRange(int minimum, int maximum)
{
    if (maximum < minimum)
        std::swap(minimum, maximum);
    minimum_ = std::max(minimum, 1);
    maximum_ = std::max(minimum_, maximum);
    {
        // A narrower range can make the slider move its own value and signal it. That is held back
        // so that the one call to setWidth below does the bounding and the reporting.
        const QSignalBlocker block(slider_);
        slider_->setRange(minimum_, maximum_);
    }
    setWidth(width_);
}

int WidthPicker::presetWidth(int index) const
{
    if (index < 0 || index >= kPresetCount)
        return width_;
    // Presets follow the range as well: with 5 to 30, thin and medium both become 5, and refresh
    // checks both of them when the width is 5.
    return std::max(minimum_, std::min(kPresets[index].width, maximum_));
}

void WidthPicker::presetClicked(int index)
{
    const int w = presetWidth(index);
    if (w == width_)
        refresh(); // the click unchecked it; check it again
    else
        setWidth(w);
}

bool WidthPicker::event(QEvent* e)
{
    // The dots are pixmaps in the icon colour for one device pixel ratio:
    // draw them again for a new style sheet (a theme switch) and for the
    // screen the window is now on.
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::ScreenChangeInternal)
        refresh();
    return QWidget::event(e);
}

void WidthPicker::refresh()
{
    if (slider_->value() != width_) {
        const QSignalBlocker block(slider_);
        slider_->setValue(width_);
    }
    const double r = devicePixelRatioF();
    for (int i = 0; i < presets_.size(); ++i) {
        const int w = presetWidth(i);
        const bool checked = w == width_;
        presets_[i]->setIcon(QIcon(dotPixmap(w, checked, r)));
        presets_[i]->setChecked(checked);
    }
}

} // namespace kv::ui

#include "moc_WidthPicker.cpp"
