#pragma once

#include "platform/PlatformInterfaces.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

namespace kv {

// The magnifier's layout in logical pixels: the widget, and the 30 x 30
// source pixels shown at x4 in the view at (4, 4).
inline constexpr QSize kMagnifierSize{128, 164};
inline constexpr int kMagnifierSource = 30;
inline constexpr int kMagnifierZoom = 4;

// The capture's pixel under a physical desktop point; invalid outside it.
QColor captureColorAt(const QImage& capture, const QRect& captureRect, QPoint physical);
// "#1E90FF", or "rgb(30, 144, 255)" when hex is false; empty for an invalid colour.
QString colorText(const QColor& color, bool hex);

// Paints the magnifier into a 128 x 164 logical area at the painter's origin:
// the pixels around the cursor enlarged with a grid and a crosshair in the
// accent colour, the cursor's physical coordinates and its colour. ratio is
// the target's device pixel ratio: source pixels become blocks of round(4 x
// ratio) device pixels and lines round(ratio) device pixels wide, so every
// block stays crisp at 1.25, 1.5 or 2.
void paintMagnifier(QPainter& painter, const QImage& capture, const QRect& captureRect, QPoint cursor, bool hexColor,
                    qreal ratio);

// The overlay's magnifier: holds what it shows and paints it; never takes a click.
class Magnifier : public QWidget {
    Q_OBJECT

public:
    explicit Magnifier(QWidget* parent = nullptr);

    // The capture's image must be at device pixel ratio 1.
    void setCapture(const CaptureResult& capture);
    void setCursorPos(QPoint physical);
    void setHexColor(bool on);

    QColor colorAt() const;
    QString colorText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QRect imageRect_;
    QPoint cursorPos_;
    bool hexColor_ = true;
};

// The selection's physical position and size; a left press asks for the
// exact-size dialog.
class SizeLabel : public QLabel {
    Q_OBJECT

public:
    explicit SizeLabel(QWidget* parent = nullptr);

    // "x, y  w x h"; an unchanged text does nothing.
    void setRect(const QRect& r);

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace kv
