#pragma once

#include "core/ScreenGeometry.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace kv::ui {

// A transparent square canvas of `logicalSize` at `ratio`, so icons drawn
// into it stay sharp on that screen.
inline QPixmap transparentCanvas(int logicalSize, double ratio)
{
    const int px = roundHalfAwayFromZero(logicalSize * ratio);
    QPixmap pm(px, px);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

// The checkable, auto-raised preset button of the colour and width pickers.
inline QToolButton* makePresetButton(QWidget* parent, int side, int iconSide)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFixedSize(side, side);
    b->setIconSize(QSize(iconSide, iconSide));
    return b;
}

} // namespace kv::ui
