#pragma once

#include <QGraphicsEffect>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kv::ui {

// Paints its widget at whole device pixels and lets the owner put it at an
// exact physical pixel position. At fractional scale factors a whole logical
// position can start inside a physical pixel; with this effect a tool bar
// or label lines up with the physical grid of the captured image below.
class PixelAlignedEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // `target` becomes the parent; the owner installs the effect on it.
    explicit PixelAlignedEffect(QWidget* target);

    // Moves the target to the logical position nearest to `physical` and
    // draws it so that its pixels start exactly there.
    void setPhysicalPos(const QPoint& physical);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    QPointer<QWidget> target_;
    std::optional<QPoint> physical_;
};

} // namespace kv::ui
