// Floating tool bar placement and painting, and the pixel-aligned effect.
// Runs at scale factors 1 and 1.5 (see CMakeLists.txt).
#include "TestSupport.h"
#include "ui/FloatingToolBar.h"
#include "ui/PixelAlignedEffect.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QtTest>

using kv::ui::FloatingToolBar;
using kv::ui::PixelAlignedEffect;

namespace {

const QColor kGround(0, 200, 0);

// A solid, unstyled backdrop: the bar's panel is what differs from it.
class Backdrop : public QWidget {
public:
    // With this attribute Qt does not erase the widget before a paint, so paintEvent has to cover
    // the whole rect itself, which it does.
    Backdrop() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kGround); }
};

// Counts the paints that reach the effect and then lets the base class draw as usual, so a test
// can tell a real repaint from a request that was dropped.
class CountingEffect : public PixelAlignedEffect {
public:
    using PixelAlignedEffect::PixelAlignedEffect;
    int draws = 0;

protected:
    void draw(QPainter* painter) override
    {
        ++draws;
        PixelAlignedEffect::draw(painter);
    }
};

// Each channel may be off by up to 2, so small colour rounding on the way to the screen still
// counts as backdrop: (2, 198, 0) is ground, (3, 200, 0) is not.
bool isGround(QRgb px)
{
    return qAbs(qRed(px) - kGround.red()) < 3 && qAbs(qGreen(px) - kGround.green()) < 3
           && qAbs(qBlue(px) - kGround.blue()) < 3;
}

double screenRatio()
{
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

} // namespace

class FloatingToolBarTest : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void placementUsesSizeHintUntilResized();
    void placementWithEffectIsPhysical();
    void effectPutsPanelOnExactPhysicalPixel();
    void samePhysicalPositionRepaintsOnce();
    void deadTargetIsIgnored();
    void panelSurvivesStyleSheetBackground();
};

// The expected positions are for the 240 x 40 bar made in placement() and a gap of 8. The bar goes
// below the anchor if it fits there, else above, else inside the anchor's bottom edge. Its right
// edge lines up with the anchor's, and the result is then kept within bounds.
void FloatingToolBarTest::placement_data()
{
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QPoint>("expected");
    QTest::addColumn<QRect>("bounds");
    const QRect screen(0, 0, 1920, 1080);
    // Right edges meet at 400, so x = 400 - 240 = 160; the anchor ends at 300, so y = 300 + 8 =
    // 308.
    QTest::newRow("below") << QRectF(100, 100, 300, 200) << QPoint(160, 308) << screen;
    // Below, the bar would end at 1060 + 8 + 40 = 1108, past 1080, so it goes above: 860 - 8 - 40
    // = 812.
    QTest::newRow("above, no room below") << QRectF(100, 860, 300, 200) << QPoint(160, 812) << screen;
    QTest::newRow("inside, anchor fills bounds") << QRectF(0, 0, 1920, 1080) << QPoint(1680, 1032) << screen;
    // Right alignment gives 100 - 240 = -140, which is moved to the left bound, 0.
    QTest::newRow("anchor narrower than bar at left edge") << QRectF(0, 100, 100, 50) << QPoint(0, 158) << screen;
    // The anchor ends at 2100, so x would be 1860; the bar must end at 1920, which leaves 1680.
    QTest::newRow("right edge beyond bounds") << QRectF(1800, 100, 300, 50) << QPoint(1680, 158) << screen;
    // x = 400.4 - 240 = 160.4 and y = 300.3 + 8 = 308.3, each rounded to the nearest whole
    // position.
    QTest::newRow("fractional anchor rounds") << QRectF(100.4, 100, 300, 200.3) << QPoint(160, 308) << screen;
    // Neither side has room in a height of 60, and inside the anchor y = 30 - 8 - 40 = -18, so the
    // top bound wins.
    QTest::newRow("inside, clamped to bounds top") << QRectF(0, 0, 1920, 30) << QPoint(1680, 0) << QRect(0, 0, 1920, 60);
    // A bar of 240 cannot fit a width of 100. The left bound takes precedence, so the bar starts
    // at 5 and runs out on the right.
    QTest::newRow("bounds narrower than bar") << QRectF(10, 10, 50, 20) << QPoint(5, 38) << QRect(5, 0, 100, 500);
    QTest::newRow("tall anchor: inside its bottom edge") << QRectF(500, 10, 100, 1065) << QPoint(360, 1027) << screen;
}

void FloatingToolBarTest::placement()
{
    QFETCH(QRectF, anchor);
    QFETCH(QPoint, expected);
    QFETCH(QRect, bounds);
    FloatingToolBar bar;
    bar.setFixedSize(240, 40);
    bar.placeNear(anchor, bounds);
    QCOMPARE(bar.pos(), expected);
    // The integer overload covers the same pixels.
    if (anchor == anchor.toRect()) {
        // Moved away first, so that the position left by the first call cannot pass for the result
        // of the second.
        bar.move(0, 0);
        bar.placeNear(anchor.toRect(), bounds);
        QCOMPARE(bar.pos(), expected);
    }
}

// A bar that was never resized is placed by its size hint, here the child's 100 x 20 as the
// margins are zero: x = 400 - 100 = 300. After resize(50, 10) the real size counts: x = 400 - 50 =
// 350.
void FloatingToolBarTest::placementUsesSizeHintUntilResized()
{
    FloatingToolBar bar;
    auto* child = new QWidget(&bar);
    child->setFixedSize(100, 20);
    auto* layout = new QHBoxLayout(&bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    bar.placeNear(QRect(100, 100, 300, 200), QRect(0, 0, 1920, 1080));
    QCOMPARE(bar.pos(), QPoint(300, 308));
    bar.resize(50, 10);
    bar.placeNear(QRect(100, 100, 300, 200), QRect(0, 0, 1920, 1080));
    QCOMPARE(bar.pos(), QPoint(350, 308));
}

void FloatingToolBarTest::placementWithEffectIsPhysical()
{
    const double r = screenRatio();
    if (r != 1.0 && r != 1.5)
        QSKIP("expectations are for scale factors 1 and 1.5");
    Backdrop backdrop;
    // Divided by the ratio, the backdrop covers 1920 x 1080 physical pixels at either scale
    // factor.
    backdrop.resize(1920 / r, 1080 / r);
    auto* bar = new FloatingToolBar(&backdrop);
    bar->setFixedSize(240, 40);
    bar->setGraphicsEffect(new PixelAlignedEffect(bar));
    bar->placeNear(QRect(100, 100, 300, 200), QRect(0, 0, 1920, 1080));
    QCOMPARE(bar->pos(), QPoint(160, 308));
    // At 1.5 the same placement in physical pixels: 360 x 60 bar, gap 12,
    // anchor 150,150 - 600,450: (240, 462), which is logical (160, 308).
    // A fractional anchor shows the work is done in physical pixels.
    bar->placeNear(QRectF(100, 100, 300, 200.4), QRect(0, 0, 1920, 1080));
    // At 1.5 the anchor ends at 300.4 * 1.5 = 450.6; with the gap of 12 that is 462.6, rounded to
    // 463, which is logical 308.67 and so 309. At 1 it is 308.4, rounded to 308.
    QCOMPARE(bar->pos(), r == 1.5 ? QPoint(160, 309) : QPoint(160, 308));
}

void FloatingToolBarTest::effectPutsPanelOnExactPhysicalPixel()
{
    Backdrop backdrop;
    backdrop.setWindowFlag(Qt::FramelessWindowHint);
    backdrop.setGeometry(0, 0, 600, 400);
    auto* bar = new FloatingToolBar(&backdrop);
    bar->setFixedSize(120, 40);
    bar->setGraphicsEffect(new PixelAlignedEffect(bar));
    // At 1.5, 238 is no whole logical pixel: the nearest logical position
    // (159) starts at 238.5, which plain snapping would put on 239.
    const QPoint physical(238, 160);
    static_cast<PixelAlignedEffect*>(bar->graphicsEffect())->setPhysicalPos(physical);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

    // The first pixel of the panel, left to right and top to bottom, through
    // the middle of the bar; (-1, -1) while the window shows no panel yet.
    const auto panelStart = [&] {
        const QImage shot = backdrop.screen()->grabWindow(backdrop.winId()).toImage();
        // These offsets are half the bar's 180 x 60 physical pixels at 1.5. At 1 the bar is 120 x
        // 40, and both scan lines still cross it.
        const int midY = physical.y() + 30, midX = physical.x() + 90;
        QPoint first(-1, -1);
        for (int x = 0; x < shot.width() && first.x() < 0; ++x)
            if (!isGround(shot.pixel(x, midY)))
                first.setX(x);
        for (int y = 0; y < shot.height() && first.y() < 0; ++y)
            if (!isGround(shot.pixel(midX, y)))
                first.setY(y);
        return first;
    };
    // Retried, because the first frames of a newly exposed window may not show the bar yet.
    QTRY_COMPARE(panelStart(), physical);
}

void FloatingToolBarTest::samePhysicalPositionRepaintsOnce()
{
    Backdrop backdrop;
    backdrop.resize(400, 300);
    auto* bar = new FloatingToolBar(&backdrop);
    bar->setFixedSize(100, 30);
    auto* effect = new CountingEffect(bar);
    bar->setGraphicsEffect(effect);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

    // A repaint that setPhysicalPos asks for is a posted update request:
    // delivering the posted events runs it, while expose events from the X
    // server (which may come at any time) are left alone.
    const auto drawsAfter = [effect](const QPoint& physical) {
        // Flushes updates still pending from before, so that they are not counted as the work of
        // setPhysicalPos.
        QCoreApplication::sendPostedEvents();
        effect->draws = 0;
        effect->setPhysicalPos(physical);
        QCoreApplication::sendPostedEvents();
        return effect->draws;
    };
    QVERIFY(drawsAfter(QPoint(30, 45)) > 0);
    const QPoint placed = bar->pos();
    QCOMPARE(drawsAfter(QPoint(30, 45)), 0);
    QCOMPARE(bar->pos(), placed);
    // A step of one physical pixel must repaint, even though it is less than one logical pixel at
    // 1.5.
    QVERIFY(drawsAfter(QPoint(31, 45)) > 0);
}

void FloatingToolBarTest::deadTargetIsIgnored()
{
    QObject keeper;
    auto* target = new QWidget;
    auto* effect = new PixelAlignedEffect(target);
    // Under keeper the effect is no longer a child of target, so it outlives the delete below and
    // is freed with keeper.
    effect->setParent(&keeper);
    delete target;
    effect->setPhysicalPos(QPoint(10, 10)); // must not touch the dead widget
    // The bounds still work without a target: one pixel is added on each side, so 10 becomes 12.
    QCOMPARE(effect->boundingRectFor(QRectF(0, 0, 10, 10)), QRectF(-1, -1, 12, 12));
}

void FloatingToolBarTest::panelSurvivesStyleSheetBackground()
{
    qApp->setStyleSheet("QWidget { background: red; }");
    FloatingToolBar bar;
    bar.resize(120, 40);
    auto* child = new QWidget(&bar);
    child->setGeometry(80, 10, 20, 20);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QVERIFY(!bar.testAttribute(Qt::WA_StyledBackground));

    // (20, 20) is bare panel, clear of the child at (80, 10). The grabbed image is in physical
    // pixels, hence the factor.
    const QColor panel = bar.grab().toImage().pixelColor(QPoint(20, 20) * bar.devicePixelRatio());
    const QColor expected = kv::theme::toolBarBackground();
    QCOMPARE(panel.alpha(), expected.alpha());
    QVERIFY2(qAbs(panel.red() - expected.red()) <= 2 && qAbs(panel.green() - expected.green()) <= 2,
             qPrintable(panel.name(QColor::HexArgb)));

    bar.setPaintBackground(false);
    const QImage bare = bar.grab().toImage();
    const double r = bar.devicePixelRatio();
    // With the background off the bar itself must leave full transparency, not the red of the
    // sheet.
    QCOMPARE(qAlpha(bare.pixel(QPoint(20, 20) * r)), 0);
    QCOMPARE(bare.pixelColor(QPoint(90, 20) * r), QColor(Qt::red)); // the child still paints
    // The sheet belongs to the application, not to the bar, so it would stay on after this test.
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(FloatingToolBarTest)
#include "test_floating_toolbar.moc"
