#pragma once

#include "platform/PlatformInterfaces.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace kv {

// The glow around a pinned image: a click-through, focus-less tool window
// 6 logical pixels larger than the paster on every side that draws six
// soft rings in the accent colour, brighter while the paster pulses.
class PasterShadow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMargin = 6;

    explicit PasterShadow(QWidget* parent = nullptr);
    ~PasterShadow() override;

    // The geometry becomes frame grown by the margin; no-op when unchanged.
    void setTarget(const QRect& frame);
    // Clamped to 0..1, not a number gives 0; repaints only on a change.
    void setIntensity(double level);
    double intensity() const { return intensity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double intensity_ = 0;
};

// The accent colour lightened by 0.4 x intensity, and the alpha (0..1) of
// ring i (1 innermost .. 6) at that intensity.
QColor glowColor(double intensity);
double glowRingAlpha(int ring, double intensity);

// One record per application screen, in Qt's order. On X11 Qt keeps each
// screen's native top-left and scales only its size, so the physical
// rectangle is the logical top-left with the size times the ratio.
QList<ScreenInfo> pasterScreens();
// The screen whose physical rectangle holds the point, else the primary,
// else the first; none for an empty list.
std::optional<ScreenInfo> pasterScreenAt(const QList<ScreenInfo>& screens, QPoint physical);

// True when a compositing manager owns _NET_WM_CM_S<n> of the default
// screen: translucent windows then blend instead of showing black. Asked
// once per process; off X11 it is assumed present.
bool compositorPresent();

} // namespace kv
