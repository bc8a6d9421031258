/*
 * Draws a tool button entirely by hand: paintEvent lays down a rounded fill chosen by
 * backgroundColor, then a focus ring, then the icon, without calling the base class's painting.
 * The enter and leave handlers keep hovered_ and ask for a repaint before passing the event on.
 * The icon is tinted with the theme colour of the moment, so changeEvent replaces the
 * constructor's icon when the style changes.
 */
#include "ui/IconButton.h"

#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QPainter>

namespace kv::ui {

namespace {

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

} // namespace

IconButton::IconButton(const QString& iconName, const QString& toolTip, QWidget* parent)
    : QToolButton(parent)
    , iconName_(iconName)
{
    setAutoRaise(true);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setIcon(icons::svg(iconName_, theme::iconColor()));
    setIconSize(QSize(20, 20));
    setFixedSize(30, 30);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

QString IconButton::iconName() const { return iconName_; }

void IconButton::enterEvent(QEnterEvent* e)
{
    hovered_ = true;
    update();
    QToolButton::enterEvent(e);
}

void IconButton::leaveEvent(QEvent* e)
{
    hovered_ = false;
    update();
    QToolButton::leaveEvent(e);
}

void IconButton::changeEvent(QEvent* e)
{
    // A new application style sheet (a theme switch) arrives as a style
    // change: recolour the icon.
    if (e->type() == QEvent::StyleChange)
        setIcon(icons::svg(iconName_, theme::iconColor()));
    QToolButton::changeEvent(e);
}

// The first matching state wins: a disabled button gets no fill even under the mouse, and a
// pressed one shows the stronger tint although it may be checked or hovered too. An invalid colour
// stands for no fill, which paintEvent tests for.
QColor IconButton::backgroundColor() const
{
    if (!isEnabled())
        return {};
    if (isDown())
        return withAlpha(theme::accent(), 210);
    if (isChecked())
        return withAlpha(theme::accent(), 170);
    if (hovered_ || underMouse())
        return withAlpha(theme::iconColor(), 45);
    return {};
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();

    const QColor bg = backgroundColor();
    if (bg.isValid() && bg.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
    }
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(theme::accent(), 200), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel in, the one-wide outline lies wholly inside the widget instead of losing
        // its outer half at the edge.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }

    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : isDown() ? QIcon::Active : QIcon::Normal;
    const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;
    QRect iconRect(QPoint(), iconSize());
    iconRect.moveCenter(rect().center());
    icon().paint(&p, iconRect, Qt::AlignCenter, mode, state);
}

} // namespace kv::ui

#include "moc_IconButton.cpp"
