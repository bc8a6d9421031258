// Two RandR monitors with mixed scale factors on one X.Org framebuffer of
// 4480x1440: KV1 (0,0 1920x1080) at 150 % and KV2 (1920,0 2560x1440) at
// 100 %. The area below KV1 belongs to no monitor.
#include "ExternalTool.h"
#include "FixtureWindow.h"
#include "TestSupport.h"
#include "platform/Screens.h"
#include "platform/X11ScreenCapture.h"

#include <QApplication>
#include <QCursor>
#include <QtTest>

using Method = kv::win::X11ScreenCapture::Method;

namespace {

// Opaque, and the same colour that initTestCase paints on the root window; the two must change
// together.
constexpr QRgb kRoot = 0xff123456;

// Reads the stored 32 bits, alpha byte included, with no format conversion. The image must have 4
// bytes per pixel and the point must lie inside it, as neither is checked.
quint32 rawPixel(const QImage& image, QPoint p)
{
    return reinterpret_cast<const quint32*>(image.constScanLine(p.y()))[p.x()];
}

} // namespace

class TestScreensMultiMonitor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void screensFollowTheMonitors();
    void cursorInPhysicalPixels();
    void desktopCapture();
    void compositionLeavesGapsBlack();
};

void TestScreensMultiMonitor::initTestCase()
{
    QCOMPARE(QGuiApplication::screens().size(), 2);
    kv::test::runTool("xsetroot", {"-solid", "#123456"});
}

void TestScreensMultiMonitor::screensFollowTheMonitors()
{
    const QList<kv::ScreenInfo> list = kv::win::screens();
    QCOMPARE(list.size(), 2);
    // Looked up by name, so the test does not depend on the order in which the screens are listed.
    QMap<QString, kv::ScreenInfo> byName;
    for (const kv::ScreenInfo& s : list)
        byName.insert(s.name, s);
    QCOMPARE(byName["KV1"].geometry, QRect(0, 0, 1280, 720));
    QCOMPARE(byName["KV1"].physical, QRect(0, 0, 1920, 1080));
    QCOMPARE(byName["KV1"].devicePixelRatio, 1.5);
    // KV2 keeps its native left edge of 1920 although KV1 is only 1280 logical pixels wide, so the
    // logical layout has a gap between them.
    QCOMPARE(byName["KV2"].geometry, QRect(1920, 0, 2560, 1440));
    QCOMPARE(byName["KV2"].physical, QRect(1920, 0, 2560, 1440));
    QCOMPARE(byName["KV2"].devicePixelRatio, 1.0);
    // Adding the two flags gives 1 only if exactly one screen is primary.
    QCOMPARE(list[0].primary + list[1].primary, 1);
    QCOMPARE(kv::physicalDesktopRect(list), QRect(0, 0, 4480, 1440));
}

void TestScreensMultiMonitor::cursorInPhysicalPixels()
{
    const QList<kv::ScreenInfo> list = kv::win::screens();
    QCursor::setPos(QPoint(640, 360)); // logical, on KV1
    QTRY_COMPARE(QCursor::pos(), QPoint(640, 360));
    // KV1's factor applies: 640 * 1.5 = 960 and 360 * 1.5 = 540.
    QCOMPARE(kv::physicalCursorPos(list), QPoint(960, 540));
    QCursor::setPos(QPoint(3000, 1000)); // on KV2, where logical is physical
    QTRY_COMPARE(QCursor::pos(), QPoint(3000, 1000));
    QCOMPARE(kv::physicalCursorPos(list), QPoint(3000, 1000));
}

void TestScreensMultiMonitor::desktopCapture()
{
    kv::test::MessageCapture log;
    kv::win::X11ScreenCapture capture;
    const kv::CaptureResult r = capture.captureVirtualDesktop();
    QCOMPARE(r.rect, QRect(0, 0, 4480, 1440));
    QCOMPARE(r.image.size(), QSize(4480, 1440));
    QCOMPARE(r.image.devicePixelRatio(), 1.0);
    // The third point lies below KV1, on no monitor, and still shows the root colour: this capture
    // takes in the whole framebuffer. The composed one below leaves it black.
    for (QPoint p : {QPoint(0, 0), QPoint(1919, 1079), QPoint(100, 1200), QPoint(4479, 1439)})
        QCOMPARE(rawPixel(r.image, p), kRoot);
    // The logged DPI is 96 times the scale factor, so 1.5 gives 144.
    QVERIFY(log.contains("QRect(0,0 1920x1080), NAME = \"KV1\", DPI = 144, DPR = 1.5"));
    QVERIFY(log.contains("QRect(1920,0 2560x1440), NAME = \"KV2\", DPI = 96, DPR = 1"));
    QVERIFY(log.contains("Desktop: 4480x1440, screens: 2"));

    // The region crosses the border at x = 1920 with 20 px on each side; its last pixel is desktop
    // point (1939, 109), on KV2.
    const kv::CaptureResult across = capture.captureRegion(QRect(1900, 100, 40, 10));
    QCOMPARE(across.rect, QRect(1900, 100, 40, 10));
    QCOMPARE(rawPixel(across.image, QPoint(39, 9)), kRoot);
}

void TestScreensMultiMonitor::compositionLeavesGapsBlack()
{
    kv::win::X11ScreenCapture capture(Method::Composition);
    const kv::CaptureResult r = capture.captureVirtualDesktop();
    QCOMPARE(r.rect, QRect(0, 0, 4480, 1440));
    QCOMPARE(rawPixel(r.image, QPoint(100, 100)), kRoot);    // KV1, grabbed at its physical size
    // KV1's last physical pixel. A grab at the logical 1280x720 would not reach it.
    QCOMPARE(rawPixel(r.image, QPoint(1919, 1079)), kRoot);
    QCOMPARE(rawPixel(r.image, QPoint(3000, 1000)), kRoot);  // KV2
    QCOMPARE(rawPixel(r.image, QPoint(100, 1200)), 0xff000000u); // no monitor there
}

// Written out instead of using QTEST_MAIN, because the scale factors must be set before the
// QApplication is constructed.
int main(int argc, char** argv)
{
    // Before Qt reads it; a ctest environment list could not carry the ';'.
    qputenv("QT_SCREEN_SCALE_FACTORS", "KV1=1.5;KV2=1");
    QApplication app(argc, argv);
    TestScreensMultiMonitor test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screens_multimonitor.moc"
