// Tinted icon loader: cache identity, the rendered sizes, tinting and the
// warnings for missing and broken files.
#include "TestSupport.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

using kv::icons::svg;

namespace {

// Icons are fetched by name and tint, rendered to images, and inspected pixel by pixel or compared
// by cache key. Two loaders are covered: svg(), which comes with a fixed set of sizes, and
// svgOnDemand(), which draws a size when asked. Warnings are counted through a MessageCapture,
// which has to exist before the call that logs them. Each name below becomes one row of the
// loading test.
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

// 32 at ratio 2 asks for 64 pixels, the largest size svg() holds. ARGB32 is not premultiplied, so
// a half-transparent red reads as (255, 0, 0) with alpha 128 rather than as a red of 128.
QImage largest(const QIcon& icon)
{
    return icon.pixmap(QSize(32, 32), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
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
    void servesEveryRatioAtDevicePixels_data();
    void servesEveryRatioAtDevicePixels();
    void failuresWarnOncePerKey();
    void appIcoLoads();
    void onDemandRendersOnlyWhatIsAsked();
};

// One row per name, so a failing icon is named in the output and the others are still tested.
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
    // The bar is low, 40 of 4096 pixels, so that sparse glyphs pass while a blank rendering fails.
    QVERIFY2(painted > 40, qPrintable(QString::number(painted)));
}

void IconsTest::sameKeyIsRenderedOnce()
{
    const QColor dark(238, 238, 238);
    const QIcon a = svg("pin", dark);
    const QIcon b = svg("pin", dark);
    // Equal cache keys mean both icons share the same data, so the second call did not render
    // again.
    QCOMPARE(a.cacheKey(), b.cacheKey());
    QVERIFY(svg("pin", QColor(32, 32, 32)).cacheKey() != a.cacheKey());
    // An invalid colour means no tint, and that has an entry of its own.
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
    // These are 16, 20, 24 and 32 times 1, 1.5 and 2, in that order. Of the twelve products, 24,
    // 32 and 48 come up twice, which leaves nine. The order is compared too, so a change in how
    // sizes are added shows up here.
    QCOMPARE(sides, (QList<int>{16, 24, 32, 20, 30, 40, 36, 48, 64}));
}

void IconsTest::tintReplacesColourKeepsCoverage()
{
    const QImage img = largest(svg("pin", QColor(255, 0, 0, 128)));
    int maxAlpha = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = QColor::fromRgba(img.pixel(x, y));
            // A fully transparent pixel has no meaningful colour to compare.
            if (c.alpha() == 0)
                continue;
            maxAlpha = std::max(maxAlpha, c.alpha());
            // The tolerance of one step allows for rounding when colours are converted from
            // premultiplied form.
            QVERIFY2(c.red() >= 254 && c.green() <= 1 && c.blue() <= 1, qPrintable(c.name(QColor::HexArgb)));
        }
    }
    // The tint's alpha scales the coverage: a fully covered pixel ends at exactly 128, an edge
    // pixel below it.
    QCOMPARE(maxAlpha, 128);
}

void IconsTest::untintedKeepsFileColours()
{
    const QImage pin = largest(svg("pin", QColor()));
    int opaque = 0;
    for (int y = 0; y < pin.height(); ++y) {
        for (int x = 0; x < pin.width(); ++x) {
            // Edge pixels are partly transparent and may be off by rounding, so only opaque ones
            // are held to the exact colour.
            if (qAlpha(pin.pixel(x, y)) == 255) {
                ++opaque;
                QCOMPARE(QColor(pin.pixel(x, y)), QColor(238, 238, 238));
            }
        }
    }
    // Without this, an empty image would pass, as the loop would have compared nothing.
    QVERIFY(opaque > 0);

    // This icon has two colours, so finding both shows that the file was not flattened to a single
    // one.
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

void IconsTest::servesEveryRatioAtDevicePixels_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("pixels");
    QTest::newRow("20 at 1") << 20 << 1.0 << 20;
    QTest::newRow("24 at 1, rendered for 16 at 1.5") << 24 << 1.0 << 24;
    // 20 × 1.25 = 25 pixels, a size not among the nine held ones, so it has to be made from
    // another.
    QTest::newRow("20 at 1.25, from 30") << 20 << 1.25 << 25;
    QTest::newRow("20 at 1.5") << 20 << 1.5 << 30;
    QTest::newRow("20 at 1.75") << 20 << 1.75 << 35;
    QTest::newRow("20 at 2") << 20 << 2.0 << 40;
    // 80 pixels exceed the largest held size of 64, and the full 80 must still be returned.
    QTest::newRow("40 at 2, beyond the largest") << 40 << 2.0 << 80;
}

// Qt 6.4's own engine would hand out the 20 px pixmap for 20 at 1.25 and
// let the painter blow it up; every ratio gets its own device pixels here.
void IconsTest::servesEveryRatioAtDevicePixels()
{
    QFETCH(int, size);
    QFETCH(double, ratio);
    QFETCH(int, pixels);
    const QIcon icon = svg("rect", QColor(10, 20, 30));
    const QPixmap pm = icon.pixmap(QSize(size, size), ratio);
    QCOMPARE(pm.size(), QSize(pixels, pixels));
    QCOMPARE(pm.devicePixelRatio(), ratio);

    // Painting into a device of that ratio draws the same pixels.
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents, so it is cleared before the comparison can mean
    // anything.
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    // The rectangle is in logical units: 20 × 20 at ratio 1.25 covers the whole 25 × 25 canvas.
    icon.paint(&p, QRect(0, 0, size, size));
    p.end();
    // Both sides are in the same format, so this is an exact comparison of pixels: any rescaling
    // by the painter would show.
    QCOMPARE(canvas, pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void IconsTest::failuresWarnOncePerKey()
{
    kv::test::MessageCapture capture;
    const QString missing = "missing icon resource: :/icons/nope.svg";
    QVERIFY(svg("nope", QColor(1, 1, 1)).isNull());
    QVERIFY(svg("nope", QColor(1, 1, 1)).isNull());
    QCOMPARE(countLines(capture, missing), 1);
    QVERIFY(svg("nope", QColor()).isNull());
    // The key is name plus tint, so the same missing file without a tint warns once more. A
    // repeated key stays silent, which means failures are remembered too.
    QCOMPARE(countLines(capture, missing), 2);

    // The test's own resources add a file that is not valid SVG.
    const QString invalid = "invalid SVG icon: :/icons/broken.svg";
    QVERIFY(svg("broken", QColor(1, 1, 1)).isNull());
    QVERIFY(svg("broken", QColor(1, 1, 1)).isNull());
    QCOMPARE(countLines(capture, invalid), 1);
    // Two warnings for the missing file and one for the broken one; the repeated calls add none.
    QVERIFY(capture.lines().filter("[W] [icons]").size() == 3);
}

// The tray's icons: nothing is drawn until a size is asked for, and each
// asked size is drawn at exactly its pixels, tinted, the disabled look
// fainter; a missing file is one warning and a null icon.
void IconsTest::onDemandRendersOnlyWhatIsAsked()
{
    const QColor tint(255, 0, 0);
    const QIcon icon = kv::icons::svgOnDemand("pin", tint);
    QVERIFY(!icon.isNull());
    // Must come before the first pixmap() call, since each new size asked for is added to this
    // list.
    QCOMPARE(icon.availableSizes(), QList<QSize>());
    QCOMPARE(kv::icons::svgOnDemand("pin", tint).cacheKey(), icon.cacheKey());

    const QImage small = icon.pixmap(QSize(22, 22), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(small.size(), QSize(22, 22));
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(22, 22)});
    QCOMPARE(icon.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
    QCOMPARE(icon.availableSizes().size(), 2);

    int opaque = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QColor c = QColor::fromRgba(small.pixel(x, y));
            if (c.alpha() == 255) {
                ++opaque;
                // rgb() leaves the alpha out, so only the colour channels are compared.
                QCOMPARE(c.rgb(), tint.rgb());
            }
        }
    }
    QVERIFY(opaque > 0);
    // No conversion is needed here: only alpha is read, and premultiplying does not change it.
    const QImage disabled = icon.pixmap(QSize(22, 22), 1.0, QIcon::Disabled).toImage();
    int maxAlpha = 0;
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x)
            maxAlpha = std::max(maxAlpha, qAlpha(disabled.pixel(x, y)));
    // The faintness is checked as a range: something is still drawn, but even the strongest pixel
    // stays below half opacity.
    QVERIFY2(maxAlpha > 0 && maxAlpha < 128, qPrintable(QString::number(maxAlpha)));

    kv::test::MessageCapture capture;
    QVERIFY(kv::icons::svgOnDemand("nope", tint).isNull());
    QVERIFY(kv::icons::svgOnDemand("nope", tint).isNull());
    QCOMPARE(countLines(capture, "missing icon resource: :/icons/nope.svg"), 1);
}

void IconsTest::appIcoLoads()
{
    // Read by QIcon directly, not through the loader, so neither tint nor cache is involved.
    // Further sizes in the file are allowed.
    const QIcon ico(":/icons/app.ico");
    QVERIFY(!ico.isNull());
    const QList<QSize> sizes = ico.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(256, 256)));
}

QTEST_MAIN(IconsTest)
#include "test_icons.moc"
