// The detector's map covers only the tiles it reads: none for a blank 4K
// screen, one corner for text in that corner, and the boxes found there lie
// where the text is on the whole screen. A line that a tile's edge cuts is
// found once, from the tile that sees it whole.

#include "ocr/RapidOcrState.h"
#include "ocr/TextDetection.h"

#include "OcrFixtures.h"

#include <QPainter>
#include <QtTest>

using namespace kv;

class DetectionMapTest : public QObject {
    Q_OBJECT
private slots:
    void blankScreenHasNoMap();
    void textInOneCorner_data();
    void textInOneCorner();
    void linesAcrossTileEdges_data();
    void linesAcrossTileEdges();
    void cutLinesDropped_data();
    void cutLinesDropped();
};

void DetectionMapTest::blankScreenHasNoMap()
{
    ort::Environment env;
    const ModelSession detector = loadSession(env, test::modelPath(test::kDetector), 1);
    for (const QColor& background : {QColor(Qt::white), QColor(40, 44, 52)}) {
        QImage screen(3840, 2160, QImage::Format_RGB32);
        screen.fill(background);
        const ProbabilityMap map = detectionMap(detector, screen, 4);
        QVERIFY(map.values.empty());
        QCOMPARE(map.width * map.height, 0);
    }
}

void DetectionMapTest::textInOneCorner_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::newRow("top left") << QPoint(40, 60);
    QTest::newRow("bottom right") << QPoint(3300, 2080);
    QTest::newRow("middle") << QPoint(1700, 1000);
}

void DetectionMapTest::textInOneCorner()
{
    QFETCH(QPoint, at);
    QImage screen(3840, 2160, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QFont f("DejaVu Sans");
    f.setPixelSize(20);
    const QString text = QStringLiteral("Total 12.50 EUR");
    QRect ink;
    {
        QPainter p(&screen);
        p.setFont(f);
        p.drawText(at, text);
        ink = QFontMetrics(f).tightBoundingRect(text).translated(at);
    }
    RapidOcrState state(test::installedModels());
    const ProbabilityMap map = detectionMap(detectorSession(state), screen, 4);
    const QRect area(map.origin, QSize(map.width, map.height));
    QVERIFY2(area.contains(ink), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
    // A few tiles, not the screen.
    QVERIFY(qint64(map.width) * map.height * 8 < qint64(screen.width()) * screen.height());
    const TextRegions regions = detectText(state, screen);
    QCOMPARE(regions.boxes.size(), size_t(1));
    QVERIFY(regions.boxes.front().intersects(ink));
    QVERIFY(regions.boxes.front().contains(ink.center()));
}

void DetectionMapTest::linesAcrossTileEdges_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("firstTop");
    // 2400x1000 is read in two rows of tiles, rows 0-575 and 424-999:
    // the lines below cross one or both edges at different heights.
    QTest::newRow("48 px, from 40") << 48 << 40;
    QTest::newRow("48 px, from 60") << 48 << 60;
    QTest::newRow("48 px, from 20") << 48 << 20;
    QTest::newRow("56 px, from 40") << 56 << 40;
    QTest::newRow("40 px, from 70") << 40 << 70;
    QTest::newRow("36 px, from 50") << 36 << 50;
}

void DetectionMapTest::linesAcrossTileEdges()
{
    QFETCH(int, pixelSize);
    QFETCH(int, firstTop);
    QImage page(2400, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    QFont f("DejaVu Sans");
    f.setPixelSize(pixelSize);
    std::vector<QRect> inks;
    {
        QPainter p(&page);
        p.setFont(f);
        const QFontMetrics m(f);
        for (int n = 1, top = firstTop; top + m.height() < page.height(); ++n, top += pixelSize * 3 / 2) {
            const QString text = QStringLiteral("Line %1: quick brown fox MICNMI").arg(n);
            const QPoint at(30, top + m.ascent());
            p.drawText(at, text);
            inks.push_back(m.tightBoundingRect(text).translated(at));
        }
    }
    RapidOcrState state(test::installedModels());
    const TextRegions regions = detectText(state, page);
    QStringList boxes;
    for (const QRect& b : regions.boxes)
        boxes << QStringLiteral("%1,%2 %3x%4").arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
    QVERIFY2(regions.boxes.size() == inks.size(), qPrintable(boxes.join(" | ")));
    for (size_t i = 0; i < inks.size(); ++i) {
        // One box a line, not stretched by a half line's kernel.
        const QRect& b = regions.boxes[i];
        QVERIFY2(b.contains(inks[i].center()) && b.height() < inks[i].height() * 1.6, qPrintable(boxes.join(" | ")));
    }
}

void DetectionMapTest::cutLinesDropped_data()
{
    QTest::addColumn<QRect>("region");
    QTest::addColumn<bool>("kept");
    // A 40x40 map sharing rows up to 9 with the tile above and from 30 with
    // the one below, columns up to 9 and from 30 with those beside it.
    QTest::newRow("middle") << QRect(12, 14, 6, 4) << true;
    QTest::newRow("cut at the top edge") << QRect(12, 0, 16, 3) << false;
    QTest::newRow("in the top band, nearer the neighbour's edge") << QRect(12, 6, 16, 3) << true;
    QTest::newRow("reaching out of the top band") << QRect(12, 0, 16, 14) << true;
    QTest::newRow("cut at the bottom edge") << QRect(12, 36, 16, 4) << false;
    QTest::newRow("in the bottom band, nearer the neighbour's edge") << QRect(12, 30, 16, 3) << true;
    QTest::newRow("reaching out of the bottom band") << QRect(12, 25, 16, 15) << true;
    QTest::newRow("column cut at the left edge") << QRect(0, 14, 3, 8) << false;
    QTest::newRow("stretch of a line cut at the left edge") << QRect(0, 14, 8, 4) << true;
    QTest::newRow("in the left band, nearer the neighbour's edge") << QRect(6, 14, 3, 8) << true;
    QTest::newRow("reaching out of the left band") << QRect(0, 14, 14, 4) << true;
    QTest::newRow("column cut at the right edge") << QRect(37, 14, 3, 8) << false;
    QTest::newRow("stretch of a line cut at the right edge") << QRect(32, 14, 8, 4) << true;
    QTest::newRow("in the right band, nearer the neighbour's edge") << QRect(30, 14, 3, 8) << true;
    QTest::newRow("reaching out of the right band") << QRect(26, 14, 14, 4) << true;
}

void DetectionMapTest::cutLinesDropped()
{
    QFETCH(QRect, region);
    QFETCH(bool, kept);
    const int w = 40;
    const int h = 40;
    std::vector<float> map(size_t(w * h), 0.1f);
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            map[size_t(y * w + x)] = 0.9f;
    // A line in the middle stays whatever happens at the edges.
    for (int x = 14; x < 19; ++x)
        map[size_t(20 * w + x)] = 0.9f;
    TileBands bands;
    bands.topEnd = 9;
    bands.bottomStart = 30;
    bands.leftEnd = 9;
    bands.rightStart = 30;
    dropCutLines(map, w, h, bands, kDbThreshold);
    QCOMPARE(map[size_t(region.center().y() * w + region.center().x())] > kDbThreshold, kept);
    QCOMPARE(map[size_t(20 * w + 16)], 0.9f);
    // Below the threshold the map is left as it was.
    QCOMPARE(map[size_t(w - 1)], 0.1f);
}

QTEST_MAIN(DetectionMapTest)
#include "test_detection_map.moc"
