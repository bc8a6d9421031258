#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QToolButton;

namespace kv::ui {

// Twelve swatches in two rows of six and a button for the standard colour
// dialog. The last swatch is the custom slot: a colour that no swatch shows
// replaces it, so the current colour is always visible and checked.
class ColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit ColorPicker(QWidget* parent = nullptr);

    QColor color() const;
    // Stores any colour, invalid ones too; emits only on a real change.
    void setColor(const QColor& color);

signals:
    void colorChanged(QColor color);

protected:
    bool event(QEvent* e) override;

private:
    void swatchClicked(int index);
    void chooseMore();
    void refresh();
    void adoptAsCustom(const QColor& color);

    QColor color_{255, 0, 0};
    QList<QColor> swatchColors_;
    QList<QToolButton*> swatches_;
    QToolButton* more_ = nullptr;
};

} // namespace kv::ui
