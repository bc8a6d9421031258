#pragma once

#include "settings/SettingsPage.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace kv {

// "Paste": the defaults of pinned images: opacity, zoom step, thumbnail
// size, shadow and the number of groups.
class PastePage : public EditingPage {
    Q_OBJECT
public:
    explicit PastePage(QWidget* parent = nullptr);

    QString id() const override { return QStringLiteral("paste"); }
    QString title() const override { return tr("Paste"); }
    void load(Config* config) override;
    void save(Config* config) override;
    void retranslate() override;

    void restoreDefaults();

    // opacity x 100 rounded half away from zero, bounded to 10..100.
    static int opacityToPercent(double opacity);

private:
    void buildUi();
    // Fills the controls from read(key) with signals blocked.
    template <typename Read>
    void fillFrom(Read read);
    void showPercent();

    QSlider* opacity_ = nullptr;
    QLabel* opacityValue_ = nullptr;
    QDoubleSpinBox* zoomStep_ = nullptr;
    QCheckBox* rememberPosition_ = nullptr;
    QSpinBox* thumbnailSize_ = nullptr;
    QCheckBox* borderVisible_ = nullptr;
    QSpinBox* maxGroups_ = nullptr;
};

} // namespace kv
