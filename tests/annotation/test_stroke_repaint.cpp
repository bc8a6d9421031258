// Strokes drawn point by point: each point repaints only the area of the
// pieces it changed, that partial repaint gives the pixels a fresh render
// of the whole scene gives, and the square eraser's stamps grow with the
// stroke as they would be made for the whole of it.

#include "SceneFixture.h"

#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"

#include <QGraphicsView>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <memory>
#include <utility>

using namespace kv;
using kv::test::gradientPicture;
using kv::test::sceneOn;

namespace {

// A fast scribble that crosses itself, with long and short steps, partly
// outside the 300x200 picture.
QList<QPointF> scribble()
{
    QList<QPointF> points;
    for (int i = 0; i < 120; ++i) {
        const double t = i / 119.0;
        points.append(QPointF(150 + 160 * std::sin(t * 9), 100 + 70 * std::sin(t * 13 + 1)));
    }
    for (int i = 0; i < 30; ++i)
        points.append(QPointF(20 + i * 9.0, 190 - (i % 3) * 1.5));
    return points;
}

PathItem* newStroke(ToolKind kind, bool square)
{
    PathItem* item = kind == ToolKind::Mosaic || kind == ToolKind::Blur ? new PixelateItem(kind) : new PathItem(kind);
    Style style;
    style.color = QColor(20, 140, 230);
    style.width = kind == ToolKind::Mosaic || kind == ToolKind::Blur ? 14 : 4;
    style.markerAlpha = 0.4;
    style.squareBrush = square;
    item->setStyle(style);
    return item;
}

// A translucent filled shape of kind over rect, for strokes to cover and
// erasers to clear.
RectItem* filledBelow(ToolKind kind, const QRectF& rect, int alpha)
{
    auto* below = new RectItem(kind);
    Style filled;
    filled.filled = true;
    filled.color = QColor(230, 40, 40, alpha);
    below->setStyle(filled);
    below->setRect(rect);
    return below;
}

// A view set up as the annotation view paints (the layer through
// IndirectPainting), recording the area of each repaint.
class RecordingView : public QGraphicsView {
public:
    explicit RecordingView(QGraphicsScene* scene)
        : QGraphicsView(scene)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setRenderHint(QPainter::Antialiasing);
        setOptimizationFlag(QGraphicsView::IndirectPainting);
        setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
        setTransformationAnchor(QGraphicsView::NoAnchor);
        setSceneRect(scene->sceneRect());
        resize(scene->sceneRect().size().toSize());
    }
    // What the window shows on the X server: the repaints as they were
    // flushed, not a fresh render.
    QImage shown()
    {
        QCoreApplication::processEvents();
        return screen()->grabWindow(viewport()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The area repainted since the last call, in logical pixels.
    QRect takePainted() { return std::exchange(painted_, QRect()); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted_ |= event->region().boundingRect();
        QGraphicsView::paintEvent(event);
    }

private:
    QRect painted_;
};

// The picture's pixels at the screen's ratio, so the view shows it 1:1.
std::unique_ptr<AnnotationScene> sceneForScreen(int w, int h)
{
    const double dpr = qApp->devicePixelRatio();
    return sceneOn(gradientPicture(int(std::lround(w * dpr)), int(std::lround(h * dpr)), dpr));
}

} // namespace

class TestStrokeRepaint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void partialRepaintsMatchAFreshRender_data();
    void partialRepaintsMatchAFreshRender();
    void appendTellsTheChangedPieces_data();
    void appendTellsTheChangedPieces();
    void aPointRepaintsOnlyItsPieces();
    void stampsGrowAsTheWholePathWould_data();
    void stampsGrowAsTheWholePathWould();
    void nearPathOfEverythingIsThePath();
    void keptPixelsMatchAFreshPaint_data();
    void keptPixelsMatchAFreshPaint();
};

void TestStrokeRepaint::partialRepaintsMatchAFreshRender_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("square");
    QTest::newRow("pen") << int(ToolKind::Pen) << false;
    QTest::newRow("marker") << int(ToolKind::Marker) << false;
    QTest::newRow("eraser") << int(ToolKind::Eraser) << false;
    QTest::newRow("square eraser") << int(ToolKind::Eraser) << true;
    QTest::newRow("mosaic") << int(ToolKind::Mosaic) << false;
    QTest::newRow("blur") << int(ToolKind::Blur) << false;
}

void TestStrokeRepaint::partialRepaintsMatchAFreshRender()
{
    // Run at the screen's ratio (the scaled runs set QT_SCALE_FACTOR).
    QFETCH(int, kind);
    QFETCH(bool, square);
    auto scene = sceneForScreen(300, 200);
    // Something below for the eraser to clear.
    scene->addItem(filledBelow(ToolKind::Rect, QRectF(30, 30, 240, 140), 200));

    RecordingView view(scene.get());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PathItem* item = newStroke(ToolKind(kind), square);
    scene->addItem(item);
    const QList<QPointF> points = scribble();
    int small = 0;
    for (const QPointF& p : points) {
        item->addPoint(p);
        QCoreApplication::processEvents();
        const QRect painted = view.takePainted();
        small += painted.width() * painted.height() < 300 * 200 / 8 ? 1 : 0;
    }
    const QImage partial = view.shown();
    // Most repaints were small ones (the rest grew the stroke's box)...
    QVERIFY2(small > points.size() * 3 / 4, qPrintable(QString::number(small)));
    // ...and left what a fresh paint of the whole view gives.
    view.viewport()->repaint();
    const QImage fresh = view.shown();
    QCOMPARE(partial.size(), fresh.size());
    QCOMPARE(partial, fresh);
}

void TestStrokeRepaint::appendTellsTheChangedPieces_data()
{
    QTest::addColumn<QList<QPointF>>("before");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QRectF>("changed");
    // A first point is a dot: only the point itself changes, nothing
    // before the list is looked at.
    QTest::newRow("first point") << QList<QPointF>{} << QPointF(100, 50) << QRectF(100, 50, 0, 0);
    QTest::newRow("first point at the origin") << QList<QPointF>{} << QPointF(0, 0) << QRectF(0, 0, 0, 0);
    QTest::newRow("second point: the line") << QList<QPointF>{{100, 50}} << QPointF(120, 40)
                                            << QRectF(QPointF(100, 40), QPointF(120, 50));
    // The old line became a curve to the midpoint, then a line to p.
    QTest::newRow("third point: curve and line") << QList<QPointF>{{100, 50}, {120, 40}} << QPointF(140, 60)
                                                 << QRectF(QPointF(100, 40), QPointF(140, 60));
}

void TestStrokeRepaint::appendTellsTheChangedPieces()
{
    QFETCH(QList<QPointF>, before);
    QFETCH(QPointF, point);
    QFETCH(QRectF, changed);
    StrokeGeometry geometry;
    for (const QPointF& p : before)
        geometry.append(p);
    QCOMPARE(geometry.append(point), changed);
}

void TestStrokeRepaint::aPointRepaintsOnlyItsPieces()
{
    // A long stroke: one more point repaints about the last step and the
    // pen around it, not the stroke's whole box.
    auto scene = sceneForScreen(1600, 900);
    RecordingView view(scene.get());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PathItem* item = newStroke(ToolKind::Pen, false);
    scene->addItem(item);
    for (int i = 0; i < 400; ++i)
        item->addPoint(QPointF(100 + 3.5 * i, 450 + 300 * std::sin(i / 40.0)));
    QCoreApplication::processEvents();
    view.takePainted();
    // Back along the way it came, inside the box it already has.
    for (int i = 399; i > 380; --i) {
        const QPointF p(100 + 3.5 * i, 460 + 300 * std::sin(i / 40.0));
        item->addPoint(p);
        QCoreApplication::processEvents();
        const QRect area = view.takePainted();
        QVERIFY(!area.isEmpty());
        QVERIFY2(area.width() < 40 && area.height() < 40, qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())));
        QVERIFY(QRectF(area).contains(p));
    }
}

void TestStrokeRepaint::stampsGrowAsTheWholePathWould_data()
{
    QTest::addColumn<double>("size");
    QTest::newRow("smallest brush") << 3.0;
    QTest::newRow("wide brush") << 60.0;
}

void TestStrokeRepaint::stampsGrowAsTheWholePathWould()
{
    QFETCH(double, size);
    StrokeGeometry geometry;
    QList<QPointF> so_far;
    for (const QPointF& p : scribble()) {
        geometry.append(p);
        so_far.append(p);
        // Asked after every point, as each repaint does.
        const QList<QPointF>& stamps = geometry.squareStamps(size);
        QCOMPARE(squaresPathOf(stamps, size), squareBrushPath(smoothPath(so_far), size));
    }
    // Replaced points start over.
    geometry.setPoints({QPointF(5, 5), QPointF(40, 9), QPointF(70, 30)});
    QCOMPARE(squaresPathOf(geometry.squareStamps(size), size),
             squareBrushPath(smoothPath({QPointF(5, 5), QPointF(40, 9), QPointF(70, 30)}), size));
}

void TestStrokeRepaint::nearPathOfEverythingIsThePath()
{
    StrokeGeometry geometry;
    geometry.setPoints(scribble());
    QCOMPARE(geometry.pathNear(QRectF(-1000, -1000, 3000, 3000), 4), smoothPath(scribble()));
    QCOMPARE(geometry.path(), smoothPath(scribble()));
    // A small area gets only the pieces near it: fewer elements, and each
    // of its pieces starts or ends near the area.
    const QPointF at = scribble().at(10);
    const QPainterPath near = geometry.pathNear(QRectF(at - QPointF(10, 10), QSizeF(20, 20)), 4);
    QVERIFY(near.elementCount() > 0);
    QVERIFY(near.elementCount() < geometry.path().elementCount() / 4);
    QVERIFY(geometry.pathNear(QRectF(2000, 2000, 5, 5), 4).isEmpty());
}

void TestStrokeRepaint::keptPixelsMatchAFreshPaint_data()
{
    kv::test::addRatioRows();
    QTest::addRow("1.25") << 1.25;
    QTest::addRow("1.75") << 1.75;
}

void TestStrokeRepaint::keptPixelsMatchAFreshPaint()
{
    // Strokes and shapes of every cached kind and widths from 1, over and
    // under each other and a translucent ellipse, at fractional positions.
    QFETCH(double, dpr);
    const QImage picture = gradientPicture(int(std::lround(320 * dpr)), int(std::lround(200 * dpr)), dpr);
    auto scene = sceneOn(picture);
    scene->addItem(filledBelow(ToolKind::Ellipse, QRectF(20.5, 25.25, 250, 120), 160));
    const ToolKind kinds[] = {ToolKind::Pen, ToolKind::Marker, ToolKind::Mosaic, ToolKind::Blur};
    int n = 0;
    for (ToolKind kind : kinds) {
        for (int width : {1, 3, 8}) {
            PathItem* item = newStroke(kind, false);
            Style style = item->style();
            style.width = width;
            item->setStyle(style);
            QList<QPointF> points;
            for (const QPointF& p : scribble())
                points.append(p * 0.8 + QPointF(n * 3.3, n * 1.7));
            item->setPoints(points);
            item->setPos(0.3 * n, 0.6);
            scene->addItem(item);
            ++n;
        }
    }
    // Outlined rectangles and ellipses of the same widths, and filled ones.
    QList<RectItem*> shapes;
    for (ToolKind kind : {ToolKind::Rect, ToolKind::Ellipse}) {
        for (int width : {1, 3, 8, 0}) {
            auto* shape = new RectItem(kind);
            Style style;
            style.color = QColor::fromHsv(n * 29 % 360, 200, 220, 190);
            style.width = std::max(width, 1);
            style.filled = width == 0;
            shape->setStyle(style);
            shape->setRect(QRectF(10.3 + n * 7.1, 12.6 + n * 3.3, 90.5, 60.25));
            scene->addItem(shape);
            shapes.append(shape);
            ++n;
        }
    }
    // Two paints, the second keeping the pixels (one-off renders only use
    // them), then a render from them against one with nothing kept.
    auto keptMatchesFresh = [&] {
        scene->setPaintCacheEnabled(false);
        const QImage fresh = scene->renderImage();
        scene->setPaintCacheEnabled(true);
        QImage device(picture.size(), QImage::Format_ARGB32_Premultiplied);
        for (int paint = 0; paint < 2; ++paint) {
            QPainter p(&device);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            scene->render(&p, scene->sceneRect(), scene->sceneRect());
        }
        return scene->renderImage() == fresh;
    };
    QVERIFY(keptMatchesFresh());
    QVERIFY(shapes[1]->paintCache()->bytes() > 0);
    QVERIFY(static_cast<PathItem*>(scene->annotationItems().at(2))->paintCache()->bytes() > 0);

    // Changes after the pixels were kept show.
    Style recoloured = shapes[1]->style();
    recoloured.color = Qt::darkGreen;
    shapes[1]->setStyle(recoloured);
    shapes[5]->setRect(shapes[5]->rect().translated(3.5, 0));
    auto* stroke = static_cast<PathItem*>(scene->annotationItems().at(2));
    Style wider = stroke->style();
    wider.color = Qt::magenta;
    stroke->setStyle(wider);
    QVERIFY(keptMatchesFresh());
}

QTEST_MAIN(TestStrokeRepaint)
#include "test_stroke_repaint.moc"
