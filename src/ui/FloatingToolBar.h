#pragma once

#include <QRect>
#include <QRectF>
#include <QWidget>

namespace kv::ui {

// A translucent rounded panel in the theme's tool-bar colours that floats
// over a captured image and places itself next to a rectangle (usually the
// selection). Base of the annotation tool bar.
class FloatingToolBar : public QWidget {
    Q_OBJECT
public:
    explicit FloatingToolBar(QWidget* parent = nullptr);
    ~FloatingToolBar() override;

    // Off for a bar nested inside another: its children still paint.
    void setPaintBackground(bool on);

    // Right-aligned with the anchor, below it when there is room inside
    // `bounds`, else above it, else inside its bottom edge; both rectangles
    // are in the coordinates of the bar's position. With a
    // PixelAlignedEffect installed the placement is made in whole physical
    // pixels. The bar is not resized.
    void placeNear(const QRectF& anchor, const QRect& bounds);
    void placeNear(const QRect& anchor, const QRect& bounds);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QSize placementSize() const;

    bool paintBackground_ = true;
};

} // namespace kv::ui
