// The overlay's arithmetic in tables: ratios, mappings, repaint bands and
// where its child widgets go.
#include "platform/Screens.h"
#include "snip/OverlayGeometry.h"

#include <QTest>

using namespace kv;
using namespace kv::snip;

namespace {

// Geometry is in logical units with a native top-left, physical in device pixels. Every screen
// gets the same name, so no expectation here can rest on telling them apart by name.
ScreenInfo screen(QRect geometry, QRect physical, double ratio, bool primary = false)
{
    return {QStringLiteral("s"), geometry, physical, ratio, primary};
}

// Two screens side by side as Qt on X11 reports them: a 1920x1080 panel at
// 1.5 (logical 1280x720 at its native top-left) and a 2560x1440 one at 1.
QList<ScreenInfo> mixedScreens()
{
    // The second screen keeps its native left edge of 1920 while the first ends at logical 1280,
    // so the columns from 1280 to 1919 belong to no screen.
    return {screen({0, 0, 1280, 720}, {0, 0, 1920, 1080}, 1.5, true),
            screen({1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}, 1.0)};
}

} // namespace

// Feeds plain screen values to the geometry functions without showing a window, so the results do
// not depend on the screens of the machine running it.
class OverlayGeometryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A single screen counts whatever its flag. Among several the flag decides and not the order:
    // the 2.0 screen comes second and still wins.
    void sceneRatio_data()
    {
        QTest::addColumn<QList<ScreenInfo>>("screens");
        QTest::addColumn<double>("imageRatio");
        QTest::addColumn<double>("ratio");
        // Null rectangles will do, since the ratio and the primary flag are what these rows vary.
        QTest::newRow("one non-primary screen") << QList<ScreenInfo>{screen({}, {}, 1.5)} << 1.0 << 1.5;
        QTest::newRow("two, neither primary")
            << QList<ScreenInfo>{screen({}, {}, 1.5), screen({}, {}, 2.0)} << 1.0 << 1.0;
        QTest::newRow("the primary of two") << QList<ScreenInfo>{screen({}, {}, 1.5), screen({}, {}, 2.0, true)}
                                            << 1.0 << 2.0;
        QTest::newRow("no screens: the image's") << QList<ScreenInfo>{} << 2.0 << 2.0;
        QTest::newRow("a ratio of 0 counts as 1") << QList<ScreenInfo>{screen({}, {}, 0.0, true)} << 1.0 << 1.0;
    }
    void sceneRatio()
    {
        QFETCH(QList<ScreenInfo>, screens);
        QFETCH(double, imageRatio);
        QFETCH(double, ratio);
        QCOMPARE(sceneRatioFor(screens, imageRatio), ratio);
    }

    // The overlay covers the union of the logical rectangles, gap included: 1920 + 2560 = 4480
    // wide and as high as the taller screen. Without screens the image's size at the origin stands
    // in.
    void overlayGeometry()
    {
        QCOMPARE(overlayGeometryFor(mixedScreens(), {}), QRect(0, 0, 4480, 1440));
        QCOMPARE(overlayGeometryFor({}, QSize(800, 600)), QRect(0, 0, 800, 600));
    }

    // One X window spans the screens with one ratio: seen from the screen
    // under the centre, its native rectangle is the physical union.
    void windowOverSeveralScreens_data()
    {
        QTest::addColumn<QList<ScreenInfo>>("screens");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QList<QRect>>("seen");
        // The union is 4480 x 1440 and its centre (2239, 719) lies on the second screen, so
        // everything is seen at ratio 1 and the first screen appears at its full 1920 x 1080.
        QTest::newRow("1.5 and 1: from the 1") << mixedScreens() << QRect(0, 0, 4480, 1440)
                                              << QList<QRect>{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
        // The physical union of 3840 x 1080 is divided by 1.5, and the second screen moves from
        // 1920 to 1280, which closes the logical gap.
        QTest::newRow("two at 1.5") << QList<ScreenInfo>{screen({0, 0, 1280, 720}, {0, 0, 1920, 1080}, 1.5, true),
                                                        screen({1920, 0, 1280, 720}, {1920, 0, 1920, 1080}, 1.5)}
                                    << QRect(0, 0, 2560, 720)
                                    << QList<QRect>{{0, 0, 1280, 720}, {1280, 0, 1280, 720}};
    }
    void windowOverSeveralScreens()
    {
        QFETCH(QList<ScreenInfo>, screens);
        QFETCH(QRect, window);
        QFETCH(QList<QRect>, seen);
        QCOMPARE(windowGeometryFor(screens), window);
        // The result is used without a check, so the centre of the union must lie on a screen; it
        // does in both rows.
        const double q = screenAtPhysical(screens, physicalDesktopRect(screens).center())->devicePixelRatio;
        const QList<ScreenInfo> inWindow = screensInWindow(screens, window.topLeft(), q);
        // Screens are compared by index, so screensInWindow() has to keep the order of its input.
        for (qsizetype i = 0; i < seen.size(); ++i)
            QCOMPARE(inWindow[i].geometry, seen[i]);
    }

    void mapping_data()
    {
        QTest::addColumn<QPoint>("overlay");
        QTest::addColumn<QPoint>("physical");
        QTest::newRow("1.5 screen, origin") << QPoint(0, 0) << QPoint(0, 0);
        // 333 * 1.5 = 499.5 becomes 500 and 101 * 1.5 = 151.5 becomes 152.
        QTest::newRow("1.5 screen, odd point rounds away") << QPoint(333, 101) << QPoint(500, 152);
        // 1918.5 and 1078.5 round up to the panel's last pixel; rounding down would leave that row
        // and column out of reach.
        QTest::newRow("1.5 screen, last logical pixel") << QPoint(1279, 719) << QPoint(1919, 1079);
        QTest::newRow("1.0 screen") << QPoint(1920, 10) << QPoint(1920, 10);
        QTest::newRow("gap below the small screen: the first screen's mapping") << QPoint(100, 1000)
                                                                                 << QPoint(150, 1500);
    }
    void mapping()
    {
        QFETCH(QPoint, overlay);
        QFETCH(QPoint, physical);
        // The last argument is the scene's single ratio, here that of the primary screen;
        // toPhysical() goes by the ratio of the screen under the point instead.
        const OverlayMapping m(mixedScreens(), QPoint(0, 0), QRect(0, 0, 4480, 1440), 1.5);
        QCOMPARE(m.toPhysical(overlay), physical);
    }

    void rectangles_data()
    {
        QTest::addColumn<QRect>("physical");
        QTest::addColumn<QRect>("overlay");
        QTest::addColumn<QRectF>("overlayF");
        QTest::addColumn<QRectF>("scene");
        // The right edge 601 / 1.5 = 400.67 goes outward to 401, giving a width of 201 in whole
        // pixels, while the QRectF keeps the fraction. The bottom edge 249 / 1.5 = 166 is exact.
        QTest::newRow("on the 1.5 screen") << QRect(300, 150, 301, 99) << QRect(200, 100, 201, 66)
                                           << QRectF(200, 100, 301 / 1.5, 66) << QRectF(200, 100, 301 / 1.5, 66);
        // Overlay and scene part ways here: the overlay uses this screen's ratio of 1, the scene
        // divides by 1.5 everywhere.
        QTest::newRow("on the 1.0 screen") << QRect(2000, 30, 100, 50) << QRect(2000, 30, 100, 50)
                                           << QRectF(2000, 30, 100, 50)
                                           << QRectF(2000 / 1.5, 30 / 1.5, 100 / 1.5, 50 / 1.5);
        QTest::newRow("null") << QRect() << QRect() << QRectF() << QRectF();
    }
    void rectangles()
    {
        QFETCH(QRect, physical);
        QFETCH(QRect, overlay);
        QFETCH(QRectF, overlayF);
        QFETCH(QRectF, scene);
        const OverlayMapping m(mixedScreens(), QPoint(0, 0), QRect(0, 0, 4480, 1440), 1.5);
        QCOMPARE(m.toOverlayRect(physical), overlay);
        QCOMPARE(m.toOverlayRectF(physical), overlayF);
        // The null row says nothing about the scene, so its last column goes unused.
        if (!physical.isNull())
            QCOMPARE(m.toSceneRect(physical), scene);
    }

    void withoutScreensTheCaptureIsTheFrame()
    {
        // With no screens, overlay points are offsets from the capture's corner: -100 + 10 = -90
        // and 50 + 20 = 70.
        const OverlayMapping m({}, QPoint(0, 0), QRect(-100, 50, 800, 600), 1.0);
        QCOMPARE(m.toPhysical(QPoint(10, 20)), QPoint(-90, 70));
        QCOMPARE(m.toOverlayRect(QRect(-90, 70, 5, 5)), QRect(10, 20, 5, 5));
        QCOMPARE(m.toSceneRect(QRect(-90, 70, 5, 5)), QRectF(10, 20, 5, 5));
    }

    // Points are picked on both sides of each limit, so a band one pixel too wide or too narrow
    // fails.
    void repaintBands_data()
    {
        QTest::addColumn<QRect>("before");
        QTest::addColumn<QRect>("after");
        QTest::addColumn<QList<QPoint>>("painted");
        QTest::addColumn<QList<QPoint>>("untouched");
        // With a margin of 14 the band of the left edge covers 86 to 113, and that of the right
        // edge, at 300, covers 286 to 313. The inside is painted too, as it was not selected
        // before.
        QTest::newRow("first selection: all of it and its bands")
            << QRect() << QRect(100, 100, 200, 200)
            << QList<QPoint>{{86, 86}, {113, 150}, {313, 313}, {150, 150}}
            << QList<QPoint>{{85, 150}, {314, 150}, {150, 85}, {150, 314}};
        // Both the old edge at 300 and the new one at 310 need their bands, 286 to 313 and 296 to
        // 323. The middle of the selection looks the same before and after and must be left alone.
        QTest::newRow("right edge moves by 10")
            << QRect(100, 100, 200, 200) << QRect(100, 100, 210, 200)
            << QList<QPoint>{{305, 150}, {323, 150}, {287, 150}}
            << QList<QPoint>{{200, 200}, {30, 150}};
        QTest::newRow("same rectangle: only its bands")
            << QRect(10, 10, 100, 100) << QRect(10, 10, 100, 100)
            << QList<QPoint>{{10, 10}} << QList<QPoint>{{60, 60}};
        QTest::newRow("nothing: nothing") << QRect() << QRect() << QList<QPoint>{} << QList<QPoint>{{0, 0}};
    }
    void repaintBands()
    {
        QFETCH(QRect, before);
        QFETCH(QRect, after);
        QFETCH(QList<QPoint>, painted);
        QFETCH(QList<QPoint>, untouched);
        // Qualified because the test slot of the same name hides the function inside this class.
        const QRegion region = kv::snip::repaintBands(before, after, 14);
        // The message carries the point, since a failure in a loop would not tell which one it
        // was.
        for (const QPoint& p : painted)
            QVERIFY2(region.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint& p : untouched)
            QVERIFY2(!region.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }

    void magnifier_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("pos");
        // The preferred place is 16 pixels right of and below the cursor.
        QTest::newRow("room right and below") << QPoint(100, 100) << QPoint(116, 116);
        // 1850 + 16 + 128 = 1994 passes 1920, so it flips to 1850 - 16 - 128 = 1706. Each axis
        // flips on its own, and y stays below.
        QTest::newRow("near the right edge: left of the cursor") << QPoint(1850, 100) << QPoint(1706, 116);
        // 1000 + 16 + 164 = 1180 passes 1080, so y becomes 1000 - 16 - 164 = 820.
        QTest::newRow("near the bottom: above") << QPoint(100, 1000) << QPoint(116, 820);
        QTest::newRow("corner: left and above") << QPoint(1919, 1079) << QPoint(1775, 899);
        QTest::newRow("flipped past the left: kept on the screen") << QPoint(1860, 100) << QPoint(1716, 116);
    }
    void magnifier()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, pos);
        const QRect area(0, 0, 1920, 1080);
        const QPoint at = magnifierPos(cursor, QSize(128, 164), area);
        QCOMPARE(at, pos);
        QVERIFY(area.contains(QRect(at, QSize(128, 164))));
    }

    void magnifierOnASecondScreenStaysThere()
    {
        const QRect second(1920, 0, 1280, 720);
        // Below the cursor it would end at 700 + 16 + 164 = 880, past the screen's 720. What
        // counts is that it stays on this screen, not the exact place.
        const QPoint at = magnifierPos(QPoint(1925, 700), QSize(128, 164), second);
        QVERIFY(second.contains(QRect(at, QSize(128, 164))));
    }

    void sizeLabel_data()
    {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("room above") << QRectF(100, 100, 50, 50) << 1.0 << QPoint(100, 100 - 20 - 4);
        // Above the edge y would be 0 - 20 - 4 = -24, so the label moves inside, 4 pixels below
        // the edge.
        QTest::newRow("touching the top: inside") << QRectF(100, 0, 50, 50) << 1.0 << QPoint(100, 4);
        // 100.4 * 1.5 = 150.6 rounds to 151 first; the label's height of 20 and gap of 4 then
        // scale to 30 and 6, giving y = 115.
        QTest::newRow("at 1.5, whole device pixels") << QRectF(100.4, 100.4, 50, 50) << 1.5
                                                    << QPoint(151, 151 - 30 - 6);
        QTest::newRow("negative x is 0") << QRectF(-3, 100, 50, 50) << 1.0 << QPoint(0, 76);
    }
    void sizeLabel()
    {
        QFETCH(QRectF, selection);
        QFETCH(double, ratio);
        QFETCH(QPoint, pos);
        QCOMPARE(sizeLabelPhysicalPos(selection, ratio, 20), pos);
    }

    // Keeps 24 pixels from the left and bottom edges. QRect's bottom() is inclusive, hence 719 for
    // a height of 720.
    void hints() { QCOMPARE(hintsPos(QRect(1920, 0, 1280, 720), QSize(300, 100)), QPoint(1944, 719 - 100 - 24)); }

    void repeatSteps_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("step");
        // Up to 3 the step is 1, the rows from 4 to 41 give n - 1, and 40 is the ceiling. Rows are
        // named after n.
        for (auto [n, step] : {std::pair{0, 1}, {3, 1}, {4, 3}, {5, 4}, {41, 40}, {100, 40}})
            QTest::addRow("%d", n) << n << step;
    }
    void repeatSteps()
    {
        QFETCH(int, n);
        QFETCH(int, step);
        QCOMPARE(repeatStep(n), step);
    }

    void cursorSteps_data()
    {
        QTest::addColumn<QPoint>("physical");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QPoint>("logical");
        // 10 / 1.5 = 6.67 rounds to 7.
        QTest::newRow("Shift+W at 1.5: 7") << QPoint(0, -10) << 1.5 << QPoint(0, -7);
        QTest::newRow("W at 2: still 1") << QPoint(0, -1) << 2.0 << QPoint(0, -1);
        // A ratio of 0 must not be divided by; the step passes through unchanged.
        QTest::newRow("no screen: as it is") << QPoint(3, 0) << 0.0 << QPoint(3, 0);
        // 1 / 3 would round to 0 and the key would not move the cursor, so a step that is not 0
        // stays at least 1 and keeps its sign.
        QTest::newRow("A at 3: -1") << QPoint(-1, 0) << 3.0 << QPoint(-1, 0);
    }
    void cursorSteps()
    {
        QFETCH(QPoint, physical);
        QFETCH(double, ratio);
        QFETCH(QPoint, logical);
        QCOMPARE(logicalCursorStep(physical, ratio), logical);
    }

    void annotationView_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<int>("step");
        QTest::addColumn<QRect>("view");
        QTest::newRow("step 1: shrunk by one") << QRect(10, 10, 100, 50) << 1 << QRect(11, 11, 98, 48);
        // Shrinking by one gives edges 11, 11, 109 and 59; moving them inward to multiples of 2
        // gives 12, 12, 108 and 58, so 96 x 46.
        QTest::newRow("step 2: inward to even") << QRect(10, 10, 100, 50) << 2 << QRect(12, 12, 96, 46);
        // The left edge -9 + 1 = -8 is already even, and the right edge 12 - 1 = 11 goes down to
        // 10, so the width is 18.
        QTest::newRow("negative coordinates") << QRect(-9, -9, 21, 21) << 2 << QRect(-8, -8, 18, 18);
        // The edges cross, 12 against 10, and the size is held at 1 instead of going negative.
        QTest::newRow("tiny: at least 1") << QRect(10, 10, 2, 2) << 2 << QRect(12, 12, 1, 1);
    }
    void annotationView()
    {
        QFETCH(QRect, selection);
        QFETCH(int, step);
        QFETCH(QRect, view);
        QCOMPARE(annotationViewRect(selection, step), view);
    }
};

QTEST_MAIN(OverlayGeometryTest)
#include "test_overlay_geometry.moc"
