// Stroke items: the helpers, mosaic cells on the picture's grid, seamless
// blur pieces, the eraser's layer, marker opacity and the effect cache.

#include "SceneFixture.h"

#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kv;
using kv::test::countPixels;
using kv::test::gradientPicture;
using kv::test::pixelAt;
using kv::test::sceneOn;
using kv::test::solidPicture;

namespace {

Style strokeStyle(int width, const QColor& color = Qt::red)
{
    Style s;
    s.width = width;
    s.color = color;
    return s;
}

template <typename Item>
Item* addStroke(AnnotationScene* scene, ToolKind kind, const Style& style, const QList<QPointF>& points)
{
    auto* item = new Item(kind);
    item->setStyle(style);
    item->setPoints(points);
    scene->addItem(item);
    return item;
}

// A horizontal stroke from (50, 50) to (150, 50) of kind and width.
PathItem* addLevelStroke(AnnotationScene* scene, ToolKind kind, int width)
{
    const QList<QPointF> points{QPointF(50, 50), QPointF(150, 50)};
    if (kind == ToolKind::Mosaic)
        return addStroke<PixelateItem>(scene, kind, strokeStyle(width), points);
    return addStroke<PathItem>(scene, kind, strokeStyle(width), points);
}

// A new width given directly, or loaded from the item's object as an undo
// step applies it.
void restyle(PathItem* item, int width, bool throughJson)
{
    if (throughJson) {
        QJsonObject o = item->toJson();
        o.insert("style", styleToJson(strokeStyle(width)));
        item->fromJson(o);
    } else {
        item->setStyle(strokeStyle(width));
    }
}

// The integer average of each channel over the picture's cell at (cx, cy).
QRgb cellAverage(const QImage& picture, int cx, int cy, int s)
{
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    quint64 sum[4] = {};
    int n = 0;
    for (int y = cy; y < std::min(cy + s, img.height()); ++y) {
        for (int x = cx; x < std::min(cx + s, img.width()); ++x) {
            const QRgb p = img.pixel(x, y);
            sum[0] += qAlpha(p);
            sum[1] += qRed(p);
            sum[2] += qGreen(p);
            sum[3] += qBlue(p);
            ++n;
        }
    }
    return qRgba(int(sum[1] / n), int(sum[2] / n), int(sum[3] / n), int(sum[0] / n));
}

double distanceToSegment(const QPointF& p, const QLineF& seg)
{
    const QPointF d = seg.p2() - seg.p1();
    const double t = std::clamp(QPointF::dotProduct(p - seg.p1(), d) / QPointF::dotProduct(d, d), 0.0, 1.0);
    return QLineF(p, seg.p1() + t * d).length();
}

} // namespace

class TestStrokes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mosaicBlockSize_data();
    void mosaicBlockSize();
    void storedMosaicBlockBelowOne();
    void align_data();
    void align();
    void smoothPathShapes();
    void addPointSkipsTinySteps();
    void squareBrushCoversTheSweep();
    void boxBlurLineMatchesPlainDivision();
    void boxBlurLimitsRadius();
    void boxBlurIsRowsThenColumns_data();
    void boxBlurIsRowsThenColumns();
    void boxBlurKeepsBrightness();
    void mosaicCellsSitOnPictureGrid_data();
    void mosaicCellsSitOnPictureGrid();
    void blurPiecesJoinWithoutSeams_data();
    void blurPiecesJoinWithoutSeams();
    void overlappingEffectsShareOnlyEqualTiles_data();
    void overlappingEffectsShareOnlyEqualTiles();
    void eraserClearsOnlyAnnotationsBelow_data();
    void eraserClearsOnlyAnnotationsBelow();
    void singlePointIsADot_data();
    void singlePointIsADot();
    void markerOpacity_data();
    void markerOpacity();
    void transparentPixelsDoNotDarken_data();
    void transparentPixelsDoNotDarken();
    void newPictureRecomputesEffect();
    void pixelateNeedsAnAnnotationScene();
    void diagonalStrokeKeepsLittleEffect();
    void eraserIsNeverPicked();
    void restyleMovesTheHitArea_data();
    void restyleMovesTheHitArea();
    void narrowingRepaintsTheWideArea_data() { restyleMovesTheHitArea_data(); }
    void narrowingRepaintsTheWideArea();
    void boundsHoldPaint_data();
    void boundsHoldPaint();
};

void TestStrokes::mosaicBlockSize_data()
{
    QTest::addColumn<int>("block");
    QTest::addColumn<double>("penWidth");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("expected");
    QTest::newRow("width 24") << 8 << 24.0 << 1.0 << 8;
    QTest::newRow("width 30") << 8 << 30.0 << 1.0 << 10;
    QTest::newRow("ratio 2") << 8 << 24.0 << 2.0 << 16;
    QTest::newRow("ratio 1.5") << 8 << 3.0 << 1.5 << 12;
    QTest::newRow("at least 2") << 0 << 1.0 << 1.0 << 2;
    QTest::newRow("half rounds away") << 5 << 3.0 << 1.5 << 8;
    QTest::newRow("corrupt block") << std::numeric_limits<int>::max() << 3.0 << 2.0 << 65536;
}

void TestStrokes::mosaicBlockSize()
{
    QFETCH(int, block);
    QFETCH(double, penWidth);
    QFETCH(double, ratio);
    QFETCH(int, expected);
    QCOMPARE(kv::mosaicBlockSize(block, penWidth, ratio), expected);
}

void TestStrokes::storedMosaicBlockBelowOne()
{
    // A stored block of 0 leaves the cell to the brush: a third of a pen
    // of width 2 at ratio 3 is 2 device pixels, not a block raised to 1
    // (3 pixels).
    const QImage picture = gradientPicture(24, 24, 3.0);
    PixelateItem item(ToolKind::Mosaic);
    Style style = strokeStyle(2);
    style.mosaicBlock = 0;
    item.setStyle(style);
    item.updateEffect(picture);
    QImage target(12, 12, QImage::Format_ARGB32_Premultiplied);
    item.renderEffectRect(target, target.rect(), target.rect(), picture);
    const QImage img = target.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(img.pixel(1, 1), cellAverage(picture, 0, 0, 2));
    QCOMPARE(img.pixel(2, 0), cellAverage(picture, 2, 0, 2));
    QVERIFY(img.pixel(2, 0) != img.pixel(0, 0));
}

void TestStrokes::align_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("down");
    QTest::addColumn<int>("up");
    QTest::newRow("-1") << -1 << 4 << -4 << 0;
    QTest::newRow("-4") << -4 << 4 << -4 << -4;
    QTest::newRow("-5") << -5 << 4 << -8 << -4;
    QTest::newRow("0") << 0 << 4 << 0 << 0;
    QTest::newRow("5") << 5 << 4 << 4 << 8;
    QTest::newRow("8") << 8 << 4 << 8 << 8;
    QTest::newRow("step 1") << 7 << 1 << 7 << 7;
}

void TestStrokes::align()
{
    QFETCH(int, v);
    QFETCH(int, step);
    QFETCH(int, down);
    QFETCH(int, up);
    QCOMPARE(alignDown(v, step), down);
    QCOMPARE(alignUp(v, step), up);
}

void TestStrokes::smoothPathShapes()
{
    QVERIFY(smoothPath({}).isEmpty());

    // One point is a tiny line, so the round cap draws a dot.
    const QPainterPath dot = smoothPath({QPointF(5, 5)});
    QCOMPARE(dot.elementCount(), 2);
    QVERIFY(dot.length() > 0);

    const QPainterPath two = smoothPath({QPointF(0, 0), QPointF(10, 0)});
    QCOMPARE(two.length(), 10.0);

    // A quadratic segment controlled by the middle point up to the midpoint
    // of the last two, then a line to the last point.
    const QPainterPath three = smoothPath({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)});
    QCOMPARE(three.elementCount(), 5);
    QCOMPARE(QPointF(three.elementAt(0)), QPointF(0, 0));
    QVERIFY(three.elementAt(1).isCurveTo());
    // The quadratic as a cubic: first control point 2/3 of the way to (10, 0).
    QCOMPARE(QPointF(three.elementAt(1)), QPointF(20.0 / 3, 0));
    QCOMPARE(QPointF(three.elementAt(2)), QPointF(10, 5.0 / 3));
    QCOMPARE(QPointF(three.elementAt(3)), QPointF(10, 5));
    QVERIFY(three.elementAt(4).isLineTo());
    QCOMPARE(QPointF(three.elementAt(4)), QPointF(10, 10));
}

void TestStrokes::addPointSkipsTinySteps()
{
    PathItem item(ToolKind::Pen);
    item.addPoint(QPointF(0, 0));
    item.addPoint(QPointF(0.6, 0.6)); // 0.85 away: dropped
    item.addPoint(QPointF(1, 0));     // exactly 1: kept
    QCOMPARE(item.points(), (QList<QPointF>{{0, 0}, {1, 0}}));

    PathItem marker(ToolKind::Marker);
    marker.setStyle(strokeStyle(2));
    QCOMPARE(marker.penWidth(), 6.0);
    QCOMPARE(PathItem(ToolKind::Blur).kind(), ToolKind::Pen);
    QCOMPARE(PixelateItem(ToolKind::Pen).kind(), ToolKind::Mosaic);
}

void TestStrokes::squareBrushCoversTheSweep()
{
    QPainterPath line;
    line.moveTo(10, 10);
    line.lineTo(110, 10);
    const QPainterPath area = squareBrushPath(line, 8);
    for (const QPointF& in : {QPointF(60, 13.9), QPointF(6.1, 6.1), QPointF(113.9, 13.9)})
        QVERIFY2(area.contains(in), qPrintable(QStringLiteral("%1,%2").arg(in.x()).arg(in.y())));
    for (const QPointF& out : {QPointF(60, 14.5), QPointF(5.5, 10), QPointF(114.5, 10)})
        QVERIFY2(!area.contains(out), qPrintable(QStringLiteral("%1,%2").arg(out.x()).arg(out.y())));

    // Along a curve the squares follow the path a quarter brush apart.
    const QPainterPath curve = smoothPath({QPointF(10, 10), QPointF(60, 80), QPointF(120, 20), QPointF(150, 90)});
    const QPainterPath curveArea = squareBrushPath(curve, 8);
    for (int i = 0; i <= 100; ++i) {
        const QPointF p = curve.pointAtPercent(i / 100.0);
        for (const QPointF& corner : {QPointF(-2.9, -2.9), QPointF(2.9, -2.9), QPointF(-2.9, 2.9), QPointF(2.9, 2.9)})
            QVERIFY2(curveArea.contains(p + corner), qPrintable(QString::number(i)));
    }
    QVERIFY(!curveArea.contains(QPointF(10, 20)));
    QVERIFY(curveArea.boundingRect().adjusted(4, 4, -4, -4).contains(curve.boundingRect()));

    QPainterPath dot;
    dot.moveTo(50, 50);
    dot.lineTo(50, 50);
    QCOMPARE(squareBrushPath(dot, 6).boundingRect(), QRectF(47, 47, 6, 6));

    // A stored stroke of absurd length: a bounded number of squares, no
    // endless loop and no overflowing count.
    for (double far : {1e8, 1e300, 1.7e308, std::numeric_limits<double>::infinity()}) {
        QPainterPath huge;
        huge.moveTo(-far, 0);
        huge.lineTo(far, 0);
        QVERIFY2(squareBrushPath(huge, 3).elementCount() <= 5 * 65540, qPrintable(QString::number(far)));
    }
}

void TestStrokes::boxBlurLineMatchesPlainDivision()
{
    const quint32 row[4] = {qRgba(0, 0, 0, 255), qRgba(0, 0, 30, 255), qRgba(0, 0, 60, 255), qRgba(0, 0, 90, 255)};
    quint32 out[4] = {};
    boxBlurLine(row, 1, out, 1, 4, 1);
    // Indices clamp at both ends: (0+0+30)/3, (0+30+60)/3, ..., (60+90+90)/3.
    QCOMPARE(qBlue(out[0]), 10);
    QCOMPARE(qBlue(out[1]), 30);
    QCOMPARE(qBlue(out[2]), 60);
    QCOMPARE(qBlue(out[3]), 80);
    QCOMPARE(qAlpha(out[3]), 255);

    // The window sums are divided by multiplication; it must agree with
    // rounded integer division for every radius and any data.
    // Lines shorter than the window as well as long ones.
    QRandomGenerator rng(7);
    for (int n : {1, 2, 5, 997}) {
        QList<quint32> data(n);
        for (quint32& v : data)
            v = rng.generate();
        QList<quint32> got(n);
        for (int r : {0, 1, 2, 7, 50, 498, 3000}) {
            boxBlurLine(data.constData(), 1, got.data(), 1, n, r);
            for (int k = 0; k < n; ++k) {
                quint32 sums[4] = {};
                for (int j = k - r; j <= k + r; ++j) {
                    const quint32 p = data[std::clamp(j, 0, n - 1)];
                    for (int c = 0; c < 4; ++c)
                        sums[c] += (p >> (8 * c)) & 0xff;
                }
                quint32 want = 0;
                for (int c = 0; c < 4; ++c)
                    want |= ((sums[c] + r) / (2 * r + 1)) << (8 * c);
                QCOMPARE(got[k], want);
            }
        }
    }
}

void TestStrokes::boxBlurLimitsRadius()
{
    const QImage picture = gradientPicture(300, 10);
    // min(300, 10) / 2 = 5, so the radius is limited to 4.
    QCOMPARE(boxBlur(picture, 10, 3), boxBlur(picture, 4, 3));
    QVERIFY(boxBlur(picture, 3, 3) != boxBlur(picture, 4, 3));

    QCOMPARE(boxBlur(picture, 0, 3), picture);
    QCOMPARE(boxBlur(picture, 5, 0), picture);
    QVERIFY(boxBlur(QImage(), 5, 3).isNull());
    const QImage column = gradientPicture(1, 40);
    QCOMPARE(boxBlur(column, 5, 3), column.convertToFormat(QImage::Format_ARGB32));
}

void TestStrokes::boxBlurIsRowsThenColumns_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("passes");
    QTest::newRow("small, odd width") << QSize(37, 23) << 3 << 2;
    QTest::newRow("radius as large as allowed") << QSize(37, 23) << 100 << 3;
    QTest::newRow("two by two") << QSize(2, 2) << 5 << 3;
    // Large enough to be shared among threads: bands of rows, strips of
    // columns whose borders fall inside a row of pixels.
    QTest::newRow("threads, odd width") << QSize(613, 411) << 7 << 3;
    // Narrower than one strip per thread: some strips are empty.
    QTest::newRow("threads, narrow and tall") << QSize(21, 9001) << 4 << 3;
    QTest::newRow("threads, wide and flat") << QSize(9001, 19) << 50 << 1;
}

void TestStrokes::boxBlurIsRowsThenColumns()
{
    // Each pass filters every row, then every column, with boxBlurLine;
    // the fast paths (all columns at once, several threads) must agree
    // exactly, and the input must stay untouched.
    QFETCH(QSize, size);
    QFETCH(int, radius);
    QFETCH(int, passes);
    QImage img(size, QImage::Format_ARGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = rng.generate();
    }
    const QImage original = img.copy();
    const int c = std::min(size.width(), size.height()) / 2;
    const int r = std::min(radius, c < 3 ? 1 : c - 1);
    QImage want = img.copy();
    QImage tmp(img.size(), QImage::Format_ARGB32);
    const int stride = int(want.bytesPerLine() / 4);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < img.height(); ++y) {
            boxBlurLine(reinterpret_cast<const quint32*>(want.constScanLine(y)), 1,
                        reinterpret_cast<quint32*>(tmp.scanLine(y)), 1, img.width(), r);
        }
        for (int x = 0; x < img.width(); ++x) {
            boxBlurLine(reinterpret_cast<const quint32*>(tmp.constBits()) + x, stride,
                        reinterpret_cast<quint32*>(want.bits()) + x, stride, img.height(), r);
        }
    }
    QCOMPARE(boxBlur(img, radius, passes), want);
    QCOMPARE(img, original);
}

void TestStrokes::boxBlurKeepsBrightness()
{
    // A smooth diagonal gradient: blurred, its interior must keep its mean
    // level. Six truncating divisions would darken it by about 3 levels,
    // a band that shows across the gradient.
    QImage ramp(200, 200, QImage::Format_ARGB32);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x)
            ramp.setPixel(x, y, qRgb((x + y) * 255 / 398, 128, 255 - (x * 255 / 199)));
    }
    const QImage blurred = boxBlur(ramp, 10, 3);
    double before = 0;
    double after = 0;
    for (int y = 50; y < 150; ++y) {
        for (int x = 50; x < 150; ++x) {
            before += qRed(ramp.pixel(x, y)) + qBlue(ramp.pixel(x, y));
            after += qRed(blurred.pixel(x, y)) + qBlue(blurred.pixel(x, y));
        }
    }
    QVERIFY2(std::abs(after - before) / (2 * 100 * 100) < 0.5, qPrintable(QString::number((after - before) / 20000)));
}

void TestStrokes::mosaicCellsSitOnPictureGrid_data()
{
    QTest::addColumn<double>("dpr");
    QTest::addColumn<QPointF>("pos");
    for (double dpr : {1.0, 1.5, 2.0}) {
        QTest::addRow("@%g at origin", dpr) << dpr << QPointF(0, 0);
        QTest::addRow("@%g moved (3,5)", dpr) << dpr << QPointF(3, 5);
    }
}

void TestStrokes::mosaicCellsSitOnPictureGrid()
{
    QFETCH(double, dpr);
    QFETCH(QPointF, pos);
    const QImage picture = gradientPicture(int(256 * dpr), int(64 * dpr), dpr);
    auto scene = sceneOn(picture);
    auto* item = addStroke<PixelateItem>(scene.get(), ToolKind::Mosaic, strokeStyle(24),
                                         {QPointF(10, 30), QPointF(240, 30)});
    // Painted once where it was drawn, then moved: the kept cells must
    // still sit on the picture's grid.
    scene->renderImage();
    item->setPos(pos);
    const QImage img = scene->renderImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(img.size(), picture.size());

    const int s = kv::mosaicBlockSize(8, 24, dpr);
    const QLineF stroke(QPointF(10, 30) + pos, QPointF(240, 30) + pos);
    const QLineF device(stroke.p1() * dpr, stroke.p2() * dpr);
    const double inside = 12 * dpr - 1.5;
    int checked = 0;
    for (int cy = 0; cy + s <= img.height(); cy += s) {
        for (int cx = 0; cx + s <= img.width(); cx += s) {
            const bool whole = distanceToSegment(QPointF(cx, cy), device) < inside
                && distanceToSegment(QPointF(cx + s, cy), device) < inside
                && distanceToSegment(QPointF(cx, cy + s), device) < inside
                && distanceToSegment(QPointF(cx + s, cy + s), device) < inside;
            if (!whole)
                continue;
            const QRgb want = cellAverage(picture, cx, cy, s);
            for (int y = cy; y < cy + s; ++y) {
                for (int x = cx; x < cx + s; ++x)
                    QCOMPARE(img.pixel(x, y), want);
            }
            ++checked;
        }
    }
    QVERIFY2(checked > 10, qPrintable(QString::number(checked)));
}

void TestStrokes::blurPiecesJoinWithoutSeams_data()
{
    kv::test::addRatioRows();
}

void TestStrokes::blurPiecesJoinWithoutSeams()
{
    QFETCH(double, dpr);
    const QImage picture = gradientPicture(int(400 * dpr), int(300 * dpr), dpr);
    Style style = strokeStyle(40);
    style.blurRadius = 6;
    const QList<QPointF> points{QPointF(20, 20), QPointF(200, 150), QPointF(380, 60), QPointF(390, 290)};

    // Grown point by point, painting after each step...
    auto grown = sceneOn(picture);
    auto* item = addStroke<PixelateItem>(grown.get(), ToolKind::Blur, style, {});
    for (const QPointF& p : points) {
        item->addPoint(p);
        grown->renderImage();
    }
    const QImage stepwise = grown->renderImage();
    // ...gives the same picture as the whole stroke computed at once.
    auto whole = sceneOn(picture);
    addStroke<PixelateItem>(whole.get(), ToolKind::Blur, style, points);
    const QImage once = whole->renderImage();
    QCOMPARE(stepwise, once);

    // And both equal the blur of the whole picture wherever the stroke
    // covers a pixel fully.
    const int e = int(std::lround(6 * dpr));
    const QImage reference = boxBlur(picture, e, 3);
    const QImage img = once.convertToFormat(QImage::Format_ARGB32);
    int checked = 0;
    for (qsizetype i = 0; i + 1 < points.size(); i += 1) {
        // Points between the first two stroke points lie on the path's
        // first segment up to the first midpoint.
        const QPointF a = points[0] * dpr;
        const QPointF b = (points[0] + points[1]) / 2 * dpr;
        for (double t = 0; t <= 1.0; t += 0.05) {
            const QPoint p = (a + t * (b - a)).toPoint();
            QCOMPARE(img.pixel(p), reference.pixel(p));
            ++checked;
        }
        break;
    }
    QVERIFY(checked > 0);
}

void TestStrokes::overlappingEffectsShareOnlyEqualTiles_data()
{
    kv::test::addRatioRows();
}

void TestStrokes::overlappingEffectsShareOnlyEqualTiles()
{
    // Strokes on one path: two blurs of one radius, a mosaic, and on top a
    // blur of another radius, all painted in one render.
    QFETCH(double, dpr);
    const QImage picture = gradientPicture(int(400 * dpr), int(300 * dpr), dpr);
    const QList<QPointF> points{QPointF(20, 150), QPointF(380, 160)};
    Style style = strokeStyle(40);
    style.blurRadius = 3;
    auto scene = sceneOn(picture);
    auto* first = addStroke<PixelateItem>(scene.get(), ToolKind::Blur, style, points);
    auto* same = addStroke<PixelateItem>(scene.get(), ToolKind::Blur, style, points);
    auto* mosaic = addStroke<PixelateItem>(scene.get(), ToolKind::Mosaic, style, points);
    style.blurRadius = 9;
    auto* other = addStroke<PixelateItem>(scene.get(), ToolKind::Blur, style, points);
    const QImage img = scene->renderImage().convertToFormat(QImage::Format_ARGB32);

    // The second blur of a radius takes the first one's tiles...
    QVERIFY(first->tilesComputed() > 0);
    QCOMPARE(same->tilesComputed(), 0);
    // ...and no other effect does.
    QVERIFY(mosaic->tilesComputed() > 0);
    QVERIFY(other->tilesComputed() > 0);
    const QImage reference = boxBlur(picture, int(std::lround(9 * dpr)), 3);
    for (double x = 40; x <= 360; x += 20) {
        const QPoint p = (QPointF(x, 150 + (x - 20) / 36) * dpr).toPoint();
        QCOMPARE(img.pixel(p), reference.pixel(p));
    }
}

void TestStrokes::eraserClearsOnlyAnnotationsBelow_data()
{
    QTest::addColumn<double>("dpr");
    QTest::addColumn<bool>("square");
    for (double dpr : {1.0, 1.5, 2.0}) {
        QTest::addRow("round @%g", dpr) << dpr << false;
        QTest::addRow("square @%g", dpr) << dpr << true;
    }
}

void TestStrokes::eraserClearsOnlyAnnotationsBelow()
{
    QFETCH(double, dpr);
    QFETCH(bool, square);
    auto scene = sceneOn(solidPicture(int(200 * dpr), int(100 * dpr), Qt::white, dpr));
    auto* below = new RectItem(ToolKind::Rect);
    Style filled = strokeStyle(3);
    filled.filled = true;
    below->setStyle(filled);
    below->setRect(QRectF(20, 20, 60, 60));
    scene->addItem(below);

    Style eraserStyle = strokeStyle(4); // 12 wide
    eraserStyle.squareBrush = square;
    addStroke<PathItem>(scene.get(), ToolKind::Eraser, eraserStyle, {QPointF(10, 50), QPointF(190, 50)});

    auto* above = new RectItem(ToolKind::Rect);
    above->setStyle(filled);
    above->setRect(QRectF(120, 20, 60, 60));
    scene->addItem(above);

    const QImage img = scene->renderImage();
    auto at = [&](double x, double y) { return pixelAt(img, int(x * dpr), int(y * dpr)); };
    // Under the eraser: the picture, opaque, neither red nor a hole.
    QCOMPARE(at(50, 50), qRgb(255, 255, 255));
    QCOMPARE(qAlpha(at(50, 50)), 255);
    QCOMPARE(at(50, 30), qRgb(255, 0, 0));
    // The rectangle drawn after the stroke is intact.
    QCOMPARE(at(150, 50), qRgb(255, 0, 0));
}

void TestStrokes::singlePointIsADot_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<int>("green"); // the red stroke over white: (255, g, g)
    for (double dpr : {1.0, 1.5, 2.0}) {
        QTest::addRow("pen @%g", dpr) << int(ToolKind::Pen) << dpr << 0;
        QTest::addRow("marker @%g", dpr) << int(ToolKind::Marker) << dpr << 128;
    }
}

void TestStrokes::singlePointIsADot()
{
    // One recorded point (a click without a drag) is a round dot of the
    // pen's width, the marker's at the marker's opacity.
    QFETCH(int, kind);
    QFETCH(double, dpr);
    QFETCH(int, green);
    auto scene = sceneOn(solidPicture(int(60 * dpr), int(60 * dpr), Qt::white, dpr));
    auto* item = addStroke<PathItem>(scene.get(), ToolKind(kind), strokeStyle(kind == int(ToolKind::Pen) ? 12 : 4),
                                     {QPointF(30, 30)});
    QCOMPARE(item->penWidth(), 12.0);
    const QImage img = scene->renderImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const double d = QLineF(QPointF((x + 0.5) / dpr, (y + 0.5) / dpr), QPointF(30, 30)).length();
            if (d < 5)
                QVERIFY2(kv::test::near(img.pixel(x, y), 255, green, green), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            else if (d > 7.5)
                QCOMPARE(img.pixel(x, y), qRgb(255, 255, 255));
        }
    }
}

void TestStrokes::markerOpacity_data()
{
    QTest::addColumn<double>("alpha");
    QTest::addColumn<int>("green"); // the red marker over white: (255, g, g)
    QTest::newRow("0.5") << 0.5 << 128;
    QTest::newRow("3 is opaque") << 3.0 << 0;
    QTest::newRow("-1 is invisible") << -1.0 << 255;
    QTest::newRow("NaN is invisible") << std::numeric_limits<double>::quiet_NaN() << 255;
}

void TestStrokes::markerOpacity()
{
    QFETCH(double, alpha);
    QFETCH(int, green);
    for (double dpr : {1.0, 1.5, 2.0}) {
        auto scene = sceneOn(solidPicture(int(100 * dpr), int(100 * dpr), Qt::white, dpr));
        Style style = strokeStyle(4, QColor(255, 0, 0, 40)); // the colour's own alpha is ignored
        style.markerAlpha = alpha;
        // A stroke that crosses itself at (50, 50).
        addStroke<PathItem>(scene.get(), ToolKind::Marker, style,
                            {QPointF(20, 20), QPointF(80, 80), QPointF(80, 20), QPointF(20, 80)});
        const QImage img = scene->renderImage();
        for (const QPointF& p : {QPointF(30, 30), QPointF(50, 50)}) {
            const QRgb px = pixelAt(img, int(p.x() * dpr), int(p.y() * dpr));
            QVERIFY2(kv::test::near(px, 255, green, green),
                     qPrintable(QStringLiteral("@%1 (%2,%3): %4,%5,%6")
                                    .arg(dpr).arg(p.x()).arg(p.y()).arg(qRed(px)).arg(qGreen(px)).arg(qBlue(px))));
        }
    }
}

void TestStrokes::transparentPixelsDoNotDarken_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("mosaic") << int(ToolKind::Mosaic);
    QTest::newRow("blur") << int(ToolKind::Blur);
}

void TestStrokes::transparentPixelsDoNotDarken()
{
    // A pinned PNG with holes: columns of opaque white between columns of
    // transparent black. The effect averages them to white at half
    // opacity; averaged without their alpha, the black of the holes would
    // turn it grey.
    QFETCH(int, kind);
    QImage picture(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, x % 2 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 0));
    }
    auto scene = sceneOn(picture);
    Style style = strokeStyle(40);
    style.blurRadius = 3;
    addStroke<PixelateItem>(scene.get(), ToolKind(kind), style, {QPointF(8, 32), QPointF(56, 32)});
    const QImage img = scene->renderImage().convertToFormat(QImage::Format_ARGB32);
    for (int x = 24; x < 40; ++x) {
        const QRgb p = img.pixel(x, 32);
        QVERIFY2(qRed(p) >= 250 && qGreen(p) >= 250 && qBlue(p) >= 250,
                 qPrintable(QStringLiteral("%1: %2,%3,%4,%5").arg(x).arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p)).arg(qAlpha(p))));
    }
}

void TestStrokes::newPictureRecomputesEffect()
{
    auto scene = sceneOn(solidPicture(100, 100, Qt::blue));
    addStroke<PixelateItem>(scene.get(), ToolKind::Mosaic, strokeStyle(20), {QPointF(10, 50), QPointF(90, 50)});
    QCOMPARE(pixelAt(scene->renderImage(), 50, 50), qRgb(0, 0, 255));
    scene->setBackground(CaptureResult{solidPicture(100, 100, Qt::green), QRect(0, 0, 100, 100)}, 1.0);
    QCOMPARE(pixelAt(scene->renderImage(), 50, 50), qRgb(0, 255, 0));

    // Content changed in place (a new cache key) counts as a new picture.
    QImage same = solidPicture(100, 100, Qt::green);
    same.fill(Qt::yellow);
    scene->setBackground(CaptureResult{same, QRect(0, 0, 100, 100)}, 1.0);
    QCOMPARE(pixelAt(scene->renderImage(), 50, 50), qRgb(255, 255, 0));
}

void TestStrokes::pixelateNeedsAnAnnotationScene()
{
    QGraphicsScene plain(0, 0, 100, 100);
    auto* item = new PixelateItem(ToolKind::Blur);
    item->setPoints({QPointF(10, 10), QPointF(90, 90)});
    plain.addItem(item);
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    plain.render(&p);
    p.end();
    QCOMPARE(countPixels(img, [](QRgb px) { return qAlpha(px) != 0; }), 0);
    QVERIFY(item->sceneBackground().isNull());
    QCOMPARE(item->effectBytes(), 0);

    AnnotationScene empty;
    auto* onEmpty = new PixelateItem(ToolKind::Mosaic);
    onEmpty->setPoints({QPointF(10, 10), QPointF(90, 90)});
    empty.addItem(onEmpty);
    QVERIFY(empty.renderImage(QRect(0, 0, 100, 100)).isNull() == false);
    QCOMPARE(onEmpty->effectBytes(), 0);
}

void TestStrokes::diagonalStrokeKeepsLittleEffect()
{
    // A diagonal stroke across a 4K picture: keeping the effect of its whole
    // bounding box would hold 3840 x 2160 x 4 bytes (33 MB).
    auto scene = sceneOn(solidPicture(3840, 2160, Qt::darkCyan));
    for (ToolKind kind : {ToolKind::Mosaic, ToolKind::Blur}) {
        auto* item = addStroke<PixelateItem>(scene.get(), kind, strokeStyle(30), {});
        for (int i = 0; i <= 100; ++i)
            item->addPoint(QPointF(i * 38.0, i * 21.0));
        item->updateEffect(scene->background());
        QVERIFY2(item->effectBytes() < 6 * 1024 * 1024, qPrintable(QString::number(item->effectBytes())));
        QVERIFY(item->effectBytes() > 0);
    }
}

void TestStrokes::eraserIsNeverPicked()
{
    auto scene = sceneOn(solidPicture(100, 100, Qt::white));
    Style style = strokeStyle(5);
    style.squareBrush = true;
    auto* eraser = addStroke<PathItem>(scene.get(), ToolKind::Eraser, style, {QPointF(10, 50), QPointF(90, 50)});
    QVERIFY(eraser->shape().isEmpty());
    QVERIFY(scene->items(QPointF(50, 50), Qt::IntersectsItemShape).size() == 1); // the picture only
    QVERIFY(!(eraser->flags() & QGraphicsItem::ItemIsSelectable));
    QCOMPARE(eraser->acceptedMouseButtons(), Qt::NoButton);
    // Square brush: half the 15-wide square's diagonal plus 2 beyond the path.
    const double m = 15 * 0.5 * M_SQRT2 + 2;
    QCOMPARE(eraser->boundingRect(), QRectF(10 - m, 50 - m, 80 + 2 * m, 2 * m));

    // Loading another kind into it makes it pickable again.
    eraser->fromJson(QJsonObject{{"kind", "pen"}, {"points", QJsonArray{10, 50, 90, 50}}});
    QVERIFY(eraser->flags() & QGraphicsItem::ItemIsSelectable);
    QVERIFY(!eraser->shape().isEmpty());
}

void TestStrokes::restyleMovesTheHitArea_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("throughJson"); // as an undo step applies it
    for (ToolKind kind : {ToolKind::Pen, ToolKind::Marker, ToolKind::Mosaic}) {
        QTest::addRow("%s setStyle", qPrintable(kindName(kind))) << int(kind) << false;
        QTest::addRow("%s fromJson", qPrintable(kindName(kind))) << int(kind) << true;
    }
}

void TestStrokes::restyleMovesTheHitArea()
{
    // Shapes are cached for hover: a wider stroke must be found where only
    // its new width reaches, and no longer there once narrowed again.
    QFETCH(int, kind);
    QFETCH(bool, throughJson);
    auto scene = sceneOn(solidPicture(200, 200, Qt::white));
    PathItem* item = addLevelStroke(scene.get(), ToolKind(kind), 1);
    auto hits = [&](const QPointF& p) { return scene->items(p, Qt::IntersectsItemShape).contains(item); };
    QVERIFY(hits(QPointF(100, 52)));
    QVERIFY(!hits(QPointF(100, 64)));

    restyle(item, 40, throughJson); // 40 wide as a pen or mosaic, 120 as a marker
    QVERIFY(hits(QPointF(100, 64)));
    restyle(item, 1, throughJson);
    QVERIFY(!hits(QPointF(100, 64)));
    QVERIFY(hits(QPointF(100, 52)));
}

void TestStrokes::narrowingRepaintsTheWideArea()
{
    // The bounds must be announced before they shrink, or the area only the
    // wide stroke covered is never repainted and keeps its pixels.
    QFETCH(int, kind);
    QFETCH(bool, throughJson);
    auto scene = sceneOn(solidPicture(200, 200, Qt::white));
    PathItem* item = addLevelStroke(scene.get(), ToolKind(kind), 40);
    const QRectF wide = item->sceneBoundingRect();
    QCoreApplication::processEvents();
    QSignalSpy changed(scene.get(), &QGraphicsScene::changed);
    restyle(item, 1, throughJson);
    QVERIFY(item->sceneBoundingRect().height() < wide.height());
    QVERIFY(!changed.isEmpty() || changed.wait(60000));
    QRectF repainted;
    for (const QList<QVariant>& args : changed) {
        for (const QRectF& r : args.at(0).value<QList<QRectF>>())
            repainted |= r;
    }
    QVERIFY2(repainted.contains(wide), qPrintable(QStringLiteral("%1 %2").arg(repainted.height()).arg(wide.height())));
}

void TestStrokes::boundsHoldPaint_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("dpr");
    for (ToolKind kind : {ToolKind::Pen, ToolKind::Marker, ToolKind::Mosaic}) {
        for (int width : {-5, 1, 12, 1000000000}) {
            for (double dpr : {1.0, 1.5, 2.0})
                QTest::addRow("%s w%d @%g", qPrintable(kindName(kind)), width, dpr) << int(kind) << width << dpr;
        }
    }
}

void TestStrokes::boundsHoldPaint()
{
    QFETCH(int, kind);
    QFETCH(int, width);
    QFETCH(double, dpr);
    const QImage picture = kind == int(ToolKind::Mosaic) ? gradientPicture(int(300 * dpr), int(300 * dpr), dpr)
                                                         : solidPicture(int(300 * dpr), int(300 * dpr), Qt::white, dpr);
    auto scene = sceneOn(picture);
    Style style = strokeStyle(width);
    style.markerAlpha = 1;
    const QList<QPointF> points{QPointF(120, 140), QPointF(150, 160), QPointF(180, 140)};
    PathItem* item = kind == int(ToolKind::Mosaic)
        ? addStroke<PixelateItem>(scene.get(), ToolKind::Mosaic, style, points)
        : addStroke<PathItem>(scene.get(), ToolKind(kind), style, points);
    const QRectF bounds = item->sceneBoundingRect();
    QVERIFY(bounds.width() < 10000);
    const QImage img = scene->renderImage().convertToFormat(QImage::Format_ARGB32);
    const QImage base = picture.convertToFormat(QImage::Format_ARGB32);
    int outside = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixel(x, y) != base.pixel(x, y) && !bounds.contains(QPointF((x + 0.5) / dpr, (y + 0.5) / dpr)))
                ++outside;
        }
    }
    QCOMPARE(outside, 0);
}

QTEST_MAIN(TestStrokes)
#include "test_strokes.moc"
