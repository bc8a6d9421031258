/*
 * Tests that the X11 screen capture delivers exact pixels and treats its shared memory properly.
 * The root window is painted in one known colour before the first test, so most tests compare the
 * stored 32-bit pixels with that value, while one shows a window of known colours and compares
 * with a screenshot taken by an external program. Tests with a data function run the same body
 * once per row, with the capture method or the region as the row's value. The expected sizes rest
 * on a single 1920x1080 screen with scale factor 1. The last two tests control how long captured
 * images live, because that decides when their memory may be used again.
 */
#include "ExternalTool.h"
#include "FixtureWindow.h"
#include "TestSupport.h"
#include "platform/ShmSegmentPool.h"
#include "platform/X11ScreenCapture.h"

#include <QColorSpace>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QtTest>

using Method = kv::win::X11ScreenCapture::Method;
// Lets QVariant carry a Method, which addColumn and QFETCH need for the "method" column.
Q_DECLARE_METATYPE(Method)

namespace {

// The colour initTestCase gives the root window, with the alpha byte 0xff that an opaque RGB32
// pixel stores.
constexpr QRgb kRoot = 0xff123456;

// A window showing 256 distinct colours in 16 x 16 squares.
class GradientWindow : public QWidget {
public:
    GradientWindow()
    {
        // Without a frame the squares start exactly at the window's position, so their root
        // coordinates can be computed.
        setWindowFlags(Qt::FramelessWindowHint);
        // matchesIndependentReference repeats this origin in its own numbers; change both
        // together.
        setGeometry(300, 200, 256, 256);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Square 17 lies in column 1, row 1, at (16, 16), with colour (17, 238, 119). Red equals
        // i, so no two squares share a colour.
        for (int i = 0; i < 256; ++i)
            p.fillRect((i % 16) * 16, (i / 16) * 16, 16, 16, QColor(i, 255 - i, (i * 7) % 256));
    }
};

// Pixels whose stored 32 bits, the spare alpha byte included, differ from
// the expected value (QImage::pixel would hide a wrong spare byte).
int countOther(const QImage& image, QRgb expected)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reads whole 32-bit words, so the image must have a 32-bit format.
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += line[x] != expected;
    }
    return n;
}

// Rows shared by the tests that must hold for each method; Auto is expected to take the shared
// memory path.
void addMethods()
{
    QTest::addColumn<Method>("method");
    QTest::newRow("shared memory") << Method::Auto;
    QTest::newRow("GetImage") << Method::GetImage;
    QTest::newRow("Qt composition") << Method::Composition;
}

// Qt's XIDs of our own segments in `ipcs -m -p` (shmid owner cpid lpid).
int segmentsOfThisProcess()
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    int n = 0;
    for (const QString& line : kv::test::toolOutput("ipcs", {"-m", "-p"}).split('\n')) {
        const QStringList w = line.simplified().split(' ');
        // The size test comes first, so short lines are never indexed. Title and header lines drop
        // out because their third word is no process id.
        n += w.size() >= 4 && w[2] == pid;
    }
    return n;
}

} // namespace

class TestCapture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void desktopIsExactAndOpaque_data() { addMethods(); }
    void desktopIsExactAndOpaque();
    void matchesIndependentReference_data() { addMethods(); }
    void matchesIndependentReference();
    void regionsPastTheRoot_data();
    void regionsPastTheRoot();
    void emptyRegion();
    void desktopLogLines();
    void fallbackRegionIsClipped();
    void copiesOutliveTheOriginal();
    void segmentsAreReusedAndFreed();
};

void TestCapture::initTestCase()
{
    kv::test::runTool("xsetroot", {"-solid", "#123456"});
}

void TestCapture::desktopIsExactAndOpaque()
{
    QFETCH(Method, method);
    kv::win::X11ScreenCapture capture(method);
    const kv::CaptureResult r = capture.captureVirtualDesktop();
    // Qt gives this size in logical units. It equals the pixel size only because the scale factor
    // is 1, which is checked below.
    const QSize size = QGuiApplication::primaryScreen()->size();
    QCOMPARE(r.rect, QRect(QPoint(0, 0), size));
    QCOMPARE(r.image.size(), size);
    QCOMPARE(r.image.format(), QImage::Format_RGB32);
    QCOMPARE(r.image.devicePixelRatio(), 1.0);
    // Every pixel, alpha byte included: 0x00 there would make snips transparent.
    QCOMPARE(countOther(r.image, kRoot), 0);
    QImage argb(size, QImage::Format_ARGB32);
    argb.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the drawing is finished before the pixel
    // is read.
    QPainter(&argb).drawImage(0, 0, r.image);
    QCOMPARE(qAlpha(argb.pixel(5, 5)), 255);
}

void TestCapture::matchesIndependentReference()
{
    QFETCH(Method, method);
    GradientWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Exposed is not yet painted: wait until the server shows the last
    // square, so that the reference program sees the same screen.
    kv::win::X11ScreenCapture probe(Method::GetImage);
    // Square 255 starts at 300 + 240 = 540 and 200 + 240 = 440; its colour is (255, 0, 249), as
    // 1785 % 256 is 249.
    const QRect lastSquare(300 + 15 * 16, 200 + 15 * 16, 16, 16);
    QTRY_COMPARE(countOther(probe.captureRegion(lastSquare).image, QColor(255, 0, (255 * 7) % 256).rgb()), 0);
    const QString png = QDir(qEnvironmentVariable("KV_TEST_ROOT")).filePath("reference.png");
    const kv::test::ToolRun shot = kv::test::runTool("import", {"-window", "root", png});
    QVERIFY2(shot.ok(), qPrintable(shot.describe()));
    QImage reference = QImage(png).convertToFormat(QImage::Format_RGB32);
    reference.setColorSpace(QColorSpace()); // the PNG's sRGB tag, not a pixel difference
    QVERIFY(!reference.isNull());

    kv::win::X11ScreenCapture capture(method);
    const kv::CaptureResult whole = capture.captureVirtualDesktop();
    QCOMPARE(whole.image, reference);
    // Starts 10 pixels left of and above the window and ends 14 pixels right of it, so the part
    // holds both root and window pixels.
    const QRect region(290, 190, 280, 100);
    const kv::CaptureResult part = capture.captureRegion(region);
    QCOMPARE(part.rect, region);
    QCOMPARE(part.image, reference.copy(region));
}

void TestCapture::regionsPastTheRoot_data()
{
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QRect>("inside"); // in image coordinates
    // Rows are built from a fixed size; the test body checks that the screen really has it.
    const QSize s(1920, 1080);
    // Starts at x = 1910, so 10 of the 20 columns lie on the screen.
    QTest::newRow("past the right edge") << QRect(s.width() - 10, 0, 20, 20) << QRect(0, 0, 10, 20);
    // The first screen pixel lands at (5, 7) in the image, which leaves 15 x 13 pixels of root.
    QTest::newRow("above and left") << QRect(-5, -7, 20, 20) << QRect(5, 7, 15, 13);
    QTest::newRow("below the bottom") << QRect(100, s.height() - 1, 4, 4) << QRect(0, 0, 4, 1);
    // An empty QRect contains no point, so the whole image is expected to be black.
    QTest::newRow("wholly outside") << QRect(s.width() + 5, 0, 8, 8) << QRect();
}

void TestCapture::regionsPastTheRoot()
{
    QFETCH(QRect, region);
    QFETCH(QRect, inside);
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1920, 1080));
    kv::test::MessageCapture log;
    kv::win::X11ScreenCapture capture;
    const kv::CaptureResult r = capture.captureRegion(region);
    // The result keeps the requested rectangle and size; what lies off the screen is filled with
    // opaque black instead of being cut away.
    QCOMPARE(r.rect, region);
    QCOMPARE(r.image.size(), region.size());
    for (int y = 0; y < region.height(); ++y)
        for (int x = 0; x < region.width(); ++x)
            QCOMPARE(reinterpret_cast<const quint32*>(r.image.constScanLine(y))[x],
                     inside.contains(x, y) ? kRoot : QRgb(0xff000000));
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
}

void TestCapture::emptyRegion()
{
    kv::test::MessageCapture log;
    for (Method m : {Method::Auto, Method::Composition}) {
        kv::win::X11ScreenCapture capture(m);
        // One zero dimension is enough to make the region empty, even with a height of 5.
        const kv::CaptureResult r = capture.captureRegion(QRect(10, 10, 0, 5));
        QVERIFY(r.image.isNull());
        QVERIFY(r.rect.isEmpty());
    }
    QVERIFY(log.lines().isEmpty());
}

void TestCapture::desktopLogLines()
{
    kv::test::MessageCapture log;
    kv::win::X11ScreenCapture capture;
    QVERIFY(!capture.captureVirtualDesktop().image.isNull());
    const QString name = QGuiApplication::primaryScreen()->name();
    QVERIFY(log.contains(QStringLiteral("QRect(0,0 1920x1080), NAME = \"%1\", DPI = 96, DPR = 1").arg(name)));
    QVERIFY(log.contains("Desktop: 1920x1080, screens: 1"));
    QVERIFY(log.contains("captureVirtualDesktop: "));
    QVERIFY(!log.contains("falling back"));

    // Drops the first capture's lines, so the fallback message can only come from the second.
    log.clear();
    // Asking for Composition outright logs the same line as a failed X capture, and still yields
    // an image.
    kv::win::X11ScreenCapture composed(Method::Composition);
    QVERIFY(!composed.captureVirtualDesktop().image.isNull());
    QVERIFY(log.contains("X capture failed, falling back to QScreen"));
}

void TestCapture::fallbackRegionIsClipped()
{
    kv::win::X11ScreenCapture capture(Method::Composition);
    // The region passes the screen's edges by 10 pixels each way, so 10 x 10 remain. Unlike the X
    // path, composition shortens the result and does not pad it.
    const kv::CaptureResult r = capture.captureRegion(QRect(1910, 1070, 20, 20));
    QCOMPARE(r.rect, QRect(1910, 1070, 10, 10));
    QCOMPARE(r.image.size(), QSize(10, 10));
    QCOMPARE(countOther(r.image, kRoot), 0);
    QVERIFY(capture.captureRegion(QRect(3000, 0, 20, 20)).image.isNull());
}

void TestCapture::copiesOutliveTheOriginal()
{
    kv::win::X11ScreenCapture capture;
    QImage copy;
    {
        kv::CaptureResult r = capture.captureRegion(QRect(0, 0, 64, 64));
        // QImage shares its pixels on assignment, so after this block the copy alone keeps the
        // captured memory in use.
        copy = r.image;
    }
    // Another capture of the same size must not take over the memory
    // the copy still uses.
    const kv::CaptureResult other = capture.captureRegion(QRect(0, 0, 64, 64));
    QVERIFY(other.image.constBits() != copy.constBits());
    QCOMPARE(countOther(copy, kRoot), 0);
    QImage written = copy;
    // Writing detaches this image from the shared pixels first, so the copy keeps the root colour.
    written.setPixel(0, 0, 0xffff0000);
    QCOMPARE(copy.pixel(0, 0), kRoot);
}

void TestCapture::segmentsAreReusedAndFreed()
{
    kv::win::X11ScreenCapture capture;
    const uchar* first = nullptr;
    {
        const kv::CaptureResult r = capture.captureRegion(QRect(0, 0, 800, 600));
        // Kept as an address to compare; it is not read through once the image is gone.
        first = r.image.constBits();
    }
    const kv::CaptureResult again = capture.captureRegion(QRect(0, 0, 800, 600));
    QCOMPARE(again.image.constBits(), first);
    // Sizes grow from 100 x 50 to 399 x 349 and each result is dropped at once, so a segment kept
    // per size would soon pass the limit of 4.
    for (int i = 0; i < 300; ++i)
        capture.captureRegion(QRect(i, i, 100 + i, 50 + i));
    // A detached segment stays listed until the X server has handled the
    // detach, which a loaded server may do a little later.
    QTRY_VERIFY_WITH_TIMEOUT(segmentsOfThisProcess() <= 4, 5000);
    QVERIFY(segmentsOfThisProcess() >= 1);
    // Gives up the idle segments; the one still backing a live image must stay.
    kv::win::shm::drain();
    QTRY_COMPARE_WITH_TIMEOUT(segmentsOfThisProcess(), 1, 5000); // the one `again` holds
}

QTEST_MAIN(TestCapture)
#include "test_capture.moc"
