// Without a display (no QGuiApplication, no X connection) the four
// factories still work, construct silently, and every capture and
// detection operation fails cleanly.
#include "TestSupport.h"
#include "platform/Screens.h"

#include <QDir>
#include <QtTest>

namespace {

int threadCount()
{
    // Linux shows one directory per thread here; the filter leaves out "." and "..", which would
    // add two.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// Runs with a plain QCoreApplication and calls the factories as a program would, so a failure has
// to show as an empty result and a log line, not as a crash.
class TestCaptureNoDisplay : public QObject {
    Q_OBJECT
private slots:
    // Runs before the other tests, so even inside a desktop session nothing finds a display
    // through the environment.
    void initTestCase() { qunsetenv("DISPLAY"); }
    void screenCapture();
    void windowDetector();
    void windowHelpers();
    void soundAndAutoStartFactories();
};

void TestCaptureNoDisplay::screenCapture()
{
    // Set up before the factory call, so that a message from construction would be caught too.
    kv::test::MessageCapture log;
    const auto capture = kv::makeScreenCapture();
    QVERIFY(capture);
    QVERIFY(log.lines().isEmpty()); // construction does nothing
    QVERIFY(capture->screens().isEmpty());
    const kv::CaptureResult desktop = capture->captureVirtualDesktop();
    QVERIFY(desktop.image.isNull() && desktop.rect.isEmpty());
    QVERIFY(log.contains("virtual desktop is empty"));
    const kv::CaptureResult region = capture->captureRegion(QRect(0, 0, 10, 10));
    QVERIFY(region.image.isNull() && region.rect.isEmpty());
    QVERIFY(log.contains("no X connection"));
}

void TestCaptureNoDisplay::windowDetector()
{
    kv::test::MessageCapture log;
    // Counted before the factory runs; a thread started by construction would raise the second
    // count.
    const int threadsBefore = threadCount();
    const auto detector = kv::makeWindowDetector();
    QVERIFY(detector);
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(threadCount(), threadsBefore); // not even D-Bus's connection thread
    QVERIFY(!detector->windowAt(QPoint(1, 1), true)); // before any snapshot
    // A failed enumeration still completes the snapshot with no windows, hence both log lines and
    // a lookup that finds nothing.
    detector->snapshot({});
    QVERIFY(log.contains("window enumeration failed (no X connection)"));
    QVERIFY(log.contains("window snapshot: 0 windows (0 filtered out)"));
    QVERIFY(!detector->windowAt(QPoint(1, 1), true));
}

void TestCaptureNoDisplay::windowHelpers()
{
    QVERIFY(!kv::win::forwardWheel(QPoint(1, 1), 1));
    // An arbitrary window id; the call gives no result to check, so the test is that it returns.
    kv::win::moveWindowNoActivate(0x1234, QPoint(1, 1)); // ignored
}

void TestCaptureNoDisplay::soundAndAutoStartFactories()
{
    kv::test::MessageCapture log;
    QVERIFY(kv::makeSound(qEnvironmentVariable("KV_TEST_ROOT")));
    QVERIFY(kv::makeAutoStart(QStringLiteral("Korvane"), QStringLiteral("/usr/bin/korvane")));
    QVERIFY(log.lines().isEmpty());
}

// Creates no QGuiApplication, so no Qt platform plugin tries to reach a display.
QTEST_GUILESS_MAIN(TestCaptureNoDisplay)
#include "test_capture_nodisplay.moc"
