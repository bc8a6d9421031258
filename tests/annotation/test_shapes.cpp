// Shape items: hit-testing, arrow heads, number discs, selection frames
// and bounds that hold every painted pixel.

#include "SceneFixture.h"

#include "annotation/ShapeItems.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>

using namespace kv;
using kv::test::countPixels;
using kv::test::sceneOn;
using kv::test::solidPicture;

namespace {

// Width goes in as given, with no check, so tests can hand the items 0, negative or huge widths
// and see how the items themselves cope. Fields not set here keep the defaults of Style.
Style styleWith(int width, const QColor& color = Qt::red, bool filled = false)
{
    Style s;
    s.width = width;
    s.color = color;
    s.filled = filled;
    return s;
}

// Asks the scene for items whose shape, not just bounding box, contains the point. The type filter
// means that any scene item that is not an annotation cannot count as a hit.
bool isHit(QGraphicsScene* scene, const QPointF& p)
{
    const QList<QGraphicsItem*> items = scene->items(p, Qt::IntersectsItemShape);
    return std::any_of(items.begin(), items.end(),
                       [](QGraphicsItem* i) { return i->type() == AnnotationItem::Type; });
}

// The match is exact, so even the faintest antialiased pixel counts as painted. Alpha is not
// looked at.
bool isWhite(QRgb p)
{
    return qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255;
}

// A half blend with white is about (142, 199, 255): blue exceeds red by 113, so it counts. Plain
// white has a difference of 0 and does not, and neither does a blend with less than roughly 27%
// accent.
bool isAccent(QRgb p)
{
    // The accent (30, 144, 255), also where antialiasing blends it with white.
    return qBlue(p) >= 200 && qBlue(p) - qRed(p) >= 60 && qGreen(p) >= 100;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the test of the same name, which then runs once per row and reads its columns by name with
// QFETCH, so names and types must agree in both.
class TestShapes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void constructorsNormalise();
    void hitTest_data();
    void hitTest();
    void shapeFollowsGeometry();
    void headLength_data();
    void headLength();
    void zeroLengthArrowDrawsOnlyACap();
    void numberRadius_data();
    void numberRadius();
    void numberLabelContrast_data();
    void numberLabelContrast();
    void numberLabelSize_data();
    void numberLabelSize();
    void nextNumberContinuesAfterLargest();
    void renderLeavesOutSelectionFrame();
    void boundsHoldPaint_data();
    void boundsHoldPaint();
};

void TestShapes::constructorsNormalise()
{
    // A kind that the class cannot draw falls back to Rect for RectItem and Arrow for LineItem; a
    // kind it can draw is kept. Numbers start at 1, so -3 is raised to 1.
    QCOMPARE(RectItem(ToolKind::Line).kind(), ToolKind::Rect);
    QCOMPARE(RectItem(ToolKind::Ellipse).kind(), ToolKind::Ellipse);
    QCOMPARE(LineItem(ToolKind::Pen).kind(), ToolKind::Arrow);
    QCOMPARE(LineItem(ToolKind::Line).kind(), ToolKind::Line);
    QCOMPARE(NumberItem(-3).number(), 1);

    RectItem r(ToolKind::Rect);
    // Negative sizes run left and up from the given corner: x spans 50 - 30 = 20 to 50 and y spans
    // 40 - 20 = 20 to 40.
    r.setRect(QRectF(50, 40, -30, -20));
    QCOMPARE(r.rect(), QRectF(20, 20, 30, 20));

    // An object of another kind applied to an existing item keeps it a
    // kind of its own class.
    LineItem l(ToolKind::Line);
    l.fromJson(QJsonObject{{"kind", "rect"}});
    QCOMPARE(l.kind(), ToolKind::Arrow);
    RectItem e(ToolKind::Ellipse);
    // Loading must normalise just as setRect does: 10 - 4 = 6 and 10 - 6 = 4 become the top left
    // corner.
    e.fromJson(QJsonObject{{"kind", "ellipse"}, {"rect", QJsonArray{10, 10, -4, -6}}});
    QCOMPARE(e.rect(), QRectF(6, 4, 4, 6));
}

// The points are chosen against the geometry set in hitTest: a box from (10, 10) to (110, 70), and
// an arrow along y = 100 from x = 20 to its tip at x = 150.
void TestShapes::hitTest_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<int>("width");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("hit");

    const int rect = int(ToolKind::Rect);
    QTest::newRow("outline: centre") << rect << false << 3 << QPointF(60, 40) << false;
    QTest::newRow("outline: on the edge") << rect << false << 3 << QPointF(12, 40) << true;
    // The pen reaches only 1.5 beyond the edge at x = 10, so this hit at x = 7 depends on extra
    // grab room around the line. The next row limits that room: 5 outside must miss.
    QTest::newRow("outline: 3 outside") << rect << false << 3 << QPointF(7, 40) << true;
    QTest::newRow("outline: 5 outside") << rect << false << 3 << QPointF(5, 40) << false;
    QTest::newRow("filled: centre") << rect << true << 3 << QPointF(60, 40) << true;
    // Half of the 20-wide pen lies outside the edge, down to x = 0, so x = 1 is on painted
    // outline.
    QTest::newRow("wide outline: 9 outside") << rect << false << 20 << QPointF(1, 40) << true;
    const int ellipse = int(ToolKind::Ellipse);
    // The ellipse has its centre at (60, 40) and radii 50 and 30. For (12, 12) the sum is 0.92 +
    // 0.87, well above 1, so the point is outside although its bounding box contains it.
    QTest::newRow("ellipse: corner of its box") << ellipse << false << 3 << QPointF(12, 12) << false;
    QTest::newRow("ellipse: left apex") << ellipse << false << 3 << QPointF(10, 40) << true;
    const int arrow = int(ToolKind::Arrow);
    // A 1-wide shaft covers only 0.5 to each side, so thin lines need the grab room most: 3 away
    // hits, 8 away does not.
    QTest::newRow("arrow: 3 beside the shaft") << arrow << false << 1 << QPointF(80, 103) << true;
    QTest::newRow("arrow: 8 beside the shaft") << arrow << false << 1 << QPointF(80, 108) << false;
    QTest::newRow("arrow: inside the head") << arrow << false << 1 << QPointF(146, 101) << true;
}

void TestShapes::hitTest()
{
    QFETCH(int, kind);
    QFETCH(bool, filled);
    QFETCH(int, width);
    QFETCH(QPointF, point);
    QFETCH(bool, hit);

    auto scene = sceneOn(solidPicture(200, 150, Qt::white));
    if (kind == int(ToolKind::Arrow)) {
        auto* item = new LineItem(ToolKind::Arrow);
        item->setStyle(styleWith(width));
        item->setLine(QLineF(20, 100, 150, 100));
        scene->addItem(item);
    } else {
        auto* item = new RectItem(ToolKind(kind));
        item->setStyle(styleWith(width, Qt::red, filled));
        item->setRect(QRectF(10, 10, 100, 60));
        scene->addItem(item);
    }
    QCOMPARE(isHit(scene.get(), point), hit);
}

void TestShapes::shapeFollowsGeometry()
{
    // The shape is cached; every change of geometry or style must drop it.
    auto scene = sceneOn(solidPicture(200, 150, Qt::white));
    auto* item = new RectItem(ToolKind::Rect);
    item->setRect(QRectF(10, 10, 100, 60));
    scene->addItem(item);
    // This query comes before the change on purpose: it makes the item build its shape, so a
    // cached one exists that setStyle has to drop.
    QVERIFY(!isHit(scene.get(), QPointF(60, 40)));
    item->setStyle(styleWith(3, Qt::red, true));
    QVERIFY(isHit(scene.get(), QPointF(60, 40)));
    item->setRect(QRectF(120, 80, 50, 40));
    QVERIFY(!isHit(scene.get(), QPointF(60, 40)));
    QVERIFY(isHit(scene.get(), QPointF(140, 100)));
    // The point (15, 15) is 15 from each edge, so it hits only if the item is still filled: an
    // object that names no style must leave the style alone.
    item->fromJson(QJsonObject{{"kind", "rect"}, {"rect", QJsonArray{0, 0, 30, 30}}});
    QVERIFY(isHit(scene.get(), QPointF(15, 15)));
    QVERIFY(!isHit(scene.get(), QPointF(140, 100)));
}

void TestShapes::headLength_data()
{
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("expected");

    QTest::newRow("arrow 30") << 30.0 << 3 << int(ToolKind::Arrow) << 12.0;
    QTest::newRow("double arrow 30") << 30.0 << 3 << int(ToolKind::DoubleArrow) << 12.0;
    // Two heads of 4 are longer together than the line of 5, so the minimum head length wins over
    // fitting both heads.
    QTest::newRow("double arrow 5") << 5.0 << 3 << int(ToolKind::DoubleArrow) << 4.0;
    QTest::newRow("wide arrow 100") << 100.0 << 10 << int(ToolKind::Arrow) << 30.0;
    // At the same width a line of 30 gets a head of 12, so the head shrinks with a short line. The
    // zero-length row shows where that stops, at 4.
    QTest::newRow("short arrow 9") << 9.0 << 3 << int(ToolKind::Arrow) << 6.0;
    QTest::newRow("zero length") << 0.0 << 3 << int(ToolKind::Arrow) << 4.0;
}

void TestShapes::headLength()
{
    QFETCH(double, length);
    QFETCH(int, width);
    QFETCH(int, kind);
    QFETCH(double, expected);
    LineItem item{ToolKind(kind)};
    item.setStyle(styleWith(width));
    // The line is horizontal and starts at x = 10, so the shaft checks below can compare x alone.
    item.setLine(QLineF(10, 10, 10 + length, 10));
    QCOMPARE(item.headLength(), expected);

    // The shaft stops inside the head, never past the tip.
    const QLineF shaft = item.shaftLine();
    QVERIFY(shaft.p2().x() <= 10 + length);
    QVERIFY(shaft.p1().x() >= 10);
}

void TestShapes::zeroLengthArrowDrawsOnlyACap()
{
    for (ToolKind kind : {ToolKind::Arrow, ToolKind::DoubleArrow, ToolKind::Line}) {
        auto scene = sceneOn(solidPicture(100, 100, Qt::white));
        auto* item = new LineItem(kind);
        item->setStyle(styleWith(6));
        // Both ends coincide, so there is no direction for a head to point in.
        item->setLine(QLineF(50, 50, 50, 50));
        scene->addItem(item);
        const QImage img = scene->renderImage();
        // The round cap of a 6-wide pen: a dot of radius 3, and nothing else.
        int outside = 0;
        int painted = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                if (isWhite(img.pixel(x, y)))
                    continue;
                ++painted;
                // Distance is taken from the pixel's centre. The limit of 4.5 leaves 1.5 beyond
                // the dot's radius for its antialiased rim.
                if (QLineF(QPointF(x + 0.5, y + 0.5), QPointF(50, 50)).length() > 4.5)
                    ++outside;
            }
        }
        QCOMPARE(outside, 0);
        // Without this check an item that paints nothing would pass, since it has no pixels
        // outside either.
        QVERIFY2(painted > 0, qPrintable(kindName(kind)));
    }
}

// The rows fit three times the width with a floor of 8: width 5 gives 15, while width 1 would give
// 3 and is raised to 8.
void TestShapes::numberRadius_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("radius");
    QTest::newRow("1") << 1 << 8.0;
    QTest::newRow("3") << 3 << 9.0;
    QTest::newRow("5") << 5 << 15.0;
    QTest::newRow("0") << 0 << 8.0;
    QTest::newRow("-7") << -7 << 8.0;
    // 3000 is three times 1000, so a huge width is cut before it reaches the radius.
    QTest::newRow("huge stored width") << 1000000000 << 3000.0;
}

void TestShapes::numberRadius()
{
    QFETCH(int, width);
    QFETCH(double, radius);
    NumberItem item(1);
    item.setStyle(styleWith(width));
    QCOMPARE(item.radius(), radius);
    // The disc is centred on the item's origin with a margin of 1 on each side: radius 9 gives a
    // box from -10 to 10.
    QCOMPARE(item.boundingRect(), QRectF(-radius - 1, -radius - 1, 2 * radius + 2, 2 * radius + 2));
}

void TestShapes::numberLabelContrast_data()
{
    QTest::addColumn<QColor>("disc");
    QTest::addColumn<bool>("darkLabel");
    QTest::addColumn<double>("dpr");
    for (double dpr : {1.0, 1.5, 2.0}) {
        const QByteArray r = QByteArray::number(dpr);
        QTest::newRow("yellow @" + r) << QColor(Qt::yellow) << true << dpr;
        QTest::newRow("blue @" + r) << QColor(Qt::blue) << false << dpr;
    }
}

void TestShapes::numberLabelContrast()
{
    QFETCH(QColor, disc);
    QFETCH(bool, darkLabel);
    QFETCH(double, dpr);
    // The picture is 80 x 80 logical pixels at any ratio; at 1.5 that is 120 device pixels a side.
    // Item positions stay logical, image coordinates do not.
    auto scene = sceneOn(solidPicture(int(80 * dpr), int(80 * dpr), Qt::gray, dpr));
    auto* item = new NumberItem(8);
    item->setStyle(styleWith(5, disc));
    item->setPos(40, 40);
    scene->addItem(item);
    const QImage img = scene->renderImage();
    QCOMPARE(img.size(), QSize(int(80 * dpr), int(80 * dpr)));
    // Only count inside the disc, so the grey picture around it is ignored.
    const int r = int(14 * dpr);
    const QImage disc14 = img.copy(int(40 * dpr) - r / 2, int(40 * dpr) - r / 2, r, r);
    const int label = countPixels(disc14, [&](QRgb p) {
        // Grey level alone cannot pick out the light label's opposite: pure blue has a qGray of
        // only 39 and would pass as dark. So a light label is recognised by all three channels
        // being high.
        return darkLabel ? qGray(p) < 60 : (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200);
    });
    // The threshold grows with the square of the ratio because it counts an area: 10, 22.5 and 40
    // device pixels.
    QVERIFY2(label > 10 * dpr * dpr, qPrintable(QString::number(label)));
    const int discPixels = countPixels(disc14, [&](QRgb p) { return kv::test::near(p, disc.red(), disc.green(), disc.blue()); });
    QVERIFY(discPixels > label / 2);
}

void TestShapes::numberLabelSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("pixelSize");
    // The sizes are rounded to whole pixels: 8 * 1.2 = 9.6 gives 10, and 27 * 1.2 = 32.4 gives 32.
    QTest::newRow("width 1: radius 8") << 1 << 10;
    QTest::newRow("width 5: radius 15") << 5 << 18;
    QTest::newRow("width 9: radius 27") << 9 << 32;
}

void TestShapes::numberLabelSize()
{
    // The label is a bold digit of 1.2 times the radius in pixels: the dark
    // digit on a white disc is as tall as that font draws it.
    QFETCH(int, width);
    QFETCH(int, pixelSize);
    const double dpr = 2;
    auto scene = sceneOn(solidPicture(int(100 * dpr), int(100 * dpr), Qt::white, dpr));
    auto* item = new NumberItem(8);
    // A white disc on a white picture leaves the digit as the dark thing to measure.
    item->setStyle(styleWith(width, Qt::white));
    item->setPos(50, 50);
    scene->addItem(item);
    const QImage img = scene->renderImage().convertToFormat(QImage::Format_ARGB32);
    // These start values make an image with no dark pixel measure -200, which fails the comparison
    // instead of passing by chance.
    int top = img.height();
    int bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(img.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Starting from the item's own font keeps the family the same; only size and weight are
    // replaced.
    QFont font = item->style().font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    // Font metrics are in logical pixels, the scan in device pixels, hence the factor. The
    // tolerance of 2 below allows for antialiased edges.
    const double expected = QFontMetricsF(font).tightBoundingRect(QStringLiteral("8")).height() * dpr;
    const double measured = bottom - top + 1;
    QVERIFY2(std::abs(measured - expected) <= 2,
             qPrintable(QStringLiteral("%1 device pixels tall, expected %2").arg(measured).arg(expected)));
}

void TestShapes::nextNumberContinuesAfterLargest()
{
    auto scene = sceneOn(solidPicture(50, 50, Qt::white));
    QCOMPARE(nextNumber(scene.get()), 1);
    QCOMPARE(nextNumber(nullptr), 1);
    QList<NumberItem*> numbers;
    for (int n : {1, 2, 5}) {
        numbers.append(new NumberItem(n));
        scene->addItem(numbers.last());
    }
    // A shape that is not a number must not affect the count.
    auto* rect = new RectItem(ToolKind::Rect);
    scene->addItem(rect);
    QCOMPARE(nextNumber(scene.get()), 6);
    // Removes number 2. The gap is not filled, because the next number follows the largest one, 5.
    // Deleting a graphics item also takes it out of its scene.
    delete numbers.takeAt(1);
    QCOMPARE(nextNumber(scene.get()), 6);
    // The list still holds the deleted pointers after this, so it must not be used again.
    qDeleteAll(numbers);
    QCOMPARE(nextNumber(scene.get()), 1);

    // A corrupt stored number must not wrap round to a negative one.
    auto* last = new NumberItem(INT_MAX);
    scene->addItem(last);
    // INT_MAX + 1 would overflow, so the result stays at INT_MAX, even though that number is
    // already taken.
    QCOMPARE(nextNumber(scene.get()), INT_MAX);
}

void TestShapes::renderLeavesOutSelectionFrame()
{
    auto scene = sceneOn(solidPicture(200, 150, Qt::white));
    auto* item = new RectItem(ToolKind::Rect);
    item->setRect(QRectF(20, 20, 100, 60));
    // Qt ignores setSelected on an item without this flag, and the test would then look for a
    // frame that was never drawn.
    item->setFlag(QGraphicsItem::ItemIsSelectable);
    scene->addItem(item);
    item->setSelected(true);

    // The frame is there when the item is painted selected...
    QImage withFrame(200, 150, QImage::Format_ARGB32_Premultiplied);
    withFrame.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read.
        QPainter p(&withFrame);
        scene->render(&p, QRectF(0, 0, 200, 150), QRectF(0, 0, 200, 150));
    }
    QVERIFY(countPixels(withFrame, isAccent) > 50);

    // ...and never in a rendered image, after which it is still selected.
    const QImage img = scene->renderImage();
    QCOMPARE(countPixels(img, isAccent), 0);
    QVERIFY(item->isSelected());
}

void TestShapes::boundsHoldPaint_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("dpr");
    const QList<int> kinds{int(ToolKind::Rect), int(ToolKind::Ellipse), int(ToolKind::Arrow),
                           int(ToolKind::DoubleArrow), int(ToolKind::Number)};
    for (int kind : kinds) {
        for (int width : {-5, 0, 1, 9, 1000000000}) {
            for (double dpr : {1.0, 1.5, 2.0}) {
                // Ratio, width and kind all go into the row name, so a failure among the 75 rows
                // names its exact case.
                QTest::addRow("%s w%d @%g", qPrintable(kindName(ToolKind(kind))), width, dpr)
                    << kind << width << dpr;
            }
        }
    }
}

void TestShapes::boundsHoldPaint()
{
    // A stored width below 1 paints a 1-wide outline and a huge one is cut
    // to what is drawn; in both cases the bounds must hold every painted
    // pixel, or moves leave trails.
    QFETCH(int, kind);
    QFETCH(int, width);
    QFETCH(double, dpr);
    const QSize size(int(300 * dpr), int(300 * dpr));
    auto scene = sceneOn(solidPicture(size.width(), size.height(), Qt::white, dpr));
    AnnotationItem* item = nullptr;
    // A number is placed by its position, while the other kinds carry scene coordinates in their
    // geometry. That is why the bounds below are taken in scene coordinates.
    if (kind == int(ToolKind::Number)) {
        item = new NumberItem(3);
        item->setPos(150, 150);
    } else if (kind == int(ToolKind::Rect) || kind == int(ToolKind::Ellipse)) {
        auto* r = new RectItem(ToolKind(kind));
        r->setRect(QRectF(110, 120, 80, 50));
        item = r;
    } else {
        auto* l = new LineItem(ToolKind(kind));
        l->setLine(QLineF(100, 150, 200, 170));
        item = l;
    }
    // The style comes after the geometry, so the bounds have to follow a change of width too.
    item->setStyle(styleWith(width));
    scene->addItem(item);

    const QRectF bounds = item->sceneBoundingRect();
    // A huge width must not give endless bounds: a number disc of radius 3000 has a box 6002 wide,
    // within the limit.
    QVERIFY(std::isfinite(bounds.width()) && bounds.width() < 10000);
    const QImage img = scene->renderImage();
    QCOMPARE(img.size(), size);
    int outside = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Maps the pixel's centre back to scene units: at ratio 1.5, pixel 150 lies at 150.5 /
            // 1.5, about 100.3.
            if (!isWhite(img.pixel(x, y)) && !bounds.contains(QPointF((x + 0.5) / dpr, (y + 0.5) / dpr)))
                ++outside;
        }
    }
    QCOMPARE(outside, 0);
}

QTEST_MAIN(TestShapes)
#include "test_shapes.moc"
