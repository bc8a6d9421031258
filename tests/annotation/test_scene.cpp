// The annotation scene: picture and scene rect, whole and partial renders
// at every ratio, the annotation layer, the transparent view, and the
// annotation array.

#include "SceneFixture.h"

#include "annotation/DocumentLimits.h"
#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QPainter>
#include <QtTest>

using namespace kv;
using kv::test::countPixels;
using kv::test::gradientPicture;
using kv::test::pixelAt;
using kv::test::sceneOn;
using kv::test::solidPicture;

namespace {

RectItem* addFilledRect(QGraphicsScene* scene, const QRectF& r, const QColor& color = Qt::red)
{
    auto* item = new RectItem(ToolKind::Rect);
    Style s;
    s.color = color;
    s.filled = true;
    item->setStyle(s);
    item->setRect(r);
    scene->addItem(item);
    return item;
}

bool isRed(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 50 && qBlue(p) < 50;
}

int pixmapItems(const QGraphicsScene& scene)
{
    int n = 0;
    for (QGraphicsItem* item : scene.items())
        n += item->type() == QGraphicsPixmapItem::Type ? 1 : 0;
    return n;
}

// A host that paints green under a transparent annotation view.
class GreenHost : public QWidget {
public:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::green); }
};

} // namespace

class TestScene : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sceneRectIsLogical_data();
    void sceneRectIsLogical();
    void wholeRenderKeepsPicturePixelSize_data();
    void wholeRenderKeepsPicturePixelSize();
    void turnedRenderEqualsTheUprightOneTurned_data();
    void turnedRenderEqualsTheUprightOneTurned();
    void partialRenders();
    void layerMatchesDevicePixels_data();
    void layerMatchesDevicePixels();
    void eraserShowsThePicture();
    void transparentViewLeavesOutPicture();
    void renderLeavesSelectionAlone();
    void invisibleItemsAreNotPainted();
    void backgroundItemIsReused();
    void annotationArray();
    void farAwayStoredCoordinatesAreHarmless();
    void craftedDocumentWorkIsBounded_data();
    void craftedDocumentWorkIsBounded();
    void userDocumentsLoadIntact_data();
    void userDocumentsLoadIntact();
};

void TestScene::sceneRectIsLogical_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<QRectF>("sceneRect");
    QTest::newRow("ratio 2") << QSize(200, 100) << 2.0 << QRectF(0, 0, 100, 50);
    QTest::newRow("ratio 1") << QSize(200, 100) << 1.0 << QRectF(0, 0, 200, 100);
    QTest::newRow("ratio 1.5") << QSize(300, 150) << 1.5 << QRectF(0, 0, 200, 100);
    QTest::newRow("ratio 0 counts as 1") << QSize(200, 100) << 0.0 << QRectF(0, 0, 200, 100);
    QTest::newRow("ratio -2 counts as 1") << QSize(200, 100) << -2.0 << QRectF(0, 0, 200, 100);
}

void TestScene::sceneRectIsLogical()
{
    QFETCH(QSize, pixels);
    QFETCH(double, dpr);
    QFETCH(QRectF, sceneRect);
    auto scene = sceneOn(solidPicture(pixels.width(), pixels.height(), Qt::white, dpr));
    QCOMPARE(scene->sceneRect(), sceneRect);
    QCOMPARE(scene->backgroundRect(), QRect(QPoint(0, 0), pixels));
    const QImage img = scene->renderImage();
    QCOMPARE(img.size(), pixels);
    QCOMPARE(img.devicePixelRatio(), dpr > 0 ? dpr : 1.0);
    QCOMPARE(scene->background().devicePixelRatio(), dpr > 0 ? dpr : 1.0);
    QVERIFY(scene->renderImage(QRect(10, 10, 0, 5)).isNull());
    QVERIFY(!scene->isRendering());
}

void TestScene::wholeRenderKeepsPicturePixelSize_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("dpr");
    // 1000 / 1.5 = 666.67: rounding the scene rect would make 1001 columns.
    QTest::newRow("1000x600 @1.5") << QSize(1000, 600) << 1.5;
    QTest::newRow("301x203 @1.5") << QSize(301, 203) << 1.5;
    QTest::newRow("301x203 @1.25") << QSize(301, 203) << 1.25;
    QTest::newRow("301x203 @2") << QSize(301, 203) << 2.0;
    // Sizes whose last column came out partly transparent when the picture
    // was drawn antialiased.
    QTest::newRow("801x138 @1.25") << QSize(801, 138) << 1.25;
    QTest::newRow("464x198 @1.5") << QSize(464, 198) << 1.5;
    QTest::newRow("785x101 @1.5") << QSize(785, 101) << 1.5;
    QTest::newRow("920x632 @1.75") << QSize(920, 632) << 1.75;
}

void TestScene::wholeRenderKeepsPicturePixelSize()
{
    QFETCH(QSize, pixels);
    QFETCH(double, dpr);
    const QImage picture = gradientPicture(pixels.width(), pixels.height(), dpr);
    auto scene = sceneOn(picture);
    const QImage img = scene->renderImage();
    QCOMPARE(img.size(), pixels);
    // Every pixel is the picture's own, the last row and column included.
    const QImage got = img.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(got, picture.convertToFormat(QImage::Format_RGB32));
    // ...and opaque: a snip is opaque wherever the screen was.
    QCOMPARE(countPixels(img, [](QRgb p) { return qAlpha(p) != 255; }), 0);
}

void TestScene::turnedRenderEqualsTheUprightOneTurned_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("flipH");
    QTest::addColumn<bool>("flipV");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<int>("format");
    const int opaque = QImage::Format_RGB32;
    for (double dpr : {1.0, 1.5, 2.0}) {
        for (int rotation : {0, 90, 180, 270})
            QTest::addRow("%d @%g", rotation, dpr) << rotation << false << false << dpr << opaque;
        QTest::addRow("flipped h @%g", dpr) << 0 << true << false << dpr << opaque;
        QTest::addRow("90 flipped v @%g", dpr) << 90 << false << true << dpr << opaque;
        // A translucent picture keeps its transparent and half-transparent
        // pixels, in either form of alpha.
        QTest::addRow("270 translucent @%g", dpr) << 270 << false << false << dpr << int(QImage::Format_ARGB32);
        QTest::addRow("90 premultiplied @%g", dpr) << 90 << false << false << dpr
                                                  << int(QImage::Format_ARGB32_Premultiplied);
        // Pictures of other formats are drawn by the painter.
        QTest::addRow("180 in 24 bits @%g", dpr) << 180 << false << false << dpr << int(QImage::Format_RGB888);
    }
}

void TestScene::turnedRenderEqualsTheUprightOneTurned()
{
    QFETCH(int, rotation);
    QFETCH(bool, flipH);
    QFETCH(bool, flipV);
    QFETCH(double, dpr);
    QFETCH(int, format);
    QImage picture = gradientPicture(301, 203, dpr);
    if (QImage(1, 1, QImage::Format(format)).hasAlphaChannel()) {
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 90; ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < 120; ++x)
                line[x] = y < 60 ? qRgba(0, 0, 0, 0) : qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 3 * x / 2);
        }
    }
    picture = picture.convertToFormat(QImage::Format(format));
    auto scene = sceneOn(picture);
    // Every kind that paints differently: filled and outlined shapes, a
    // line, a stroke and both effects, some across the picture's edges.
    addFilledRect(scene.get(), QRectF(10.5, 12.25, 60, 30));
    auto* ellipse = new RectItem(ToolKind::Ellipse);
    ellipse->setRect(QRectF(90, 40, 70, 50));
    scene->addItem(ellipse);
    auto* arrow = new LineItem(ToolKind::Arrow);
    arrow->setLine(QLineF(20, 150, 180, 70));
    scene->addItem(arrow);
    for (ToolKind kind : {ToolKind::Pen, ToolKind::Mosaic, ToolKind::Blur}) {
        PathItem* path = kind == ToolKind::Pen ? new PathItem(kind) : new PixelateItem(kind);
        Style style;
        style.width = kind == ToolKind::Pen ? 5 : 20;
        path->setStyle(style);
        const double y = 60 + 30 * int(kind);
        path->setPoints({QPointF(-10, y), QPointF(80, y + 25), QPointF(230, y - 10)});
        scene->addItem(path);
    }
    const QTransform turn = QTransform().scale(flipH ? -1 : 1, flipV ? -1 : 1).rotate(rotation);
    const QImage expected = scene->renderImage().transformed(turn, Qt::FastTransformation);
    const QImage turned = scene->renderTurned(turn);
    QCOMPARE(turned.size(), expected.size());
    QCOMPARE(turned.devicePixelRatio(), dpr);
    // The picture's own pixels exactly where no annotation lies; along
    // annotations, antialiased edges rasterized turned may round by two
    // levels at most. Compared premultiplied, as rendered: taking the alpha
    // out again would magnify rounding in faint pixels.
    constexpr auto kAsRendered = QImage::Format_ARGB32_Premultiplied;
    const QImage upright = scene->renderImage().convertToFormat(kAsRendered);
    const QImage bare = picture.convertToFormat(kAsRendered);
    const QImage got = turned.convertToFormat(kAsRendered);
    const QImage want = expected.convertToFormat(kAsRendered);
    const QTransform back = QImage::trueMatrix(turn, upright.width(), upright.height()).inverted();
    int pictureDiffers = 0, edgeWorst = 0;
    for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            const QPoint source = back.map(QPointF(x + 0.5, y + 0.5)).toPoint();
            // Away from annotations by a pixel: an edge's faintest coverage
            // may round to nothing one way and to a level the other.
            bool pictureOnly = true;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint n = source + QPoint(dx, dy);
                    if (upright.rect().contains(n) && upright.pixel(n) != bare.pixel(n))
                        pictureOnly = false;
                }
            }
            if (pictureOnly) {
                pictureDiffers += a != b ? 1 : 0;
                continue;
            }
            edgeWorst = std::max({edgeWorst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    QCOMPARE(pictureDiffers, 0);
    QVERIFY2(edgeWorst <= 2, qPrintable(QString::number(edgeWorst)));
}

void TestScene::partialRenders()
{
    auto scene = sceneOn(gradientPicture(400, 200, 2.0));
    const QImage part = scene->renderImage(QRect(10, 20, 30, 40));
    QCOMPARE(part.size(), QSize(60, 80));
    QCOMPARE(part.devicePixelRatio(), 2.0);
    QCOMPARE(pixelAt(part, 0, 0), scene->background().pixel(20, 40));

    const QImage region = scene->renderRegion(QRectF(0, 0, 100, 100), QSize(300, 300));
    QCOMPARE(region.size(), QSize(300, 300));
    QCOMPARE(region.devicePixelRatio(), 2.0);
    QVERIFY(scene->renderRegion(QRectF(), QSize(300, 300)).isNull());
    QVERIFY(scene->renderRegion(QRectF(0, 0, 10, 10), QSize(0, 5)).isNull());

    // Physical pixels of a selection: exactly the picture's pixels.
    const QImage physical = scene->renderRegion(QRectF(10, 10, 50, 25), QSize(100, 50));
    QCOMPARE(physical.convertToFormat(QImage::Format_RGB32),
             scene->background().copy(20, 20, 100, 50).convertToFormat(QImage::Format_RGB32));
}

void TestScene::layerMatchesDevicePixels_data()
{
    kv::test::addRatioRows();
}

void TestScene::layerMatchesDevicePixels()
{
    // Painting on a device of ratio r makes the layer at r as well: one
    // layer pixel per device pixel, sharp edges where the rectangle is.
    QFETCH(double, dpr);
    auto scene = sceneOn(solidPicture(200, 100, Qt::white));
    addFilledRect(scene.get(), QRectF(20, 20, 60, 40));
    QImage device(int(200 * dpr), int(100 * dpr), QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(dpr);
    device.fill(Qt::black);
    {
        QPainter p(&device);
        scene->render(&p, QRectF(0, 0, 200, 100), QRectF(0, 0, 200, 100));
    }
    const QRect inside(int(20 * dpr), int(20 * dpr), int(60 * dpr), int(40 * dpr));
    const QImage img = device.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (inside.contains(x, y))
                QVERIFY2(isRed(p), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            else if (!inside.adjusted(-1, -1, 1, 1).contains(x, y))
                QCOMPARE(p, qRgb(255, 255, 255));
        }
    }
}

void TestScene::eraserShowsThePicture()
{
    const QImage picture = gradientPicture(200, 100);
    auto scene = sceneOn(picture);
    addFilledRect(scene.get(), QRectF(10, 10, 100, 80));
    auto* eraser = new PathItem(ToolKind::Eraser);
    eraser->setPoints({QPointF(0, 50), QPointF(150, 50)});
    scene->addItem(eraser);
    const QImage img = scene->renderImage();
    for (int x : {20, 60, 100})
        QCOMPARE(pixelAt(img, x, 50), picture.pixel(x, 50));
    QVERIFY(isRed(pixelAt(img, 60, 20)));
}

void TestScene::transparentViewLeavesOutPicture()
{
    GreenHost host;
    host.resize(200, 100);
    auto scene = sceneOn(solidPicture(200, 100, Qt::blue));
    addFilledRect(scene.get(), QRectF(20, 20, 40, 40));
    auto* view = new QGraphicsView(scene.get(), &host);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setOptimizationFlag(QGraphicsView::IndirectPainting, true);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->viewport()->setAutoFillBackground(false);
    view->setGeometry(0, 0, 200, 100);
    view->setSceneRect(scene->sceneRect());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // Logical positions; under QT_SCALE_FACTOR the grab has more pixels.
    auto grabAt = [&](int x, int y) {
        const QImage shot = host.grab().toImage();
        const double r = shot.devicePixelRatio();
        return shot.pixel(int(x * r), int(y * r));
    };
    // Without the property the view paints the picture...
    QCOMPARE(grabAt(150, 50), qRgb(0, 0, 255));
    // ...with it only the annotations, over the host's own painting.
    view->viewport()->setProperty("kv_skipBackground", true);
    QCOMPARE(grabAt(150, 50), qRgb(0, 255, 0));
    QVERIFY(isRed(grabAt(40, 40)));
    // Rendered images always include the picture.
    QCOMPARE(pixelAt(scene->renderImage(), 150, 50), qRgb(0, 0, 255));
    delete view;
}

void TestScene::renderLeavesSelectionAlone()
{
    auto scene = sceneOn(solidPicture(200, 100, Qt::white));
    auto* a = addFilledRect(scene.get(), QRectF(10, 10, 30, 30));
    auto* b = new NumberItem(3);
    b->setPos(100, 50);
    scene->addItem(b);
    for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(a), static_cast<QGraphicsItem*>(b)}) {
        item->setFlag(QGraphicsItem::ItemIsSelectable);
        item->setSelected(true);
    }
    const QImage img = scene->renderImage();
    const int accent = countPixels(img, [](QRgb p) { return qBlue(p) >= 200 && qBlue(p) - qRed(p) >= 60; });
    QCOMPARE(accent, 0);
    QVERIFY(a->isSelected());
    QVERIFY(b->isSelected());
}

void TestScene::invisibleItemsAreNotPainted()
{
    auto scene = sceneOn(solidPicture(100, 100, Qt::white));
    auto* item = addFilledRect(scene.get(), QRectF(10, 10, 50, 50));
    item->setVisible(false);
    QCOMPARE(countPixels(scene->renderImage(), isRed), 0);
    item->setVisible(true);
    QVERIFY(countPixels(scene->renderImage(), isRed) >= 2500);
}

void TestScene::backgroundItemIsReused()
{
    auto scene = sceneOn(solidPicture(100, 100, Qt::white));
    addFilledRect(scene.get(), QRectF(10, 10, 10, 10));
    scene->setBackground(CaptureResult{solidPicture(60, 40, Qt::black), QRect(5, 5, 60, 40)}, 2.0);
    QCOMPARE(pixmapItems(*scene), 1);
    QCOMPARE(scene->sceneRect(), QRectF(0, 0, 30, 20));
    QCOMPARE(scene->annotationItems().size(), 1);
    QCOMPARE(pixelAt(scene->renderImage(), 59, 39), qRgb(0, 0, 0));

    scene->fromJson(QJsonArray());
    QCOMPARE(pixmapItems(*scene), 1);
    QVERIFY(scene->annotationItems().isEmpty());
}

void TestScene::annotationArray()
{
    auto scene = sceneOn(solidPicture(100, 100, Qt::white));
    QCOMPARE(scene->toJson(), QJsonArray());

    const QJsonArray doc = QJsonDocument::fromJson(R"([
        {"kind":"bogus"},
        7,
        {"kind":"rect","pos":[1,2],"rect":[0,0,10,10]},
        {"kind":"number","pos":[50,50],"number":4},
        {"kind":"pen","points":[1,1,20,20]}
    ])").array();
    scene->fromJson(doc);
    const QList<QGraphicsItem*> items = scene->annotationItems();
    QCOMPARE(items.size(), 3);
    // Bottom first, in the order of the array.
    QCOMPARE(static_cast<AnnotationItem*>(items[0])->kind(), ToolKind::Rect);
    QCOMPARE(static_cast<AnnotationItem*>(items[1])->kind(), ToolKind::Number);
    QCOMPARE(static_cast<AnnotationItem*>(items[2])->kind(), ToolKind::Pen);

    // What toJson writes loads back to the same array, stacking included.
    const QJsonArray written = scene->toJson();
    QCOMPARE(written.size(), 3);
    auto other = sceneOn(solidPicture(100, 100, Qt::white));
    other->fromJson(written);
    QCOMPARE(other->toJson(), written);
    // Loading replaces what was there.
    other->fromJson(QJsonArray{written.at(1)});
    QCOMPARE(other->toJson(), QJsonArray{written.at(1)});
}

void TestScene::farAwayStoredCoordinatesAreHarmless()
{
    // A corrupt document: geometry far outside any picture must neither
    // crash, hang nor reach integer arithmetic, and must leave the picture.
    const QImage picture = gradientPicture(120, 80);
    auto scene = sceneOn(picture);
    scene->fromJson(QJsonDocument::fromJson(R"([
        {"kind":"rect","rect":[1e300,1e300,10,10]},
        {"kind":"arrow","p1":[0,0],"p2":[1e300,-1e300]},
        {"kind":"pen","points":[1e308,1e308,-1e308,-1e308]},
        {"kind":"mosaic","points":[1e300,5,-1e300,5,3e9,4e9]},
        {"kind":"blur","pos":[-1e300,0],"points":[10,10,20,20]},
        {"kind":"number","pos":[1e300,1e300],"number":2147483647},
        {"kind":"eraser","style":{"squareBrush":true},"points":[0,0,1e300,0]},
        {"kind":"eraser","style":{"squareBrush":true},"points":[0,0,1e8,0,0,1]}
    ])").array());
    // The last eraser, running 4,000 px out and back, piles 2,800 stamps on
    // the same rows: within the document's work, kept.
    QCOMPARE(scene->annotationItems().size(), 8);
    const QImage img = scene->renderImage();
    QCOMPARE(img.size(), picture.size());
    QCOMPARE(nextNumber(scene.get()), INT_MAX);
    // Hover and clicks ask every item's shape.
    for (const QPointF& p : {QPointF(15, 15), QPointF(60, 5), QPointF(-10, 300)})
        scene->items(p, Qt::IntersectsItemShape);
}

namespace {

QJsonObject squareEraser(const QJsonArray& points)
{
    return QJsonObject{{"kind", "eraser"}, {"style", QJsonObject{{"squareBrush", true}}}, {"points", points}};
}

// A stroke zigzagging n times between two far corners.
QJsonArray zigzag(int n, double far)
{
    QJsonArray points;
    for (int i = 0; i < n; ++i) {
        points.append(i % 2 ? far : -far);
        points.append(i % 2 ? far : -far);
    }
    return points;
}

} // namespace

void TestScene::craftedDocumentWorkIsBounded_data()
{
    QTest::addColumn<QJsonArray>("document");
    QTest::addColumn<int>("loaded");

    QJsonArray spread; // a few bytes each, one absurd coordinate
    for (int i = 0; i < 20; ++i)
        spread.append(squareEraser(QJsonArray{1, 1, 40, 1e59}));
    QTest::newRow("20 square erasers spread to 1e59") << spread << 20;

    QJsonArray points; // along one line: thinned, then kept
    for (int i = 0; i < 3 * int(kMaxStoredStrokePoints); ++i)
        points.append(i * 0.01);
    QTest::newRow("a stroke far over the point cap") << QJsonArray{QJsonObject{{"kind", "marker"}, {"points", points}}}
                                                     << 1;

    // Few points, each piece piled on the same rows as all the others:
    // seconds to a minute to paint.
    QJsonArray upDown;
    for (int i = 0; i < 1000; ++i) {
        upDown.append(i * 3.8);
        upDown.append((i % 2) * 2000.0);
    }
    QJsonArray over;
    for (int i = 0; i < int(kMaxStoredStrokePoints); ++i)
        over.append(i % 97);
    QJsonArray piled;
    for (const char* kind : {"pen", "marker", "blur"}) {
        piled.append(QJsonObject{{"kind", kind}, {"points", upDown}});
        piled.append(QJsonObject{{"kind", kind}, {"points", over}});
    }
    // (The pen scribbling over one small square is kept: in tiles it paints
    // in a few milliseconds.)
    QTest::newRow("strokes piled on the same rows") << piled << 1;

    QJsonArray snake; // at the point cap, in rows over a 4K picture
    for (int i = 0; i < int(kMaxStoredStrokePoints); ++i) {
        snake.append(i % 400 * 9.5);
        snake.append(i * 0.108);
    }
    QTest::newRow("a stroke at the point cap snaking over 4K")
        << QJsonArray{QJsonObject{{"kind", "pen"}, {"points", snake}}} << 0;

    QJsonArray heavy; // each one at the stamp cap
    for (int i = 0; i < 40; ++i)
        heavy.append(squareEraser(zigzag(30, 1e9)));
    QTest::newRow("square erasers beyond the document's work") << heavy << 0;

    QJsonArray stamps; // square erasers sweeping across a 4K picture
    for (int i = 0; i < 40; ++i) {
        QJsonArray sweep;
        for (int j = 0; j < 30; ++j) {
            sweep.append(j % 2 ? 3840 : 0);
            sweep.append(j * 72 + i);
        }
        stamps.append(squareEraser(sweep));
    }
    QTest::newRow("square erasers sweeping the same rows") << stamps << 1;

    QJsonArray numbers;
    for (int i = 0; i < kMaxDocumentItems + 3; ++i)
        numbers.append(QJsonObject{{"kind", "number"}, {"pos", QJsonArray{i % 100, 10}}});
    QTest::newRow("items beyond the count") << numbers << int(kMaxDocumentItems);
}

void TestScene::craftedDocumentWorkIsBounded()
{
    // Pinned images restore their annotations at start: a damaged or
    // crafted document must cost a bounded render, however it repeats.
    QFETCH(QJsonArray, document);
    QFETCH(int, loaded);
    auto scene = sceneOn(gradientPicture(120, 80));
    scene->fromJson(document);
    const QList<QGraphicsItem*> items = scene->annotationItems();
    QCOMPARE(items.size(), loaded);
    const QRectF bounds = storedBounds(scene->sceneRect());
    qsizetype work = 0;
    for (QGraphicsItem* item : items) {
        const auto* annotation = static_cast<AnnotationItem*>(item);
        work += itemWork(annotation);
        if (const auto* stroke = dynamic_cast<const PathItem*>(annotation)) {
            QVERIFY(stroke->points().size() <= kMaxStoredStrokePoints);
            for (const QPointF& p : stroke->points())
                QVERIFY(bounds.contains(stroke->mapToScene(p)));
        }
    }
    QVERIFY(work <= kMaxDocumentWork);
    // The annotations kept are the bottom ones, in the document's order.
    if (loaded > 0)
        QCOMPARE(static_cast<AnnotationItem*>(items.first())->toJson().value("kind"), document.first()["kind"]);
    QCOMPARE(scene->renderImage().size(), QSize(120, 80));
}

namespace {

// count strokes as a hand draws them over a 4K picture, in rotation by
// shape when mixed: letters (a few dozen points) half of the time, then
// rings around things, a marker highlight, a word crossed out by scribbling
// over it, round and square erasers, mosaic and blur strokes.
QJsonArray handDrawn(int count, bool mixed)
{
    static const int rotation[] = {0, 1, 0, 2, 0, 3, 0, 1, 0, 4, 0, 5, 0, 6, 0, 7};
    QJsonArray document;
    for (int i = 0; i < count; ++i) {
        const QPointF at(100 + i * 37 % 3000, 100 + i * 53 % 1700);
        QJsonArray points;
        auto add = [&](double x, double y) {
            points.append(at.x() + x);
            points.append(at.y() + y);
        };
        const int shape = mixed ? rotation[i % 16] : 0;
        static const char* const kinds[] = {"pen", "pen", "marker", "pen", "eraser", "eraser", "mosaic", "blur"};
        const int n = shape == 0 ? 20 + i % 30 : shape == 1 ? 80 + i % 80 : 40 + i % 50;
        for (int j = 0; j < n; ++j) {
            const double t = double(j) / n;
            switch (shape) {
            case 0: add(30 * t + 8 * std::sin(t * 9 + i), 14 * std::cos(t * 7 + i)); break;
            case 1: add(150 * std::cos(7 * t), 90 * std::sin(7 * t)); break;
            case 3: add((j % 16 < 8 ? j % 8 : 8 - j % 8) * 15, j * 0.6 + 3 * std::sin(j * 0.5)); break;
            default: add(400 * t, 10 * std::sin(j * 0.2)); break;
            }
        }
        const QJsonObject style{{"width", 2 + i % 4}, {"squareBrush", shape == 5}};
        document.append(QJsonObject{{"kind", kinds[shape]}, {"style", style}, {"points", points}});
    }
    return document;
}

} // namespace

void TestScene::userDocumentsLoadIntact_data()
{
    QTest::addColumn<QJsonArray>("document");
    QTest::newRow("3,000 strokes of every kind") << handDrawn(3000, true);
    QTest::newRow("7,000 handwritten letters") << handDrawn(7000, false);
}

void TestScene::userDocumentsLoadIntact()
{
    // Whatever a user really draws on one picture loads back whole: the
    // bound on a document's painting is for damaged or crafted files.
    QFETCH(QJsonArray, document);
    auto scene = sceneOn(solidPicture(3840, 2160, Qt::white));
    scene->fromJson(document);
    const QList<QGraphicsItem*> items = scene->annotationItems();
    QCOMPARE(items.size(), document.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = static_cast<AnnotationItem*>(items[i])->toJson();
        QCOMPARE(item["points"], document[i].toObject()["points"]);
    }
}

QTEST_MAIN(TestScene)
#include "test_scene.moc"
