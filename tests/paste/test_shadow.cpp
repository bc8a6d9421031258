#include "paste/PasterShadow.h"
#include "paste/PasterWindow.h"
#include "platform/XConnection.h"

#include "ExternalTool.h"
#include "SyntheticImages.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kv;

namespace {

// A window manager and a compositor on a loaded machine can take seconds to
// map a window; the limit only ends a hang.
constexpr int kExposeMs = 30000;

// Counts the geometry and paint events a widget receives.
class EventCounter : public QObject {
public:
    int moves = 0, resizes = 0, paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        moves += e->type() == QEvent::Move;
        resizes += e->type() == QEvent::Resize;
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

ScreenInfo screen(const char* name, QRect physical, bool primary = false)
{
    return ScreenInfo{QString::fromLatin1(name), physical, physical, 1.0, primary};
}

// The glow as the user sees it, its four sides put together in one image
// of the glow's outer rectangle, at a ratio that puts every side on whole
// pixels.
QImage composed(const PasterShadow& shadow, double ratio = 1.0)
{
    QImage image((QSizeF(shadow.geometry().size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    for (PasterShadow::Side side : PasterShadow::kSides) {
        const QPointF at = QPointF(shadow.sideRect(side).topLeft() - shadow.geometry().topLeft()) * ratio;
        QImage part = shadow.sideImage(side, ratio);
        part.setDevicePixelRatio(1.0);
        p.drawImage(at, part);
    }
    return image;
}

QImage renderShadow(double intensity)
{
    PasterShadow shadow;
    shadow.setTarget(QRect(100, 100, 100, 60));
    shadow.setIntensity(intensity);
    return composed(shadow).convertToFormat(QImage::Format_ARGB32);
}

// The glow as one window over the whole frame grown by the margin painted
// it: the rings by one painter clipped to the rim, at the given ratio.
QImage fullWindowGlow(QSize frame, double intensity, double ratio)
{
    const QRect glow(QPoint(), frame.grownBy(QMargins(6, 6, 6, 6)));
    QImage image((QSizeF(glow.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setClipRegion(QRegion(glow).subtracted(QRegion(glow.adjusted(6, 6, -6, -6))));
    PasterShadow::paintRings(p, glow, intensity);
    return image;
}

// Pixels whose channels differ by more than the tolerance; the worst
// difference goes to worst.
int mismatches(const QImage& a, const QImage& b, int tolerance, int* worst = nullptr)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int count = 0, most = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            const int d = std::max({qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)),
                                    qAbs(qAlpha(p) - qAlpha(q))});
            most = std::max(most, d);
            count += d > tolerance;
        }
    if (worst)
        *worst = most;
    return count;
}

// An opaque top-level window of one colour that counts the presses it gets.
class Plate : public QWidget {
public:
    Plate(QRect geometry, QColor colour)
    {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(geometry);
        QPalette pal;
        pal.setColor(QPalette::Window, colour);
        setPalette(pal);
        setAutoFillBackground(true);
    }
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent* e) override { presses << e->position().toPoint(); }
};

// Where the X server has a window: under a window manager Qt's own idea of
// a newly mapped window's place can be stale.
QRect serverGeometry(const QWidget* w)
{
    using namespace kv::win::x;
    xcb_connection_t* c = connection();
    const auto id = xcb_window_t(w->winId());
    const auto size = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    const auto at = reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, rootWindow(c), 0, 0), nullptr));
    return size && at ? QRect(at->dst_x, at->dst_y, size->width, size->height) : QRect();
}

// Whether the screen around frame (the rim and 4 px beyond it) shows the
// one-window glow blended over below with inside filling the frame, or,
// without glow, below with inside; worst gets the largest difference.
bool screenShowsRim(QRect frame, QColor below, QColor inside, bool glow, double ratio, int* worst)
{
    const QRect area = frame.adjusted(-10, -10, 10, 10);
    QImage expected((QSizeF(area.size()) * ratio).toSize(), QImage::Format_RGB32);
    expected.setDevicePixelRatio(ratio);
    expected.fill(below);
    {
        QPainter p(&expected);
        if (glow)
            p.drawImage(QPointF(4, 4), fullWindowGlow(frame.size(), 0.0, ratio));
        p.fillRect(QRectF(frame.translated(-area.topLeft())), inside);
    }
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    return mismatches(shot, expected, 3, worst) == 0;
}

} // namespace

// The glow window and the screen lookups of the pinned images.
class PasterShadowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void targetLaysOutTheRim_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QRect>>("sides"); // top, bottom, left, right
        QTest::addColumn<QList<bool>>("shown");
        const QList<bool> all{true, true, true, true};
        QTest::newRow("frame") << QRect(10, 20, 100, 50)
                               << QList<QRect>{{4, 14, 112, 6}, {4, 70, 112, 6}, {4, 20, 6, 50}, {110, 20, 6, 50}} << all;
        QTest::newRow("one pixel") << QRect(30, 40, 1, 1)
                                   << QList<QRect>{{24, 34, 13, 6}, {24, 41, 13, 6}, {24, 40, 6, 1}, {31, 40, 6, 1}} << all;
        QTest::newRow("no height") << QRect(10, 20, 100, 0)
                                   << QList<QRect>{{4, 14, 112, 6}, {4, 20, 112, 6}, {4, 20, 6, 0}, {110, 20, 6, 0}}
                                   << QList<bool>{true, true, false, false};
        // A side wholly off the screens is not shown: a window manager
        // would pull its window onto a screen, a stray line by the paster.
        QTest::newRow("screen's top left") << QRect(0, 0, 100, 50)
                                           << QList<QRect>{{-6, -6, 112, 6}, {-6, 50, 112, 6}, {-6, 0, 6, 50}, {100, 0, 6, 50}}
                                           << QList<bool>{false, true, false, true};
    }

    void targetLaysOutTheRim()
    {
        QFETCH(QRect, frame);
        QFETCH(QList<QRect>, sides);
        QFETCH(QList<bool>, shown);
        PasterShadow shadow;
        shadow.setTarget(frame);
        QCOMPARE(shadow.geometry(), frame.adjusted(-6, -6, 6, 6));
        shadow.show();
        // The sides cover the rim once each: no pixel of the frame, no
        // pixel blended twice.
        QRegion rim;
        int area = 0;
        for (PasterShadow::Side side : PasterShadow::kSides) {
            QWidget* e = shadow.edge(side);
            QCOMPARE(shadow.sideRect(side), sides[side]);
            QCOMPARE(e->isVisible(), shown[side]);
            if (!shown[side])
                continue;
            QVERIFY(QTest::qWaitForWindowExposed(e));
            QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(e), sides[side], 10000);
        }
        for (const QRect& r : sides)
            if (!r.isEmpty())
                rim += r, area += r.width() * r.height();
        QCOMPARE(rim, QRegion(shadow.geometry()).subtracted(frame));
        int rimArea = 0;
        for (const QRect& r : rim)
            rimArea += r.width() * r.height();
        QCOMPARE(area, rimArea);

        EventCounter counter;
        for (PasterShadow::Side side : PasterShadow::kSides)
            shadow.edge(side)->installEventFilter(&counter);
        shadow.setTarget(frame);
        QCoreApplication::processEvents();
        QCOMPARE(counter.moves + counter.resizes, 0);
        shadow.hide();
        for (PasterShadow::Side side : PasterShadow::kSides)
            QVERIFY(shadow.edge(side)->isHidden());
    }

    void intensityIsClamped_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("stored");
        QTest::newRow("above one") << 2.0 << 1.0;
        QTest::newRow("negative") << -1.0 << 0.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("half") << 0.5 << 0.5;
    }

    void intensityIsClamped()
    {
        QFETCH(double, level);
        QFETCH(double, stored);
        PasterShadow shadow;
        shadow.setIntensity(0.25);
        shadow.setIntensity(level);
        QCOMPARE(shadow.intensity(), stored);
    }

    void intensityRepaintsTheRimOnlyOnChange()
    {
        PasterShadow shadow;
        shadow.setTarget(QRect(50, 50, 80, 40));
        shadow.show();
        EventCounter counters[4];
        for (PasterShadow::Side side : PasterShadow::kSides) {
            QVERIFY(QTest::qWaitForWindowExposed(shadow.edge(side)));
            shadow.edge(side)->installEventFilter(&counters[side]);
        }
        shadow.setIntensity(0.5);
        for (const EventCounter& c : counters)
            QTRY_COMPARE_WITH_TIMEOUT(c.paints, 1, 5000);
        for (EventCounter& c : counters)
            c.paints = 0;
        shadow.setIntensity(0.5);
        QTest::qWait(50); // nothing to wait for: an absent event
        for (const EventCounter& c : counters)
            QCOMPARE(c.paints, 0);
    }

    void ringPixels_data()
    {
        QTest::addColumn<double>("intensity");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("innerAlpha");
        QTest::addColumn<int>("outerAlpha");
        QTest::newRow("rest") << 0.0 << QColor(30, 144, 255) << 128 << 4;
        QTest::newRow("flash") << 1.0 << QColor(120, 188, 255) << 255 << 7;
    }

    void ringPixels()
    {
        QFETCH(double, intensity);
        QFETCH(QColor, colour);
        QFETCH(int, innerAlpha);
        QFETCH(int, outerAlpha);
        const QImage image = renderShadow(intensity);
        // Ring 1 lies just outside the frame (x = 6..105 is the frame's
        // top edge at y = 6); ring 6 five pixels further out.
        const QColor ring1 = image.pixelColor(56, 5);
        QVERIFY2(qAbs(ring1.alpha() - innerAlpha) <= 3, qPrintable(QString::number(ring1.alpha())));
        // Un-premultiplying a half-transparent pixel may move a channel by one.
        QVERIFY(qAbs(ring1.red() - colour.red()) <= 1 && qAbs(ring1.green() - colour.green()) <= 1
                && ring1.blue() == colour.blue());
        QVERIFY(qAbs(image.pixelColor(56, 0).alpha() - outerAlpha) <= 2);
        QCOMPARE(image.pixelColor(56, 30).alpha(), 0); // inside the frame
    }

    void sidesPaintWhatOneWindowPainted_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<double>("intensity");
        QTest::addColumn<double>("ratio");
        QTest::newRow("rest") << QSize(100, 60) << 0.0 << 1.0;
        QTest::newRow("mid pulse") << QSize(37, 201) << 0.63 << 1.0;
        QTest::newRow("flash, low") << QSize(300, 9) << 1.0 << 1.0;
        QTest::newRow("one pixel") << QSize(1, 1) << 0.5 << 1.0;
        QTest::newRow("4K") << QSize(3840, 2160) << 0.2 << 1.0;
        QTest::newRow("ratio 1.5") << QSize(100, 60) << 0.8 << 1.5;
        QTest::newRow("ratio 2") << QSize(51, 33) << 0.4 << 2.0;
    }

    void sidesPaintWhatOneWindowPainted()
    {
        QFETCH(QSize, frame);
        QFETCH(double, intensity);
        QFETCH(double, ratio);
        PasterShadow shadow;
        shadow.setTarget(QRect(QPoint(3, 8), frame));
        shadow.setIntensity(intensity);
        QImage reference = fullWindowGlow(frame, intensity, ratio);
        reference.setDevicePixelRatio(1.0);
        int worst = 0;
        const int differing = mismatches(composed(shadow, ratio), reference, 1, &worst);
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels, worst %2").arg(differing).arg(worst)));
    }

    // On a real screen under a compositing manager, at the screen's ratio:
    // the sides' windows blend over what lies below exactly as the one
    // window over the whole frame did, and leave the paster uncovered.
    void rimOnScreen()
    {
        QVERIFY2(compositorPresent(), "needs KV_TEST_COMPOSITOR=1");
        const QRect frame(100, 90, 160, 100); // even: whole pixels at 1.5
        const QColor below(200, 60, 40), paster(20, 160, 60);
        Plate backdrop(frame.adjusted(-40, -40, 40, 40), below);
        Plate picture(frame, paster);
        PasterShadow shadow;
        shadow.setTarget(frame);
        backdrop.show();
        picture.show();
        shadow.show();
        shadow.raise();
        picture.raise();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop, kExposeMs) && QTest::qWaitForWindowExposed(&picture, kExposeMs));
        for (PasterShadow::Side side : PasterShadow::kSides)
            QVERIFY(QTest::qWaitForWindowExposed(shadow.edge(side)));

        int worst = 0;
        QTRY_VERIFY2_WITH_TIMEOUT(screenShowsRim(frame, below, paster, true, backdrop.devicePixelRatioF(), &worst),
                                  qPrintable(QStringLiteral("worst channel difference %1").arg(worst)), 10000);
    }

    // A paster's glow goes where the paster goes, takes its opacity, and
    // leaves nothing behind when it is hidden.
    void glowFollowsItsPaster()
    {
        QVERIFY2(compositorPresent(), "needs KV_TEST_COMPOSITOR=1");
        const QColor below(200, 60, 40), inside(20, 160, 60);
        Plate backdrop(QRect(100, 100, 800, 600), below);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop, kExposeMs));
        PasterState state;
        state.pos = QPoint(200, 150);
        PasterWindow w(QStringLiteral("GLOW01"), kv::test::solidPicture(200, 100, inside), state);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, kExposeMs));
        int worst = 0;
        QString why; // what did not follow yet, for the failure message
        const auto rect = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        const auto follows = [&] {
            PasterShadow* glow = w.shadow();
            if (!glow || !glow->isVisible()) {
                why = QStringLiteral("no glow shown");
                return false;
            }
            if (glow->geometry() != w.geometry().adjusted(-6, -6, 6, 6)) {
                why = QStringLiteral("glow at %1, paster at %2 (on the server at %3)")
                          .arg(rect(glow->geometry()), rect(w.geometry()), rect(serverGeometry(&w)));
                return false;
            }
            for (PasterShadow::Side side : PasterShadow::kSides) {
                QWidget* e = glow->edge(side);
                if (serverGeometry(e) != glow->sideRect(side)) {
                    why = QStringLiteral("side %1 at %2 on the server, %3 asked")
                              .arg(int(side))
                              .arg(rect(serverGeometry(e)), rect(glow->sideRect(side)));
                    return false;
                }
                if (!qFuzzyCompare(e->windowOpacity(), w.windowOpacity())) {
                    why = QStringLiteral("side %1 opacity %2").arg(int(side)).arg(e->windowOpacity());
                    return false;
                }
            }
            const bool shown = screenShowsRim(w.geometry(), below, inside, true, 1.0, &worst);
            why = QStringLiteral("screen shows the rim of %1 off by %2 (paster on the server at %3)")
                      .arg(rect(w.geometry()))
                      .arg(worst)
                      .arg(rect(serverGeometry(&w)));
            return shown;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(follows(), qPrintable(why), 10000);

        const QRect left = w.geometry();
        QVERIFY(kv::test::xdoDrag(left.center(), left.center() + QPoint(220, 180)));
        QTRY_COMPARE_WITH_TIMEOUT(w.geometry().topLeft(), left.topLeft() + QPoint(220, 180), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(follows(), qPrintable(QStringLiteral("dragged: %1").arg(why)), 10000);
        w.zoomTo(1.5, w.geometry().center());
        QTRY_VERIFY2_WITH_TIMEOUT(follows(), qPrintable(QStringLiteral("zoomed: %1").arg(why)), 10000);
        w.rotateBy(90);
        QTRY_VERIFY2_WITH_TIMEOUT(follows(), qPrintable(QStringLiteral("turned: %1").arg(why)), 10000);
        w.stepOpacity(-1);
        QVERIFY(w.windowOpacity() < 0.96);
        for (PasterShadow::Side side : PasterShadow::kSides)
            QCOMPARE(w.shadow()->edge(side)->windowOpacity(), w.windowOpacity());

        const QRect shown = w.geometry();
        w.setManagedVisible(false);
        QTRY_VERIFY_WITH_TIMEOUT(screenShowsRim(shown, below, below, false, 1.0, &worst), 10000);
        QVERIFY(screenShowsRim(left, below, below, false, 1.0, &worst));
        w.stepOpacity(1);
        w.setManagedVisible(true);
        QTRY_VERIFY2_WITH_TIMEOUT(follows(), qPrintable(QStringLiteral("shown again: %1").arg(why)), 10000);
        w.setBorderVisible(false);
        QTRY_VERIFY_WITH_TIMEOUT(screenShowsRim(w.geometry(), below, inside, false, 1.0, &worst), 10000);
    }

    void clicksGoThroughTheRim()
    {
        const QRect frame(300, 300, 120, 80);
        Plate backdrop(frame.adjusted(-30, -30, 30, 30), Qt::gray);
        PasterShadow shadow;
        shadow.setTarget(frame);
        backdrop.show();
        shadow.show();
        shadow.raise();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop, kExposeMs));
        for (PasterShadow::Side side : PasterShadow::kSides)
            QVERIFY(QTest::qWaitForWindowExposed(shadow.edge(side)));
        const QPoint onRim(frame.left() - 3, frame.center().y()); // the left side, ring 3
        QVERIFY(kv::test::xdoClick((QPointF(onRim) * backdrop.devicePixelRatioF()).toPoint()));
        QTRY_COMPARE_WITH_TIMEOUT(backdrop.presses.size(), 1, 10000);
        QCOMPARE(backdrop.presses.first(), backdrop.mapFromGlobal(onRim));
    }

    void screenForPoint_data()
    {
        QTest::addColumn<QList<ScreenInfo>>("screens");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("expected");
        const ScreenInfo a = screen("A", QRect(0, 0, 1920, 1080), true);
        const ScreenInfo b = screen("B", QRect(1920, 0, 2560, 1440));
        const ScreenInfo c = screen("C", QRect(-1280, 0, 1280, 1024));
        QTest::newRow("in B") << QList<ScreenInfo>{a, b} << QPoint(2000, 10) << "B";
        QTest::newRow("outside, primary") << QList<ScreenInfo>{b, a} << QPoint(99999, 99999) << "A";
        QTest::newRow("outside, no primary") << QList<ScreenInfo>{c, b} << QPoint(99999, 99999) << "C";
        QTest::newRow("empty") << QList<ScreenInfo>{} << QPoint(0, 0) << "";
    }

    void screenForPoint()
    {
        QFETCH(QList<ScreenInfo>, screens);
        QFETCH(QPoint, point);
        QFETCH(QString, expected);
        const auto found = pasterScreenAt(screens, point);
        QCOMPARE(found ? found->name : QString(), expected);
    }

    void screensKeepNativeTopLeft()
    {
        // Under QT_SCALE_FACTOR the screen is scaled but its top-left is
        // where X has it; the size is the logical size times the ratio.
        const QList<ScreenInfo> screens = pasterScreens();
        QVERIFY(!screens.isEmpty());
        for (const ScreenInfo& s : screens) {
            QCOMPARE(s.physical.topLeft(), s.geometry.topLeft());
            QCOMPARE(s.physical.width(), int(std::lround(s.geometry.width() * s.devicePixelRatio)));
        }
    }
};

QTEST_MAIN(PasterShadowTest)
#include "test_shadow.moc"
