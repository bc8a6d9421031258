#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

class QComboBox;
class QSpinBox;

namespace kv {

class SelectionModel;

// The modal dialog for an exact selection size in physical pixels: width and
// height boxes ("resizeWidth", "resizeHeight") bounded by a maximum, and a
// combo of common sizes that fit ("resizePresets").
class ResizeDialog : public QDialog {
    Q_OBJECT

public:
    ResizeDialog(QSize current, QSize maximum, QWidget* parent = nullptr);

    QSize size() const;

    // Runs the dialog modally; the typed size when accepted, else current.
    static QSize getSize(QSize current, QSize maximum, QWidget* parent, bool* ok);

private:
    void choosePreset(int index);

    QSpinBox* widthBox_ = nullptr;
    QSpinBox* heightBox_ = nullptr;
    QComboBox* presets_ = nullptr;
};

// The selection's top-left with the new size, pushed back inside the bounds
// (right and bottom first, then left and top) and cut to them; null bounds
// leave it where it is.
QRect placeExactSize(const QRect& selection, QSize size, const QRect& bounds);

// The overlay's exact-size step: asks for a size for the model's selection
// (the bounds' size is the maximum) and applies it. True when the selection
// changed: not without a selection, after a cancel, for the same size, nor
// while annotating (the model then ignores new selections).
bool askExactSize(SelectionModel& model, QWidget* parent);

} // namespace kv
