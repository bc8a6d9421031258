/*
 * Edits the defaults for pasted images and converts between the stored opacity fraction and the
 * whole percentages of a slider. load() and restoreDefaults() both fill the controls through
 * fillFrom(), from the config or from the built-in defaults, without setting off commits.
 * Afterwards each change by the user calls commit() through the connected signals. The ranges of
 * the controls also bound what is read, so a stored value outside them is replaced by the nearest
 * limit at the next save.
 */
#include "settings/PastePage.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace kv {

PastePage::PastePage(QWidget* parent)
    : EditingPage(parent)
{
    buildUi();
}

int PastePage::opacityToPercent(double opacity)
{
    // NaN would pass through std::clamp unchanged, and converting it to int is undefined. Infinity
    // is caught here too, and both give full opacity.
    if (!std::isfinite(opacity))
        return 100;
    // Rounding comes before the conversion because int() cuts off: 0.29 * 100.0 is slightly below
    // 29 and would become 28. The bounds then turn 0.04 into 10 and 1.7 into 100.
    return int(std::clamp(std::round(opacity * 100.0), 10.0, 100.0));
}

void PastePage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    opacity_ = new QSlider(Qt::Horizontal, this);
    opacity_->setObjectName(QStringLiteral("opacity"));
    // Whole percent, with the same limits as opacityToPercent(); change both together.
    opacity_->setRange(10, 100);
    // Fields stay at their size hint on this form and do not grow with the page, so the slider
    // gets its room from this minimum.
    opacity_->setMinimumWidth(160);
    opacityValue_ = new QLabel(this);
    opacityValue_->setObjectName(QStringLiteral("opacityValue"));
    auto* opacityRow = new QHBoxLayout;
    opacityRow->addWidget(opacity_);
    opacityRow->addWidget(opacityValue_);
    form->addRow(tr("Default opacity:"), opacityRow);

    zoomStep_ = new QDoubleSpinBox(this);
    zoomStep_->setObjectName(QStringLiteral("zoomStep"));
    zoomStep_->setDecimals(2);
    // The lower limit keeps the step above 1. The box also rounds to two decimals, so 1.256 is
    // shown and saved as 1.26.
    zoomStep_->setRange(1.01, 2.00);
    zoomStep_->setSingleStep(0.01);
    form->addRow(tr("Zoom step:"), zoomStep_);
    rememberPosition_ = new QCheckBox(tr("Remember the position of pasted images"), this);
    rememberPosition_->setObjectName(QStringLiteral("rememberPosition"));
    form->addRow(QString(), rememberPosition_);
    thumbnailSize_ = new QSpinBox(this);
    thumbnailSize_->setObjectName(QStringLiteral("thumbnailSize"));
    // A stored 300 is shown as 256, and the next save writes 256.
    thumbnailSize_->setRange(32, 256);
    thumbnailSize_->setSuffix(tr(" px"));
    form->addRow(tr("Thumbnail size:"), thumbnailSize_);
    borderVisible_ = new QCheckBox(tr("Show a shadow around pasted images"), this);
    borderVisible_->setObjectName(QStringLiteral("borderVisible"));
    form->addRow(QString(), borderVisible_);
    maxGroups_ = new QSpinBox(this);
    maxGroups_->setObjectName(QStringLiteral("maxGroups"));
    maxGroups_->setRange(1, 9);
    form->addRow(tr("Number of groups:"), maxGroups_);

    layout->addLayout(form);
    layout->addStretch();
    QPushButton* restore = addRestoreDefaultsRow(layout, this);

    connect(restore, &QPushButton::clicked, this, &PastePage::restoreDefaults);
    // The label is refreshed before the commit, so it follows the slider while it is dragged.
    connect(opacity_, &QSlider::valueChanged, this, [this] {
        showPercent();
        commit();
    });
    connect(zoomStep_, &QDoubleSpinBox::valueChanged, this, &PastePage::commit);
    connect(rememberPosition_, &QCheckBox::toggled, this, &PastePage::commit);
    connect(thumbnailSize_, &QSpinBox::valueChanged, this, &PastePage::commit);
    connect(borderVisible_, &QCheckBox::toggled, this, &PastePage::commit);
    connect(maxGroups_, &QSpinBox::valueChanged, this, &PastePage::commit);
}

void PastePage::showPercent()
{
    // Only "%1" is a marker; the last percent sign stays as text, so 85 is shown as "85%".
    opacityValue_->setText(tr("%1%").arg(opacity_->value()));
}

// Serves both sources: read returns the value for a key, from the config or from the defaults. The
// template is defined here, so only this source file can use it.
template <typename Read>
void PastePage::fillFrom(Read read)
{
    LoadingScope scope(this);
    quietly(opacity_, [&](QSlider* s) { s->setValue(opacityToPercent(Config::convert<double>(read(keys::pasteDefaultOpacity)))); });
    // The slider's signal was blocked above, so the label would otherwise keep its old text, or
    // none after a rebuild.
    showPercent();
    quietly(zoomStep_, [&](QDoubleSpinBox* s) { s->setValue(Config::convert<double>(read(keys::pasteZoomStep))); });
    setCheckedQuietly(rememberPosition_, Config::convert<bool>(read(keys::pasteRememberPosition)));
    quietly(thumbnailSize_, [&](QSpinBox* s) { s->setValue(Config::convert<int>(read(keys::pasteThumbnailSize))); });
    setCheckedQuietly(borderVisible_, Config::convert<bool>(read(keys::pasteBorderVisible)));
    quietly(maxGroups_, [&](QSpinBox* s) { s->setValue(Config::convert<int>(read(keys::pasteMaxGroups))); });
}

void PastePage::load(Config* config)
{
    config_ = config;
    fillFrom([config](const char* key) { return config->value(key); });
}

void PastePage::save(Config* config)
{
    // Dividing by 100.0 keeps the fraction: 85 is stored as 0.85, while integer division would
    // give 0. opacityToPercent() turns 0.85 back into 85.
    writeSetting(config, keys::pasteDefaultOpacity, opacity_->value() / 100.0);
    writeSetting(config, keys::pasteZoomStep, zoomStep_->value());
    writeSetting(config, keys::pasteRememberPosition, rememberPosition_->isChecked());
    writeSetting(config, keys::pasteThumbnailSize, thumbnailSize_->value());
    writeSetting(config, keys::pasteBorderVisible, borderVisible_->isChecked());
    writeSetting(config, keys::pasteMaxGroups, maxGroups_->value());
}

// Does nothing before the first load(), when there is no config to write to. The filling is
// silent, so save() is called directly.
void PastePage::restoreDefaults()
{
    if (!config_)
        return;
    fillFrom([](const char* key) { return Config::defaultValue(key); });
    save(config_);
}

// Clearing comes first because the page can hold only one layout. The new controls show their
// starting values until load() runs again.
void PastePage::retranslate()
{
    clearPage(this);
    buildUi();
}

} // namespace kv

#include "moc_PastePage.cpp"
