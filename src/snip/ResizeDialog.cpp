/*
 * Asks for an exact selection size and applies it to the selection model. askExactSize takes the
 * model's rectangle and bounds, getSize runs the modal dialog, and placeExactSize fits the answer
 * into the bounds before it goes back to the model. Inside the dialog the two spin boxes hold the
 * size, and a preset merely fills them in.
 */
#include "snip/ResizeDialog.h"

#include "snip/SelectionModel.h"
#include "ui/DialogStacking.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

namespace kv {

namespace {

constexpr QSize kPresets[] = {{100, 100}, {200, 200}, {320, 240}, {500, 500},
                              {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};

QSpinBox* makeSizeBox(const char* name, int value, int maximum, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The range must be set before the value, since a spin box clips to its current range, which
    // ends at 99 by default.
    box->setRange(1, maximum);
    box->setValue(std::clamp(value, 1, maximum));
    box->setSuffix(ResizeDialog::tr(" px"));
    return box;
}

} // namespace

ResizeDialog::ResizeDialog(QSize current, QSize maximum, QWidget* parent)
    : QDialog(parent)
{
    // Keeps the range from 1 to the maximum valid even for an empty maximum.
    const int maxW = std::max(1, maximum.width());
    const int maxH = std::max(1, maximum.height());
    setObjectName(QStringLiteral("resizeDialog"));
    setWindowTitle(tr("Resize"));

    widthBox_ = makeSizeBox("resizeWidth", current.width(), maxW, this);
    heightBox_ = makeSizeBox("resizeHeight", current.height(), maxH, this);

    presets_ = new QComboBox(this);
    presets_->setObjectName(QStringLiteral("resizePresets"));
    presets_->addItem(tr("Presets"), 0);
    for (const QSize& s : kPresets) {
        if (s.width() <= maxW && s.height() <= maxH)
            presets_->addItem(QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()), s);
    }
    // activated is sent for the user's choices only, so the reset to the first entry in
    // choosePreset does not call it again.
    connect(presets_, &QComboBox::activated, this, &ResizeDialog::choosePreset);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(widthBox_, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("\u00d7"), this), 0, 1);
    grid->addWidget(heightBox_, 0, 2);
    grid->addWidget(presets_, 0, 3);
    grid->addWidget(buttons, 1, 0, 1, 4);

    // Typing replaces the width at once.
    widthBox_->setFocus(Qt::OtherFocusReason);
    widthBox_->selectAll();
}

QSize ResizeDialog::size() const
{
    return QSize(widthBox_->value(), heightBox_->value());
}

QSize ResizeDialog::getSize(QSize current, QSize maximum, QWidget* parent, bool* ok)
{
    ResizeDialog dialog(current, maximum, parent);
    ui::keepAboveOwner(&dialog, parent); // the overlay
    // exec blocks until the dialog closes; the boxes still hold their values afterwards because
    // the dialog lives until this function returns.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.size() : current;
}

// The combo always falls back to "Presets", so one size can be chosen again.
void ResizeDialog::choosePreset(int index)
{
    const QVariant data = presets_->itemData(index);
    // The heading entry carries the number 0, which does not convert to a QSize, so choosing it
    // changes nothing.
    if (data.canConvert<QSize>()) {
        const QSize s = data.toSize();
        if (s.isValid()) {
            widthBox_->setValue(s.width());
            heightBox_->setValue(s.height());
        }
    }
    presets_->setCurrentIndex(0);
}

QRect placeExactSize(const QRect& selection, QSize size, const QRect& bounds)
{
    // Example: a selection at x 1800 made 300 wide in bounds 0 to 1919 would end at 2099, so it
    // moves left to start at 1620.
    QRect n(selection.topLeft(), size);
    if (bounds.isNull())
        return n;
    if (n.right() > bounds.right())
        n.moveRight(bounds.right());
    if (n.bottom() > bounds.bottom())
        n.moveBottom(bounds.bottom());
    // Checked after the right edge so that the left one wins when the size exceeds the bounds; the
    // final intersection then cuts the excess on the right. Top and bottom work the same way.
    if (n.left() < bounds.left())
        n.moveLeft(bounds.left());
    if (n.top() < bounds.top())
        n.moveTop(bounds.top());
    return n.intersected(bounds);
}

bool askExactSize(SelectionModel& model, QWidget* parent)
{
    const QRect r = model.rect();
    if (r.isEmpty())
        return false;
    // Without bounds the current size is the maximum, so the selection can then only shrink.
    const QSize maximum = model.bounds().isNull() ? r.size() : model.bounds().size();
    bool ok = false;
    const QSize size = ResizeDialog::getSize(r.size(), maximum, parent, &ok);
    if (!ok || size == r.size())
        return false;
    model.setSelection(placeExactSize(r, size, model.bounds()));
    // The model is read again because it may not have taken the new rectangle.
    return model.rect() != r;
}

} // namespace kv

#include "moc_ResizeDialog.cpp"
