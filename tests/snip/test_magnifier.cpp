/*
 * Paints the magnifier into an in-memory image and compares device pixels with positions and
 * colours worked out again here, at ratios 1, 1.5 and 2. A synthetic capture whose colours encode
 * their position goes through render() to paintMagnifier(), so a wrong source pixel shows up as a
 * wrong colour. The colour text is then checked on a Magnifier widget, where the capture has to be
 * set before a colour can be read. The last tests cover the size label: its wording, its width and
 * which mouse button counts as a click.
 */
#include "snip/Magnifier.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using namespace kv;

namespace {

// Every pixel distinct: red and green from the position, blue fixed.
QColor patternAt(int x, int y)
{
    // Red wraps after 256 columns, so column 260 has the red of column 4. A view spans just 30
    // source pixels, so the columns inside one view still differ.
    return QColor(x % 256, y % 256, 77);
}

QImage patternImage(QSize size)
{
    // RGB32 has no alpha, so a blend computed over a source pixel may treat it as opaque.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, patternAt(x, y));
    return image;
}

// Returns an image in device pixels: at ratio 1.5 a logical length of 120 takes 180 of them.
QImage render(const QImage& capture, const QRect& captureRect, QPoint cursor, qreal ratio, bool hex = true)
{
    QImage out((QSizeF(kMagnifierSize) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that the painter works in logical units and scales them by
    // the ratio itself.
    out.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels; clearing it keeps leftovers out of the comparisons.
    out.fill(Qt::transparent);
    QPainter p(&out);
    paintMagnifier(p, capture, captureRect, cursor, hex, ratio);
    return out;
}

// Rounds halves up by truncating after the addition: 1.5 gives 2. A negative value would be cut
// towards zero and come out wrong.
int roundAway(qreal v)
{
    return int(v + 0.5); // the values here are positive
}

// c drawn over what with alpha a / 255, as 8-bit channels.
QColor over(const QColor& c, int a, const QColor& under)
{
    // Adding 127 before dividing rounds to nearest. White at alpha 40 over 77 gives (10200 + 16555
    // + 127) / 255 = 105.
    const auto mix = [a](int top, int bottom) { return (top * a + bottom * (255 - a) + 127) / 255; };
    return QColor(mix(c.red(), under.red()), mix(c.green(), under.green()), mix(c.blue(), under.blue()));
}

bool near(const QColor& a, const QColor& b)
{
    // Two steps of slack per channel, because the painter's own blending may round differently
    // from over().
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
        && std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

class MagnifierTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void viewShowsTheSourceBlockByBlock_data();
    void viewShowsTheSourceBlockByBlock();
    void colourRow();
    void colorText_data();
    void colorText();
    void sizeLabelText();
    void sizeLabelClicks();
};

void MagnifierTest::viewShowsTheSourceBlockByBlock_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("cursor"); // physical; the capture lies at (-200, 100), 300 x 200

    // Ratio 1.5 is the hard case: one logical pixel is 1.5 device pixels and has to become a whole
    // 2.
    for (qreal ratio : {1.0, 1.5, 2.0}) {
        const QByteArray r = QByteArray::number(ratio);
        // This is source pixel (0, 0), so the 15 columns and 15 rows before it lie outside the
        // capture and must be black.
        QTest::newRow("top-left pixel @" + r) << ratio << QPoint(-200, 100);
        QTest::newRow("middle @" + r) << ratio << QPoint(-50, 190);
        // The far corner is inclusive: -200 + 299 = 99 and 100 + 199 = 299.
        QTest::newRow("bottom-right pixel @" + r) << ratio << QPoint(99, 299);
        QTest::newRow("outside @" + r) << ratio << QPoint(500, 500);
    }
}

// Checks every block of the view against the source pixel it enlarges, and
// the grid, crosshair and frame, in device pixels.
void MagnifierTest::viewShowsTheSourceBlockByBlock()
{
    QFETCH(qreal, ratio);
    QFETCH(QPoint, cursor);

    const QRect captureRect(-200, 100, 300, 200);
    const QImage capture = patternImage(captureRect.size());
    const QImage out = render(capture, captureRect, cursor, ratio);

    const int block = roundAway(4 * ratio);
    const int line = roundAway(ratio);
    const int origin = roundAway(4 * ratio);
    // The source pixel of block (0, 0). The cursor's pixel lands in block (15, 15), with 15 blocks
    // before it and 14 after.
    const QPoint source0 = cursor - captureRect.topLeft() - QPoint(15, 15);
    const auto sourceColour = [&](int i, int j) {
        const QPoint s = source0 + QPoint(i, j);
        return capture.rect().contains(s) ? patternAt(s.x(), s.y()) : QColor(Qt::black);
    };
    // Reads the device pixel at offset (dx, dy) inside block (i, j); negative offsets reach into
    // the block before.
    const auto at = [&](int i, int j, int dx, int dy) {
        return out.pixelColor(origin + i * block + dx, origin + j * block + dy);
    };

    for (int j = 0; j < 30; ++j) {
        for (int i = 0; i < 30; ++i) {
            const bool nextToCentre = std::abs(i - 15) <= 1 && std::abs(j - 15) <= 1;
            if (nextToCentre && !(i == 15 && j == 15))
                continue; // the ring around the cursor's block
            // A block's last device pixel is on no line, but in the last
            // row and column the frame takes it.
            const int dx = i == 29 ? block - 1 - line : block - 1;
            // At ratio 1.5 this samples offset 3 instead of 5, clear of the frame's two pixels at
            // 4 and 5.
            const int dy = j == 29 ? block - 1 - line : block - 1;
            QCOMPARE(at(i, j, dx, dy), sourceColour(i, j));
        }
    }
    // A grid line on the left edge of a block that is no frame or crosshair.
    QVERIFY(near(at(5, 5, 0, block - 1), over(Qt::white, 40, sourceColour(5, 5))));
    // The top edge, sampled at the block's far end so that the vertical line at offset 0 does not
    // blend in as well.
    QVERIFY(near(at(5, 5, block - 1, 0), over(Qt::white, 40, sourceColour(5, 5))));
    // Crosshair through the centre of the cursor's block, across the view.
    const int centre = (block - line + 1) / 2;
    // For blocks of 4, 6 and 8 the crosshair starts at offset 2, 2 and 3. The sample is taken far
    // from the ring, so the accent colour can come from the crosshair alone.
    QCOMPARE(at(3, 15, 1, centre), theme::accent());
    QCOMPARE(at(15, 27, centre + line - 1, 1), theme::accent());
    QVERIFY(at(3, 15, 1, centre + line) != theme::accent());
    // The ring frames the cursor's block with `line` pixels on every side.
    QCOMPARE(at(15, 15, -line, -line), theme::accent());
    // Offset block is the first pixel past the cursor's block and block + line - 1 the ring's
    // outermost, so this pins its thickness too.
    QCOMPARE(at(15, 15, block + line - 1, block), theme::accent());
    // The frame lies on the view's outermost pixels.
    const QColor frame = out.pixelColor(origin + 2 * block + block - 1, origin);
    // The expected colour has the frame's alpha alone, so a grid line drawn beneath it would fail
    // here.
    QVERIFY(near(frame, over(Qt::white, 120, sourceColour(2, 0))));
    QCOMPARE(out.pixelColor(origin - 1, origin - 1), QColor(0, 0, 0, 200));
}

// Checks the swatch below the view, which shows the colour under the cursor, and the line of
// coordinates above it.
void MagnifierTest::colourRow()
{
    const QRect captureRect(0, 0, 40, 40);
    QImage capture = patternImage(captureRect.size());
    capture.setPixelColor(3, 4, QColor(30, 144, 255));
    for (qreal ratio : {1.0, 1.5, 2.0}) {
        // The row's position depends on the font, so its height is measured with a painter on an
        // image, as the magnifier is painted on one.
        QImage probe(1, 1, QImage::Format_ARGB32);
        QPainter measure(&probe);
        const int lineHeight = measure.fontMetrics().height();
        measure.end();
        // Padding 4 and half of a 10 pixel swatch across; down, padding, the 120 pixel view, a gap
        // of 2, the coordinates' line and the swatch centred in its own line. A line height of 16
        // gives (9, 150).
        const QPointF swatchCentre(4 + 5, 4 + 120 + 2 + lineHeight + (lineHeight - 10) / 2 + 5);
        const QPoint device = (swatchCentre * ratio).toPoint();

        QImage inside = render(capture, captureRect, QPoint(3, 4), ratio);
        QCOMPARE(inside.pixelColor(device), QColor(30, 144, 255));
        // One pixel left of the capture there is no colour, so the background must show where the
        // swatch was.
        QImage outside = render(capture, captureRect, QPoint(-1, 4), ratio);
        QCOMPARE(outside.pixelColor(device), QColor(0, 0, 0, 200));

        // The coordinates are written in both cases.
        const auto whitish = [&](const QImage& img) {
            // Glyph shapes vary with the font, so bright pixels are counted in the coordinates'
            // line, which starts at 4 + 120 + 2 = 126.
            int n = 0;
            for (int y = int(126 * ratio); y < int((126 + lineHeight) * ratio); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += img.pixelColor(x, y).lightness() > 200;
            return n;
        };
        QVERIFY(whitish(inside) > 10);
        QVERIFY(whitish(outside) > 10);
        // Leaves the ratio 2 picture in the temporary directory; no check depends on it being
        // written.
        if (ratio == 2.0)
            inside.save(QDir::temp().filePath(QStringLiteral("kv-magnifier@2.png")));
    }
}

void MagnifierTest::colorText_data()
{
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QString>("text");

    QTest::newRow("hex upper case") << QPoint(10, 20) << true << "#1E90FF";
    QTest::newRow("rgb form") << QPoint(10, 20) << false << "rgb(30, 144, 255)";
    // Black inside the capture is a real colour and must not be confused with having none.
    QTest::newRow("black pixel") << QPoint(11, 20) << true << "#000000";
    QTest::newRow("outside is empty") << QPoint(9, 20) << true << "";
    // The 4 x 4 capture at (10, 20) ends at (13, 23), so (14, 24) is the first point beyond its
    // corner.
    QTest::newRow("past the far edge") << QPoint(14, 24) << false << "";
}

void MagnifierTest::colorText()
{
    QFETCH(QPoint, cursor);
    QFETCH(bool, hex);
    QFETCH(QString, text);

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixelColor(0, 0, QColor(30, 144, 255));
    Magnifier m;
    m.setCapture({image, QRect(10, 20, 4, 4)});
    m.setCursorPos(cursor);
    m.setHexColor(hex);
    QCOMPARE(m.colorText(), text);
    // The text is empty exactly when there is no valid colour.
    QCOMPARE(m.colorAt().isValid(), !text.isEmpty());
}

void MagnifierTest::sizeLabelText()
{
    SizeLabel label;
    // Room for four digits in every number plus 12 pixels, so the label keeps its width while
    // ordinary selections change.
    const int minimum = label.fontMetrics().horizontalAdvance(QStringLiteral("8888, 8888  8888 x 8888")) + 12;
    QCOMPARE(label.minimumWidth(), minimum);
    label.setRect(QRect(10, 20, 300, 200));
    QCOMPARE(label.text(), QStringLiteral("10, 20  300 x 200"));
    QVERIFY(label.width() >= minimum);

    label.resize(label.width() + 50, label.height()); // a size only setRect would undo
    const QSize before = label.size();
    // An unchanged rectangle must leave the label alone; fitting it again would take back the 50
    // pixels.
    label.setRect(QRect(10, 20, 300, 200));
    QCOMPARE(label.size(), before);
    label.setRect(QRect(-3840, 0, 12345, 7));
    QCOMPARE(label.text(), QStringLiteral("-3840, 0  12345 x 7"));
}

void MagnifierTest::sizeLabelClicks()
{
    SizeLabel label;
    label.setRect(QRect(1, 2, 3, 4));
    QSignalSpy clicks(&label, &SizeLabel::clicked);
    QTest::mousePress(&label, Qt::RightButton);
    QTest::mouseRelease(&label, Qt::RightButton);
    QCOMPARE(clicks.size(), 0);

    // Built by hand because the test has to read the event's accepted flag after delivery.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Events start out accepted, so without this the last check would pass even if the label
    // ignored the press.
    press.ignore();
    QApplication::sendEvent(&label, &press);
    // The click counts on the press; no release has been sent.
    QCOMPARE(clicks.size(), 1);
    QVERIFY(press.isAccepted());
}

// Supplies main() with an application object, which widgets and font metrics need.
QTEST_MAIN(MagnifierTest)
#include "test_magnifier.moc"
