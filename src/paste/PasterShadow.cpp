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

namespace kv {

PasterShadow::PasterShadow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                          | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("pasterShadow"));
}

PasterShadow::~PasterShadow() = default;

void PasterShadow::setTarget(const QRect& frame)
{
    const QRect wanted = frame.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    if (geometry() != wanted)
        setGeometry(wanted);
}

void PasterShadow::setIntensity(double level)
{
    const double v = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    if (fuzzyEqual(v, intensity_))
        return;
    intensity_ = v;
    update();
}

QColor glowColor(double intensity)
{
    const QColor a = theme::accent();
    const auto lift = [intensity](int c) { return roundHalfAwayFromZero(c + (255 - c) * intensity * 0.4); };
    return QColor(lift(a.red()), lift(a.green()), lift(a.blue()));
}

double glowRingAlpha(int ring, double intensity)
{
    const double t = 1.0 - (ring - 1) / 6.0;
    return t * t * (0.5 + 0.5 * intensity);
}

void PasterShadow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const QRectF base = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Only the rim is ever painted: the inside lies under the paster, and
    // a full-size clip keeps a 4K glow from touching millions of pixels.
    p.setClipRegion(QRegion(rect()).subtracted(QRegion(base.toRect())));
    QColor c = glowColor(intensity_);
    for (int i = 1; i <= 6; ++i) {
        c.setAlphaF(float(glowRingAlpha(i, intensity_)));
        p.setPen(QPen(c, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const double grow = i - 0.5;
        p.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), grow, grow, Qt::AbsoluteSize);
    }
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
        s.physical = QRect(s.geometry.topLeft(), QSize(roundHalfAwayFromZero(s.geometry.width() * s.devicePixelRatio),
                                                       roundHalfAwayFromZero(s.geometry.height() * s.devicePixelRatio)));
        s.primary = screen == primary;
        list.append(s);
    }
    return list;
}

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
    static const bool present = [] {
        xcb_connection_t* c = win::x::connection();
        if (!c)
            return QGuiApplication::platformName() != QLatin1String("xcb");
        // DISPLAY is ":N" or ":N.S"; S is the screen, 0 when absent.
        const QByteArray display = qgetenv("DISPLAY");
        const int colon = display.lastIndexOf(':');
        const int dot = display.lastIndexOf('.');
        const int screen = colon >= 0 && dot > colon ? display.mid(dot + 1).toInt() : 0;
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        const xcb_atom_t atom = win::x::atom(c, name.constData());
        auto owner = win::x::reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
        return owner && owner->owner != XCB_NONE;
    }();
    return present;
}

} // namespace kv
