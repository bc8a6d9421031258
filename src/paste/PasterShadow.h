#pragma once

#include "platform/PlatformInterfaces.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace kv {

class ShadowEdge;

// The glow around a pinned image: six soft rings in the accent colour in a
// 6 logical pixel rim around the paster, brighter while the paster pulses.
// The rim is shown by four click-through, focus-less, translucent tool
// windows, one per side (the top and bottom ones hold the corners), so a
// glow costs the rim's pixels and not a window as large as the picture.
class PasterShadow : public QObject {
    Q_OBJECT
public:
    static constexpr int kMargin = 6;
    enum Side { Top, Bottom, Left, Right };
    static constexpr Side kSides[] = {Top, Bottom, Left, Right};

    explicit PasterShadow(QObject* parent = nullptr);
    ~PasterShadow() override;

    // The glow's outer rectangle becomes frame grown by the margin; no-op
    // when unchanged.
    void setTarget(const QRect& frame);
    QRect geometry() const { return geometry_; }
    // Clamped to 0..1, not a number gives 0; repaints the rim only on a change.
    void setIntensity(double level);
    double intensity() const { return intensity_; }
    void setWindowOpacity(double level);

    void show();
    void hide();
    // Raises the rim's windows; the paster raises itself after them.
    void raise();
    bool isVisible() const { return shown_; }
    bool isHidden() const { return !shown_; }

    // The window holding one side of the rim, and where it lies.
    QWidget* edge(Side side) const;
    QRect sideRect(Side side) const;
    // Paints the rings of the glow whose outer rectangle is glow, in its
    // own coordinates; a painter on a smaller device paints what falls on it.
    static void paintRings(QPainter& painter, const QRect& glow, double intensity);
    // One side's pixels at the device ratio (rounded up to whole pixels).
    QImage sideImage(Side side, double ratio) const;

private:
    bool showsSide(Side side) const;
    // The rings over part (device pixels) of a side's image.
    QImage paintedPart(Side side, const QRect& part, double ratio) const;

    std::unique_ptr<ShadowEdge> edges_[4];
    QRect geometry_;
    double intensity_ = 0;
    bool shown_ = false;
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
