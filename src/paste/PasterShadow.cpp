/*
 * Shows a glow around a rectangle with one window per side, and answers questions about screens
 * and the compositor for pinned images. Setting the target or showing the glow places the side
 * windows; when one repaints, it asks the glow for its side's pixels, built from the current
 * geometry and intensity. To keep this cheap, only the ends of a long side and one line across it
 * are painted and the rest is copied. Whether the glow is wanted is remembered apart from the
 * visibility of each window, since a side may have to stay hidden.
 */
#include "paste/PasterShadow.h"

#include "core/ScreenGeometry.h"
#include "platform/Screens.h"
#include "platform/XConnection.h"
#include "paste/PasterState.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <cstring>

namespace kv {

namespace {

// Copies src into dst with its top-left at device pixel at.
void blit(QImage& dst, const QImage& src, QPoint at)
{
    // Both images must have 4 bytes per pixel and src must fit into dst at that place: the rows
    // are copied without any bounds check.
    const qsizetype bytes = qsizetype(src.width()) * 4;
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(dst.scanLine(at.y() + y) + qsizetype(at.x()) * 4, src.constScanLine(y), size_t(bytes));
}

} // namespace

// One side of the rim: a window that shows the part of the rings lying
// within it.
class ShadowEdge : public QWidget {
public:
    // The window has no parent widget; the glow holds it in a unique_ptr and so outlives it, which
    // keeps the reference valid.
    ShadowEdge(const PasterShadow& glow, PasterShadow::Side side)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                               | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
        , glow_(glow)
        , side_(side)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Together with the focus flags this lets the rim appear without taking the keyboard from
        // the active window.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("pasterShadow"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The image carries its device ratio, so drawn at the origin it covers the window in
        // logical pixels without being resampled.
        p.drawImage(QPointF(), glow_.sideImage(side_, devicePixelRatioF()));
    }

private:
    const PasterShadow& glow_;
    const PasterShadow::Side side_;
};

PasterShadow::PasterShadow(QObject* parent)
    : QObject(parent)
{
    for (Side side : kSides)
        edges_[side] = std::make_unique<ShadowEdge>(*this, side);
}

// Defined here because destroying the unique_ptrs needs the complete ShadowEdge type, which the
// header only declares.
PasterShadow::~PasterShadow() = default;

QWidget* PasterShadow::edge(Side side) const
{
    return edges_[side].get();
}

// Cuts the outer rectangle into four strips that do not overlap as long as it is at least two
// margins high. A 100x50 frame gives an outer 112x62: top and bottom are 112x6, left and right
// 6x50, starting below the top strip.
QRect PasterShadow::sideRect(Side side) const
{
    const QRect g = geometry_;
    const int inner = std::max(0, g.height() - 2 * kMargin);
    switch (side) {
    case Top:
        return QRect(g.left(), g.top(), g.width(), kMargin);
    case Bottom:
        // QRect's bottom() is the last row inside, hence the + 1: with top 0 and height 62 it is
        // 61, and the strip starts at 56.
        return QRect(g.left(), g.bottom() - kMargin + 1, g.width(), kMargin);
    case Left:
        return QRect(g.left(), g.top() + kMargin, kMargin, inner);
    case Right:
        return QRect(g.right() - kMargin + 1, g.top() + kMargin, kMargin, inner);
    }
    return {};
}

bool PasterShadow::showsSide(Side side) const
{
    // A side without room (a frame without height) stays hidden, and so
    // does one wholly off the screens: a window manager would pull that
    // window onto a screen, away from its paster.
    const QRect r = sideRect(side);
    if (r.isEmpty())
        return false;
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(), [&r](const QScreen* s) { return s->geometry().intersects(r); });
}

void PasterShadow::setTarget(const QRect& frame)
{
    const QRect wanted = frame.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    if (geometry_ == wanted)
        return;
    // Must be set before the loop, since sideRect and showsSide read it.
    geometry_ = wanted;
    for (Side side : kSides) {
        edges_[side]->setGeometry(sideRect(side));
        // Decided anew on each move, because a side can come onto a screen or leave the last one
        // it touched.
        edges_[side]->setVisible(shown_ && showsSide(side));
    }
}

void PasterShadow::setIntensity(double level)
{
    // The test for not a number comes first because clamp would let such a value through.
    const double v = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    // Compared with the last value taken over, so steps too small to count still add up to a
    // repaint.
    if (fuzzyEqual(v, intensity_))
        return;
    intensity_ = v;
    for (auto& e : edges_)
        e->update();
}

void PasterShadow::setWindowOpacity(double level)
{
    for (auto& e : edges_)
        e->setWindowOpacity(level);
}

void PasterShadow::show()
{
    // Kept even when no side can be shown, so that a later setTarget onto a screen brings the
    // sides up.
    shown_ = true;
    for (Side side : kSides)
        edges_[side]->setVisible(showsSide(side));
}

void PasterShadow::hide()
{
    shown_ = false;
    for (auto& e : edges_)
        e->hide();
}

void PasterShadow::raise()
{
    for (auto& e : edges_)
        if (e->isVisible())
            e->raise();
}

// Moves each channel towards 255 by up to 40 %: a channel of 100 stays 100 at intensity 0 and
// becomes 162 at 1.
QColor glowColor(double intensity)
{
    const QColor a = theme::accent();
    const auto lift = [intensity](int c) { return roundHalfAwayFromZero(c + (255 - c) * intensity * 0.4); };
    return QColor(lift(a.red()), lift(a.green()), lift(a.blue()));
}

// Falls off with the square of the distance and doubles from intensity 0 to 1: ring 1 goes from
// 0.5 to 1, ring 4 (t = 0.5) from 0.125 to 0.25.
double glowRingAlpha(int ring, double intensity)
{
    const double t = 1.0 - (ring - 1) / 6.0;
    return t * t * (0.5 + 0.5 * intensity);
}

void PasterShadow::paintRings(QPainter& p, const QRect& glow, double intensity)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // The base is the paster's frame; every ring lies outside it.
    const QRectF base = QRectF(glow).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    QColor c = glowColor(intensity);
    for (int i = 1; i <= 6; ++i) {
        c.setAlphaF(float(glowRingAlpha(i, intensity)));
        p.setPen(QPen(c, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // The pen is 1 wide and centred on the path, so ring 1 covers 0 to 1 outside the frame and
        // ring 6 covers 5 to 6, just filling the margin. Using the same value as radius centres
        // the arcs on the frame's corners.
        const double grow = i - 0.5;
        p.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), grow, grow, Qt::AbsoluteSize);
    }
}

QImage PasterShadow::paintedPart(Side side, const QRect& part, double ratio) const
{
    QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Moves the glow's origin to where it lies seen from this part. The side's offset is logical,
    // while the part's is in device pixels and must be divided by the ratio.
    p.translate(QPointF(geometry_.topLeft() - sideRect(side).topLeft()) - QPointF(part.topLeft()) / ratio);
    paintRings(p, QRect(QPoint(), geometry_.size()), intensity_);
    return image;
}

QImage PasterShadow::sideImage(Side side, double ratio) const
{
    const QSizeF logical = sideRect(side).size();
    QImage image(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A side without area gives a null image, which has no rows to write to.
    if (image.isNull())
        return image;
    // Along a side the rings run straight: between its ends every row of a
    // left or right side, and every column of a top or bottom side, is the
    // same. Only the ends (a corner's arcs, or where they meet the straight
    // rings) and one line across are painted (a painter sends long runs of
    // spans through a thread pool: painting a 4K rim whole took 20 ms), the
    // rest is copied.
    const bool across = side == Left || side == Right;
    const int length = across ? image.height() : image.width();
    // The margin in device pixels plus one to spare: 6 at ratio 1.25 is 7.5, so 8 + 1 = 9.
    const int end = int(std::ceil(kMargin * ratio)) + 1;
    // Too short to have a stretch worth copying between its ends: at ratio 1 an end is 7, so
    // lengths up to 15 are painted whole.
    if (length <= 2 * end + 1) {
        blit(image, paintedPart(side, image.rect(), ratio), QPoint());
        return image;
    }
    const auto part = [&](int from, int count) {
        return across ? QRect(0, from, image.width(), count) : QRect(from, 0, count, image.height());
    };
    for (const QRect& r : {part(0, end), part(length - end, end)})
        blit(image, paintedPart(side, r, ratio), r.topLeft());
    // Beyond the limit above, the middle always lies between the two ends.
    const QImage line = paintedPart(side, part(length / 2, 1), ratio);
    if (across) {
        for (int y = end; y < length - end; ++y)
            blit(image, line, QPoint(0, y));
        return image;
    }
    // The line is a single pixel wide here, so the first pixel of its row y is the colour for that
    // whole row.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row + end, row + length - end, *reinterpret_cast<const QRgb*>(line.constScanLine(y)));
    }
    return image;
}

QList<ScreenInfo> pasterScreens()
{
    QList<ScreenInfo> list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        ScreenInfo s;
        s.name = screen->name();
        s.geometry = screen->geometry();
        s.devicePixelRatio = usableRatio(screen->devicePixelRatio());
        // Only the size is scaled: a 1280x720 screen at (1920, 0) with ratio 1.5 becomes
        // 1920x1080, still at (1920, 0).
        s.physical = QRect(s.geometry.topLeft(), QSize(roundHalfAwayFromZero(s.geometry.width() * s.devicePixelRatio),
                                                       roundHalfAwayFromZero(s.geometry.height() * s.devicePixelRatio)));
        s.primary = screen == primary;
        list.append(s);
    }
    return list;
}

// Returns a copy, so the result stays valid after the list is gone.
std::optional<ScreenInfo> pasterScreenAt(const QList<ScreenInfo>& screens, QPoint physical)
{
    if (const ScreenInfo* s = screenAtPhysical(screens, physical))
        return *s;
    for (const ScreenInfo& s : screens)
        if (s.primary)
            return s;
    if (!screens.isEmpty())
        return screens.first();
    return std::nullopt;
}

bool compositorPresent()
{
    // The first answer holds for the whole process, even if a compositor starts or stops later.
    static const bool present = [] {
        xcb_connection_t* c = win::x::connection();
        // Without an X connection the answer is yes on other platforms, but no when Qt itself runs
        // on xcb.
        if (!c)
            return QGuiApplication::platformName() != QLatin1String("xcb");
        // DISPLAY is ":N" or ":N.S"; S is the screen, 0 when absent.
        const QByteArray display = qgetenv("DISPLAY");
        const int colon = display.lastIndexOf(':');
        const int dot = display.lastIndexOf('.');
        // A dot counts only after the colon, as dots before it belong to a host name: ":1.2" gives
        // 2, "a.b:0" gives 0.
        const int screen = colon >= 0 && dot > colon ? display.mid(dot + 1).toInt() : 0;
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        const xcb_atom_t atom = win::x::atom(c, name.constData());
        auto owner = win::x::reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
        // A failed request gives no reply and counts as no compositor.
        return owner && owner->owner != XCB_NONE;
    }();
    return present;
}

} // namespace kv

#include "moc_PasterShadow.cpp"
