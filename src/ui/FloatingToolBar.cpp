/*
 * Places a tool bar beside an anchor rectangle within bounds and paints its rounded panel. Both
 * ways of placing go through placeRule, which needs all its arguments in one unit. Without a
 * PixelAlignedEffect the rule works in logical pixels and the widget is moved; with one,
 * everything is converted to physical pixels first and the effect receives the position instead.
 */
#include "ui/FloatingToolBar.h"

#include "ui/PixelAlignedEffect.h"
#include "ui/PaintHelpers.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace kv::ui {

namespace {

// Right and bottom are exclusive (left + width, top + height), unlike QRect::right(), which is one
// less.
struct Edges {
    double left, top, right, bottom;
};

// The placement rule, in one unit for all arguments.
QPointF placeRule(double w, double h, const Edges& anchor, const Edges& bounds, double gap)
{
    // Aligns the right edges, then keeps the bar in bounds: for a 200 wide bar, an anchor ending
    // at 500 and bounds 0 to 400, x goes from 300 to 200. The inner max keeps the upper limit from
    // falling under the lower one when the bar is wider than the bounds, which std::clamp does not
    // allow.
    const double x = std::clamp(anchor.right - w, bounds.left, std::max(bounds.left, bounds.right - w));
    // Below the anchor, else above it, else inside its bottom edge. An anchor filling bounds of 0
    // to 1080, with h 40 and gap 8, has no room outside, so y is 1080 - 8 - 40 = 1032.
    double y;
    if (anchor.bottom + gap + h <= bounds.bottom)
        y = anchor.bottom + gap;
    else if (anchor.top - gap - h >= bounds.top)
        y = anchor.top - gap - h;
    else
        y = std::max(anchor.bottom - gap - h, bounds.top);
    return {x, y};
}

Edges edgesOf(const QRectF& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Each edge scaled and rounded on its own, so both rectangles land on
// whole physical pixels.
Edges physicalEdges(const QRectF& r, double ratio)
{
    // At ratio 1.25, edges 11 and 21 become 13.75 and 26.25, so 14 and 26: a width of 12, not a
    // separately rounded 12.5.
    const Edges e = edgesOf(r);
    return {double(roundHalfAwayFromZero(e.left * ratio)), double(roundHalfAwayFromZero(e.top * ratio)),
            double(roundHalfAwayFromZero(e.right * ratio)), double(roundHalfAwayFromZero(e.bottom * ratio))};
}

} // namespace

FloatingToolBar::FloatingToolBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StyledBackground, false);
    // Without a cursor of its own the bar would show its parent's.
    setCursor(Qt::ArrowCursor);
}

FloatingToolBar::~FloatingToolBar() = default;

void FloatingToolBar::setPaintBackground(bool on)
{
    if (paintBackground_ == on)
        return;
    paintBackground_ = on;
    update();
}

QSize FloatingToolBar::placementSize() const
{
    // Until a widget is explicitly sized or laid out, size() is only Qt's default, so the size
    // hint is used for placing it.
    if (testAttribute(Qt::WA_Resized) && size().isValid() && !size().isEmpty())
        return size();
    const QSize hint = sizeHint();
    if (hint.isValid() && !hint.isEmpty())
        return hint;
    return size();
}

void FloatingToolBar::placeNear(const QRectF& anchor, const QRect& bounds)
{
    const QSize size = placementSize();
    auto* effect = qobject_cast<PixelAlignedEffect*>(graphicsEffect());
    if (!effect) {
        const QPointF p = placeRule(size.width(), size.height(), edgesOf(anchor), edgesOf(QRectF(bounds)),
                                    theme::toolBarGap());
        const QPoint target(roundHalfAwayFromZero(p.x()), roundHalfAwayFromZero(p.y()));
        // Calls that would leave the bar where it is cause no move.
        if (pos() != target)
            move(target);
        return;
    }
    const double r = devicePixelRatioF();
    const QPointF p = placeRule(roundHalfAwayFromZero(size.width() * r), roundHalfAwayFromZero(size.height() * r), physicalEdges(anchor, r),
                                physicalEdges(QRectF(bounds), r), roundHalfAwayFromZero(theme::toolBarGap() * r));
    effect->setPhysicalPos(QPoint(roundHalfAwayFromZero(p.x()), roundHalfAwayFromZero(p.y())));
}

void FloatingToolBar::placeNear(const QRect& anchor, const QRect& bounds)
{
    placeNear(QRectF(anchor), bounds);
}

bool FloatingToolBar::event(QEvent* e)
{
    const bool result = QWidget::event(e);
    // The application style sheet turns the styled background back on when
    // it polishes the widget; its fill would cover the rounded panel.
    if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_StyledBackground, false);
    return result;
}

void FloatingToolBar::paintEvent(QPaintEvent*)
{
    if (!paintBackground_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 wide outline on pixel centres, so its straight sides are
    // crisp and not cut off at the widget's edge.
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::toolBarBackground());
    p.drawRoundedRect(panel, 6, 6);
    QColor outline = theme::iconColor();
    outline.setAlpha(60);
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(panel, 6, 6);
}

} // namespace kv::ui

#include "moc_FloatingToolBar.cpp"
