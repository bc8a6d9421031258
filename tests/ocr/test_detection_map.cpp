// The detector's map covers only the tiles it reads: none for a blank 4K
// screen, one corner for text in that corner, and the boxes found there lie
// where the text is on the whole screen.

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

QTEST_MAIN(DetectionMapTest)
#include "test_detection_map.moc"
