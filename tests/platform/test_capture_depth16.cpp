// Capture on a 16-bit (5-6-5) root visual: the X path converts the server's
// pixels to RGB32 itself, since they cannot be wrapped as they are.
#include "ExternalTool.h"
#include "FixtureWindow.h"
#include "platform/WindowBackdrop.h"
#include "platform/X11ScreenCapture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>

using Method = kv::win::X11ScreenCapture::Method;
Q_DECLARE_METATYPE(Method)

namespace {

// #123456 as a 5-6-5 server stores it, widened again by repeating the top bits.
constexpr quint32 kRoot16 = 0xff103452;

int countOther(const QImage& image, const QRect& area, quint32 expected)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += reinterpret_cast<const quint32*>(image.constScanLine(y))[x] != expected;
    return n;
}

} // namespace

class TestCaptureDepth16 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void desktop_data();
    void desktop();
    void regionPastTheEdge();
    void windowBackdropIsRefused();
};

void TestCaptureDepth16::initTestCase()
{
    kv::test::runTool("xsetroot", {"-solid", "#123456"});
}

void TestCaptureDepth16::desktop_data()
{
    QTest::addColumn<Method>("method");
    QTest::newRow("X") << Method::Auto;
    QTest::newRow("Qt composition") << Method::Composition;
}

void TestCaptureDepth16::desktop()
{
    QFETCH(Method, method);
    QCOMPARE(QGuiApplication::primaryScreen()->depth(), 16);
    kv::win::X11ScreenCapture capture(method);
    const kv::CaptureResult r = capture.captureVirtualDesktop();
    QCOMPARE(r.rect, QRect(0, 0, 1920, 1080));
    QCOMPARE(r.image.format(), QImage::Format_RGB32);
    QCOMPARE(countOther(r.image, r.image.rect(), kRoot16), 0);
}

void TestCaptureDepth16::regionPastTheEdge()
{
    kv::win::X11ScreenCapture capture;
    const kv::CaptureResult r = capture.captureRegion(QRect(1910, 0, 20, 20));
    QCOMPARE(r.rect, QRect(1910, 0, 20, 20));
    QCOMPARE(r.image.format(), QImage::Format_RGB32);
    QCOMPARE(countOther(r.image, QRect(0, 0, 10, 20), kRoot16), 0);
    QCOMPARE(countOther(r.image, QRect(10, 0, 10, 20), 0xff000000u), 0);
}

QTEST_MAIN(TestCaptureDepth16)

// RGB32 bytes are not a 16-bit window's pixels: no backdrop, and the window
// keeps showing what it paints itself.
void TestCaptureDepth16::windowBackdropIsRefused()
{
    QWindow window;
    window.resize(200, 100);
    window.create();
    kv::win::WindowBackdrop backdrop;
    QVERIFY(!backdrop.prepare(kv::NativeWindow(window.winId())));
    QVERIFY(backdrop.image().isNull());
    QVERIFY(!backdrop.apply());
}

#include "test_capture_depth16.moc"
