/*
 * Pins down the arithmetic between logical and physical screen coordinates: rounding, mapping of
 * points and rectangles, finding the screen at or nearest to a point, and aligning points to whole
 * physical pixels. The slots feed made-up ScreenInfo values to plain functions and compare the
 * results, so no real screen is consulted. Mapping builds on the rounding rule and on each
 * screen's two origins, and alignment builds on the step computed from the ratio.
 */
#include "core/ScreenGeometry.h"

#include <QTest>

#include <limits>

using namespace kv;

namespace {

// Takes the logical rectangle before the physical one, and the braces below follow the field order
// of ScreenInfo. The last flag stays false; nothing here depends on it.
ScreenInfo screen(const QString& name, QRect geometry, QRect physical, double dpr)
{
    return {name, geometry, physical, dpr, false};
}

} // namespace

// A slot with a _data partner runs once per row of that partner; desktopRect and alignDownFloors
// have none and run once.
class TestScreenGeometry : public QObject {
    Q_OBJECT
private slots:
    void rounding_data();
    void rounding();
    void usableRatios_data();
    void usableRatios();
    void pointMapping_data();
    void pointMapping();
    void rectMapping_data();
    void rectMapping();
    void screenAtEdges_data();
    void screenAtEdges();
    void nearestScreen_data();
    void nearestScreen();
    void desktopRect();
    void alignStepTable_data();
    void alignStepTable();
    void alignDownFloors();
};

void TestScreenGeometry::rounding_data()
{
    QTest::addColumn<double>("v");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5") << 2.5 << 3;
    // The negative half decides the rule: floor(v + 0.5) would give -2 here, while rounding away
    // from zero gives -3.
    QTest::newRow("-2.5") << -2.5 << -3;
    QTest::newRow("2.4") << 2.4 << 2;
    QTest::newRow("-2.4") << -2.4 << -2;
    QTest::newRow("0") << 0.0 << 0;
}

void TestScreenGeometry::rounding()
{
    QFETCH(double, v);
    QFETCH(int, expected);
    QCOMPARE(roundHalfAwayFromZero(v), expected);
}

void TestScreenGeometry::usableRatios_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("usable");
    QTest::newRow("2") << 2.0 << 2.0;
    QTest::newRow("1.25") << 1.25 << 1.25;
    QTest::newRow("0 counts as 1") << 0.0 << 1.0;
    QTest::newRow("-2 counts as 1") << -2.0 << 1.0;
    // NaN compares false with everything, so a plain test for ratio <= 0 would let it through.
    QTest::newRow("NaN counts as 1") << std::numeric_limits<double>::quiet_NaN() << 1.0;
}

void TestScreenGeometry::usableRatios()
{
    QFETCH(double, ratio);
    QFETCH(double, usable);
    QCOMPARE(usableRatio(ratio), usable);
    // pictureRatio has to apply the same rule to the ratio stored in an image, including the
    // unusable ones.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    QCOMPARE(pictureRatio(picture), usable);
}

void TestScreenGeometry::pointMapping_data()
{
    QTest::addColumn<ScreenInfo>("s");
    QTest::addColumn<QPoint>("logical");
    QTest::addColumn<QPoint>("physical");
    QTest::addColumn<bool>("toPhysical"); // direction tested
    const ScreenInfo at125 = screen("a", {0, 0, 1536, 864}, {0, 0, 1920, 1080}, 1.25);
    // Its origins differ and the physical one is negative, so a mapping that leaves out either
    // origin fails. For logical x = 99 the offset is -1, -1 x 1.5 = -1.5 rounds to -2, and -1920 -
    // 2 = -1922.
    const ScreenInfo at150 = screen("b", {100, 50, 1280, 720}, {-1920, -200, 1920, 1080}, 1.5);
    QTest::newRow("1.25: logical 3 -> 4") << at125 << QPoint(3, 3) << QPoint(4, 4) << true;
    QTest::newRow("1.25: physical 5 -> 4") << at125 << QPoint(4, 4) << QPoint(5, 5) << false;
    QTest::newRow("1.5: one left of origin -> -2") << at150 << QPoint(99, 49) << QPoint(-1922, -202) << true;
    // The offset is rounded, not the final coordinate: +1.5 becomes 2, giving -1918. Rounding the
    // sum -1918.5 would give -1919.
    QTest::newRow("1.5: one right of origin -> +2") << at150 << QPoint(101, 51) << QPoint(-1918, -198) << true;
    QTest::newRow("1.5: back, negative side") << at150 << QPoint(99, 49) << QPoint(-1922, -202) << false;
    // The offset -1 divided by 1.5 is -0.67, which rounds to -1, so x is 99. The row above reaches
    // the same point from -2, as -1.33 also rounds to -1.
    QTest::newRow("1.5: physical -1.5 rounds away") << at150 << QPoint(99, 49) << QPoint(-1921, -201) << false;
}

void TestScreenGeometry::pointMapping()
{
    QFETCH(ScreenInfo, s);
    QFETCH(QPoint, logical);
    QFETCH(QPoint, physical);
    QFETCH(bool, toPhysical);
    // The column for the direction not tested is the input, so one row layout serves both ways.
    if (toPhysical)
        QCOMPARE(logicalToPhysical(logical, s), physical);
    else
        QCOMPARE(physicalToLogical(physical, s), logical);
}

void TestScreenGeometry::rectMapping_data()
{
    QTest::addColumn<ScreenInfo>("s");
    QTest::addColumn<QRect>("from");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("toPhysical");
    const ScreenInfo at2 = screen("a", {0, 0, 960, 540}, {0, 0, 1920, 1080}, 2.0);
    const ScreenInfo at125 = screen("b", {0, 0, 1536, 864}, {0, 0, 1920, 1080}, 1.25);
    // Both corners are mapped: 0 -> 0 and 3 -> 2 (1.5 rounds up).
    QTest::newRow("physical (0,0 3x3) @2") << at2 << QRect(0, 0, 3, 3) << QRect(0, 0, 2, 2) << false;
    // The size is scaled on its own: 3 x 1.25 = 3.75 -> 4, 1 x 1.25 -> 1.
    QTest::newRow("logical (1,1 3x1) @1.25") << at125 << QRect(1, 1, 3, 1) << QRect(1, 1, 4, 1) << true;
    // Mapping the corners would give 2 -> 3 and 5 -> 6, i.e. width 3; the
    // logical-to-physical rule keeps width = round(3 x 1.25) = 4.
    QTest::newRow("logical (2,0 3x1) @1.25") << at125 << QRect(2, 0, 3, 1) << QRect(3, 0, 4, 1) << true;
}

void TestScreenGeometry::rectMapping()
{
    QFETCH(ScreenInfo, s);
    QFETCH(QRect, from);
    QFETCH(QRect, expected);
    QFETCH(bool, toPhysical);
    // The directions follow different rules, so a round trip may change the size. Logical (2,0
    // 3x1) at 1.25 becomes physical (3,0 4x1); mapping its corners 3 and 7 back gives 2 and 6, a
    // width of 4.
    QCOMPARE(toPhysical ? logicalToPhysical(from, s) : physicalToLogical(from, s), expected);
}

void TestScreenGeometry::screenAtEdges_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("logicalIndex");  // -1: none
    QTest::addColumn<int>("physicalIndex");
    // Two screens: (0,0 1280x720)@1.5 -> (0,0 1920x1080), (1920,0 2560x1440)@1.
    QTest::newRow("last logical column of the first") << QPoint(1279, 0) << 0 << 0;
    // In logical coordinates the first screen ends at 1280 while the second starts at 1920, so the
    // points between belong to no screen. In physical coordinates the first reaches 1920 and there
    // is no gap.
    QTest::newRow("one past the first, logical") << QPoint(1280, 0) << -1 << 0;
    QTest::newRow("last physical column of the first") << QPoint(1919, 1079) << -1 << 0;
    QTest::newRow("first column of the second") << QPoint(1920, 0) << 1 << 1;
    QTest::newRow("below the first") << QPoint(100, 1200) << -1 << -1;
    // The second screen covers x from 1920 to 4479, as 1920 + 2560 = 4480 is already outside.
    QTest::newRow("past the right edge") << QPoint(4480, 0) << -1 << -1;
}

void TestScreenGeometry::screenAtEdges()
{
    QFETCH(QPoint, point);
    QFETCH(int, logicalIndex);
    QFETCH(int, physicalIndex);
    const QList<ScreenInfo> list{screen("KV1", {0, 0, 1280, 720}, {0, 0, 1920, 1080}, 1.5),
                                 screen("KV2", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}, 1.0)};
    // The functions return a pointer to an element of the list passed in, so subtracting its start
    // gives the index. A null pointer, meaning no screen, becomes -1.
    const auto indexOf = [&](const ScreenInfo* s) { return s ? int(s - list.constData()) : -1; };
    QCOMPARE(indexOf(screenAtLogical(list, point)), logicalIndex);
    QCOMPARE(indexOf(screenAtPhysical(list, point)), physicalIndex);
}

void TestScreenGeometry::nearestScreen_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("index"); // -1: none
    // (0,0 1000x500) and (1000,0 500x500) side by side; (0,600 100x100)
    // overlaps nothing and lies below the first.
    QTest::newRow("inside the second") << QPoint(1200, 10) << 1;
    QTest::newRow("on the shared edge: the first that holds it") << QPoint(999, 10) << 0;
    QTest::newRow("right of both: the second") << QPoint(3000, 100) << 1;
    QTest::newRow("above the second") << QPoint(1100, -50) << 1;
    // The third ends near y = 700, about 200 away, while the first ends at 500, about 400 away.
    QTest::newRow("below the third: the third") << QPoint(50, 900) << 2;
    // About 40 below the first. The third is only 60 away vertically but about 400 to the left, so
    // both axes have to count.
    QTest::newRow("between the first and the third, nearer the first") << QPoint(500, 540) << 0;
}

void TestScreenGeometry::nearestScreen()
{
    QFETCH(QPoint, point);
    QFETCH(int, index);
    // The physical rectangles are left empty because the search goes by the logical ones.
    const QList<ScreenInfo> list{screen("a", {0, 0, 1000, 500}, {}, 1.0), screen("b", {1000, 0, 500, 500}, {}, 1.0),
                                 screen("c", {0, 600, 100, 100}, {}, 1.0)};
    const ScreenInfo* s = screenNearestLogical(list, point);
    QCOMPARE(s ? int(s - list.constData()) : -1, index);
    // Null is returned only for lack of screens; with a list, the rows show that points outside
    // every screen still get one.
    QVERIFY(!screenNearestLogical({}, point));
}

void TestScreenGeometry::desktopRect()
{
    const QList<ScreenInfo> list{screen("a", {}, {0, 0, 1920, 1080}, 1.0),
                                 screen("b", {}, {1920, -200, 2560, 1440}, 1.0)};
    // The union runs from x = 0 to 1920 + 2560 = 4480 and from y = -200 to 1240, the lower of the
    // two bottom edges, hence a height of 1440.
    QCOMPARE(physicalDesktopRect(list), QRect(0, -200, 4480, 1440));
    QVERIFY(physicalDesktopRect({}).isNull());
}

// The step is the smallest count of logical pixels, up to 8, that makes a whole number of physical
// ones: 4 x 1.25 = 5, 2 x 1.5 = 3, 5 x 1.2 = 6. A ratio of 1.1 would need 10, so it falls back to
// 1, which means no alignment.
void TestScreenGeometry::alignStepTable_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("step");
    QTest::newRow("1.0") << 1.0 << 1;
    QTest::newRow("1.25") << 1.25 << 4;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("1.75") << 1.75 << 4;
    QTest::newRow("2.0") << 2.0 << 1;
    QTest::newRow("1.2") << 1.2 << 5;
    QTest::newRow("1.1 (no step up to 8)") << 1.1 << 1;
    QTest::newRow("2.5") << 2.5 << 2;
}

void TestScreenGeometry::alignStepTable()
{
    QFETCH(double, ratio);
    QFETCH(int, step);
    QCOMPARE(alignStep(ratio), step);
}

void TestScreenGeometry::alignDownFloors()
{
    QCOMPARE(alignDown(QPoint(7, 9), 1.5), QPoint(6, 8));
    // The step is 2 here, and -3 has to go down to -4. Division that truncates toward zero would
    // give -2 and move the point right instead of left.
    QCOMPARE(alignDown(QPoint(-3, 5), 1.5), QPoint(-4, 4));
    // The step is 4: -4 is a multiple already and stays, while -1 goes down to -4.
    QCOMPARE(alignDown(QPoint(-4, -1), 1.25), QPoint(-4, -4));
    QCOMPARE(alignDown(QPoint(13, -7), 1.0), QPoint(13, -7));
}

QTEST_MAIN(TestScreenGeometry)
#include "test_screen_geometry.moc"
