#pragma once

#include <QList>
#include <QWidget>

class QSlider;
class QToolButton;

namespace kv::ui {

// Line width chooser: three preset dots (thin, medium, thick) and a slider.
// The width is a whole number of logical pixels inside [minimum, maximum],
// 1 to 30 unless changed.
class WidthPicker : public QWidget {
    Q_OBJECT
public:
    explicit WidthPicker(QWidget* parent = nullptr);

    int width() const;
    // Bounds the value to the range; emits only when the width changes.
    void setWidth(int width);
    // Swaps a reversed pair, keeps the minimum at 1 or more, then bounds
    // the current width to the new range.
    void setRange(int minimum, int maximum);

signals:
    void widthChanged(int width);

protected:
    bool event(QEvent* e) override;

private:
    int presetWidth(int index) const;
    void presetClicked(int index);
    void refresh();

    int width_ = 3;
    int minimum_ = 1;
    int maximum_ = 30;
    QList<QToolButton*> presets_;
    QSlider* slider_ = nullptr;
};

} // namespace kv::ui
