// Tinted icon loader: cache identity, the rendered sizes, tinting and the
// warnings for missing and broken files.
#include "TestSupport.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QtTest>

using kv::icons::svg;

namespace {

const QStringList kIconNames = {
    "annotate", "arrow", "blur", "bold", "brush-round", "brush-square", "cancel", "check", "chevron-down",
    "chevron-down-dark", "clear-all", "click-through", "copy", "destroy", "dot", "double-arrow", "drag-out",
    "ellipse", "eraser", "fill", "fit-screen", "flip-h", "flip-v", "hide", "history", "italic", "language",
    "line", "marker", "merge", "mosaic", "number", "ocr", "outline", "pen", "pin", "quit", "rect", "redo",
    "rotate-ccw", "rotate-cw", "save", "scroll", "settings", "snip", "split", "text", "thumbnail", "translate",
    "trash", "tray", "underline", "undo", "zoom-100",
};

int countLines(const kv::test::MessageCapture& capture, const QString& text)
{
    int n = 0;
    for (const QString& line : capture.lines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

QImage largest(const QIcon& icon)
{
    return icon.pixmap(QSize(64, 64), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void everyNamedIconLoads_data();
    void everyNamedIconLoads();
    void sameKeyIsRenderedOnce();
    void holdsTheNineDistinctPixelSizes();
    void tintReplacesColourKeepsCoverage();
    void untintedKeepsFileColours();
    void failuresWarnOncePerKey();
    void appIcoLoads();
};

void IconsTest::everyNamedIconLoads_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& n : kIconNames)
        QTest::newRow(qPrintable(n)) << n;
}

void IconsTest::everyNamedIconLoads()
{
    QFETCH(QString, name);
    const QIcon icon = svg(name, QColor(238, 238, 238));
    QVERIFY(!icon.isNull());
    // Something is drawn, and it stays inside the 24-unit box.
    const QImage img = largest(icon);
    int painted = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            painted += qAlpha(img.pixel(x, y)) > 0 ? 1 : 0;
    QVERIFY2(painted > 40, qPrintable(QString::number(painted)));
}

void IconsTest::sameKeyIsRenderedOnce()
{
    const QColor dark(238, 238, 238);
    const QIcon a = svg("pin", dark);
    const QIcon b = svg("pin", dark);
    QCOMPARE(a.cacheKey(), b.cacheKey());
    QVERIFY(svg("pin", QColor(32, 32, 32)).cacheKey() != a.cacheKey());
    QVERIFY(svg("pin", QColor()).cacheKey() != a.cacheKey());
    // The alpha of the tint is part of the key.
    QVERIFY(svg("pin", QColor(238, 238, 238, 128)).cacheKey() != a.cacheKey());
}

void IconsTest::holdsTheNineDistinctPixelSizes()
{
    const QList<QSize> sizes = svg("copy", QColor(1, 2, 3)).availableSizes();
    QList<int> sides;
    for (const QSize& s : sizes) {
        QCOMPARE(s.width(), s.height());
        sides << s.width();
    }
    QCOMPARE(sides, (QList<int>{16, 24, 32, 20, 30, 40, 36, 48, 64}));
}

void IconsTest::tintReplacesColourKeepsCoverage()
{
    const QImage img = largest(svg("pin", QColor(255, 0, 0, 128)));
    int maxAlpha = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = QColor::fromRgba(img.pixel(x, y));
            if (c.alpha() == 0)
                continue;
            maxAlpha = std::max(maxAlpha, c.alpha());
            QVERIFY2(c.red() >= 254 && c.green() <= 1 && c.blue() <= 1, qPrintable(c.name(QColor::HexArgb)));
        }
    }
    QCOMPARE(maxAlpha, 128);
}

void IconsTest::untintedKeepsFileColours()
{
    const QImage pin = largest(svg("pin", QColor()));
    int opaque = 0;
    for (int y = 0; y < pin.height(); ++y) {
        for (int x = 0; x < pin.width(); ++x) {
            if (qAlpha(pin.pixel(x, y)) == 255) {
                ++opaque;
                QCOMPARE(QColor(pin.pixel(x, y)), QColor(238, 238, 238));
            }
        }
    }
    QVERIFY(opaque > 0);

    const QImage tray = largest(svg("tray", QColor()));
    bool blue = false, white = false;
    for (int y = 0; y < tray.height(); ++y) {
        for (int x = 0; x < tray.width(); ++x) {
            blue |= tray.pixel(x, y) == qRgb(0x1E, 0x90, 0xFF);
            white |= tray.pixel(x, y) == qRgb(0xFF, 0xFF, 0xFF);
        }
    }
    QVERIFY(blue);
    QVERIFY(white);
}

void IconsTest::failuresWarnOncePerKey()
{
    kv::test::MessageCapture capture;
    const QString missing = "missing icon resource: :/icons/nope.svg";
    QVERIFY(svg("nope", QColor(1, 1, 1)).isNull());
    QVERIFY(svg("nope", QColor(1, 1, 1)).isNull());
    QCOMPARE(countLines(capture, missing), 1);
    QVERIFY(svg("nope", QColor()).isNull());
    QCOMPARE(countLines(capture, missing), 2);

    // The test's own resources add a file that is not valid SVG.
    const QString invalid = "invalid SVG icon: :/icons/broken.svg";
    QVERIFY(svg("broken", QColor(1, 1, 1)).isNull());
    QVERIFY(svg("broken", QColor(1, 1, 1)).isNull());
    QCOMPARE(countLines(capture, invalid), 1);
    QVERIFY(capture.lines().filter("[W] [icons]").size() == 3);
}

void IconsTest::appIcoLoads()
{
    const QIcon ico(":/icons/app.ico");
    QVERIFY(!ico.isNull());
    const QList<QSize> sizes = ico.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(256, 256)));
}

QTEST_MAIN(IconsTest)
#include "test_icons.moc"
