#include "snip/ScrollCapture.h"

#include "ScrollPage.h"
#include "TestSupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace kv;
using kv::test::MessageCapture;
using kv::test::noisePicture;
using kv::test::Page;
using kv::test::ScriptedCapture;

namespace {

Page barsPage(int width, int frameHeight)
{
    Page page;
    page.frameHeight = frameHeight;
    page.rows = noisePicture(width, 6000, 7);
    page.header = noisePicture(width, 40, 11);
    page.footer = noisePicture(width, 30, 13);
    return page;
}

constexpr int kNoTimer = 3600 * 1000; // the test drives the frames itself

} // namespace

class ScrollCaptureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void framesBecomeOneImage_data();
    void framesBecomeOneImage();
    void timerGrabsFrames();
    void aPageThatStaysSplitIsTakenInTheEnd();
    void saysWhenItFellBehindAndComesBack();
    void stopsAtTheMaximumHeight_data();
    void stopsAtTheMaximumHeight();
    void deletedLaterFromTheLimitOnTheFirstFrame();
    void preview_data();
    void preview();
    void cappedHeight_data();
    void cappedHeight();
};

void ScrollCaptureTest::framesBecomeOneImage_data()
{
    // Offsets, "fail", "unrelated" or "torn N", after the first frame at 0.
    // Each is shown to two grabs, as a window that finished drawing, but a
    // torn page to one only: the window goes on drawing.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("progress");      // signals sent, the first frame's included
    QTest::addColumn<int>("rejected");
    QTest::addColumn<int>("last");          // the farthest offset stitched
    QTest::addColumn<QString>("logLine");   // a line the steps must log

    QTest::newRow("scrolled down") << QStringList{"100", "250", "400"} << 4 << 0 << 400
                                   << "long screenshot: +150 rows (header 40, footer 30, rows 100% votes 80 bands 0 "
                                      "+150 rows below) ";
    QTest::newRow("identical frames are silent") << QStringList{"0", "0", "120", "120"} << 2 << 0 << 120 << "";
    QTest::newRow("a failed grab is skipped") << QStringList{"100", "fail", "200"} << 3 << 0 << 200
                                              << "W] [snipper] long screenshot: capture failed";
    QTest::newRow("a rejected frame is counted, the next matches the last accepted")
        << QStringList{"100", "unrelated", "200"} << 4 << 1 << 200
        << "long screenshot: frame rejected (no common rows)";
    QTest::newRow("back up over known rows") << QStringList{"100", "200", "150"} << 4 << 0 << 200 << "";
    QTest::newRow("a half-drawn page is not stitched")
        << QStringList{"torn 100", "100", "torn 250", "250"} << 3 << 0 << 250 << "";
    // Held up after drawing its top: two grabs agree on a page that moved
    // above and not below, and the rows it would overwrite scroll out next.
    QTest::newRow("a page held up half drawn waits for the whole one")
        << QStringList{"stalled 100 60", "100", "stalled 250 40", "250"} << 3 << 0 << 250 << "";
}

void ScrollCaptureTest::framesBecomeOneImage()
{
    QFETCH(QStringList, steps);
    QFETCH(int, progress);
    QFETCH(int, rejected);
    QFETCH(int, last);
    QFETCH(QString, logLine);

    MessageCapture log;
    ScriptedCapture screen(barsPage(96, 300));
    ScrollCapture capture(&screen);
    QSignalSpy progressSpy(&capture, &ScrollCapture::progress);
    QSignalSpy limitSpy(&capture, &ScrollCapture::limitReached);
    const QRect area(10, 20, 96, 300);
    capture.start(area, 0, kNoTimer);
    QCOMPARE(capture.stitchedHeight(), 0); // one grab is no evidence of a finished page
    capture.grabFrame();
    QCOMPARE(capture.stitchedHeight(), 300);
    for (const QString& step : steps) {
        screen.step = step;
        capture.grabFrame();
        if (!step.startsWith(QLatin1String("torn ")))
            capture.grabFrame();
    }
    QCOMPARE(progressSpy.count(), progress);
    QCOMPARE(capture.rejectedCount(), rejected);
    QCOMPARE(limitSpy.count(), 0);
    QVERIFY(capture.isRunning());
    QCOMPARE(capture.result(), screen.page.truth(0, last));
    QCOMPARE(capture.stitchedHeight(), capture.result().height());
    QVERIFY(log.contains(QStringLiteral("long screenshot started: 10,20 96x300 max %1")
                             .arg(cappedScrollHeight(0, 96, 300))));
    if (!logLine.isEmpty())
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));

    capture.stop();
    QVERIFY(!capture.isRunning());
    QVERIFY(log.contains(QStringLiteral("long screenshot stopped: %1 frames, %2 px, %3 rejected")
                             .arg(capture.frameCount())
                             .arg(capture.stitchedHeight())
                             .arg(rejected)));
    const int grabs = screen.grabs;
    capture.grabFrame(); // a stopped capture grabs nothing
    QCOMPARE(screen.grabs, grabs);
    QCOMPARE(capture.result(), screen.page.truth(0, last));
}

void ScrollCaptureTest::timerGrabsFrames()
{
    ScriptedCapture screen(barsPage(64, 200));
    ScrollCapture capture(&screen);
    capture.start(QRect(0, 0, 64, 200), 0, 5);
    QTRY_COMPARE_WITH_TIMEOUT(capture.frameCount(), 1, 60000);
    for (int offset : {60, 120, 180}) {
        screen.step = QString::number(offset);
        QTRY_COMPARE_WITH_TIMEOUT(capture.stitchedHeight(), 200 + offset, 60000);
    }
    capture.stop();
    QCOMPARE(capture.result(), screen.page.truth(0, 180));
}

// A page that moved above and not below is waited for while the window may
// still be drawing, and taken once it stayed for kSettledGrabs grabs.
void ScrollCaptureTest::aPageThatStaysSplitIsTakenInTheEnd()
{
    ScriptedCapture screen(barsPage(96, 300));
    ScrollCapture capture(&screen);
    QSignalSpy progressSpy(&capture, &ScrollCapture::progress);
    capture.start(QRect(0, 0, 96, 300), 0, kNoTimer);
    capture.grabFrame();
    QCOMPARE(progressSpy.count(), 1);
    screen.step = QStringLiteral("stalled 100 60");
    for (int grab = 1; grab < ScrollCapture::kSettledGrabs; ++grab)
        capture.grabFrame();
    QCOMPARE(progressSpy.count(), 1);
    QCOMPARE(capture.result(), screen.page.frameAt(0));
    capture.grabFrame();
    QCOMPARE(progressSpy.count(), 2);
    QCOMPARE(capture.result(), screen.page.tornFrame(0, 100, 60));
}

// The window jumped further than one view between two grabs: once its frame
// stayed unplaced for kSettledGrabs grabs the capture says it is lost, and
// the first frame that overlaps the stitch again, here far from the last
// frame taken, ends that and stitches on.
void ScrollCaptureTest::saysWhenItFellBehindAndComesBack()
{
    MessageCapture log;
    ScriptedCapture screen(barsPage(96, 300)); // a band of 230 rows
    ScrollCapture capture(&screen);
    QSignalSpy progressSpy(&capture, &ScrollCapture::progress);
    capture.start(QRect(0, 0, 96, 300), 0, kNoTimer);
    capture.grabFrame();
    for (const char* step : {"200", "400", "1500"}) {
        screen.step = QLatin1String(step);
        capture.grabFrame();
        capture.grabFrame();
    }
    for (int grab = 2; grab < ScrollCapture::kSettledGrabs; ++grab) {
        QVERIFY(!capture.isLost());
        capture.grabFrame();
    }
    QVERIFY(!capture.isLost());
    capture.grabFrame();
    QVERIFY(capture.isLost());
    QVERIFY(log.contains(QStringLiteral("long screenshot: lost, no frame overlaps the stitch")));
    QCOMPARE(capture.result(), screen.page.truth(0, 400));

    const int sent = progressSpy.count();
    screen.step = QStringLiteral("50");
    capture.grabFrame();
    QVERIFY(capture.isLost()); // one grab is no evidence of a finished page
    capture.grabFrame();
    QVERIFY(!capture.isLost());
    QCOMPARE(progressSpy.count(), sent + 1);
    QVERIFY2(log.contains(QStringLiteral("long screenshot: back on the stitch after %1 rejected frames")
                              .arg(ScrollCapture::kSettledGrabs)),
             qPrintable(log.lines().join('\n')));
    screen.step = QStringLiteral("600");
    capture.grabFrame();
    capture.grabFrame();
    QCOMPARE(capture.result(), screen.page.truth(0, 600));
    QCOMPARE(capture.rejectedCount(), ScrollCapture::kSettledGrabs);
}

void ScrollCaptureTest::stopsAtTheMaximumHeight_data()
{
    QTest::addColumn<int>("maxHeight");
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("stopHeight"); // the stitched height when it stopped
    QTest::addColumn<int>("progress");

    // 100 rows a step: 300, 400, ... 1000.
    QTest::newRow("reached by scrolling") << 1000 << 300 << 1000 << 8;
    QTest::newRow("passed by a step") << 950 << 300 << 1000 << 8;
    QTest::newRow("the first frame is already taller") << 200 << 300 << 300 << 1;
}

void ScrollCaptureTest::stopsAtTheMaximumHeight()
{
    QFETCH(int, maxHeight);
    QFETCH(int, frameHeight);
    QFETCH(int, stopHeight);
    QFETCH(int, progress);

    MessageCapture log;
    ScriptedCapture screen(barsPage(64, frameHeight));
    ScrollCapture capture(&screen);
    QSignalSpy progressSpy(&capture, &ScrollCapture::progress);
    QSignalSpy limitSpy(&capture, &ScrollCapture::limitReached);
    // The limit comes after the last progress, with the capture stopped.
    QList<bool> runningAtSignal;
    connect(&capture, &ScrollCapture::limitReached, this, [&] {
        runningAtSignal.append(capture.isRunning());
        QCOMPARE(progressSpy.count(), progress);
    });
    capture.start(QRect(0, 0, 64, frameHeight), maxHeight, kNoTimer);
    capture.grabFrame();
    for (int offset = 100; capture.isRunning() && offset < 5000; offset += 100) {
        screen.step = QString::number(offset);
        capture.grabFrame();
        capture.grabFrame();
    }
    QCOMPARE(limitSpy.count(), 1);
    QCOMPARE(runningAtSignal, QList<bool>{false});
    QCOMPARE(progressSpy.count(), progress);
    QCOMPARE(capture.stitchedHeight(), stopHeight);
    QCOMPARE(capture.result(), screen.page.truth(0, stopHeight - frameHeight));
    QVERIFY(log.contains(QStringLiteral("long screenshot stopped: %1 frames, %2 px, 0 rejected")
                             .arg(progress)
                             .arg(stopHeight)));
}

// The reaction to the limit ends the capture; when the very first frame
// reaches it, that happens inside the timer's grab.
void ScrollCaptureTest::deletedLaterFromTheLimitOnTheFirstFrame()
{
    ScriptedCapture screen(barsPage(64, 300));
    QPointer<ScrollCapture> capture = new ScrollCapture(&screen);
    QImage kept;
    connect(capture, &ScrollCapture::limitReached, this, [&] {
        capture->stop();
        kept = capture->result();
        capture->deleteLater();
    });
    capture->start(QRect(0, 0, 64, 300), 100, 1);
    QVERIFY(capture && capture->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(capture.isNull(), 60000);
    QCOMPARE(kept, screen.page.frameAt(0));
}

void ScrollCaptureTest::preview_data()
{
    QTest::addColumn<double>("height"); // of the overlay, device pixels
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<int>>("bands"); // the band under the preview's top, middle and bottom rows

    // 300 rows at 176 wide show the last 681 of the 2000 rows 400 wide.
    QTest::newRow("the bottom rows that fit") << 300.0 << QSize(176, 299) << QList<int>{5, 6, 7};
    QTest::newRow("all of a shorter image") << 5000.0 << QSize(176, 880) << QList<int>{0, 4, 7};
}

// A first frame of eight plain bands, 250 rows each.
void ScrollCaptureTest::preview()
{
    QFETCH(double, height);
    QFETCH(QSize, size);
    QFETCH(QList<int>, bands);

    const auto color = [](int band) { return QColor::fromHsv(band * 45, 200, 220); };
    Page page;
    page.frameHeight = 2000;
    page.rows = QImage(400, 2000, QImage::Format_RGB32);
    for (int band = 0; band < 8; ++band)
        for (int y = band * 250; y < band * 250 + 250; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(page.rows.scanLine(y)), 400, color(band).rgb());
    ScriptedCapture screen(page);
    ScrollCapture capture(&screen);
    QVERIFY(capture.preview(176, height).isNull());
    capture.start(QRect(0, 0, 400, 2000), 0, kNoTimer);
    capture.grabFrame();

    const QImage preview = capture.preview(176, height);
    QCOMPARE(preview.size(), size);
    const QList<int> rows{0, size.height() / 2, size.height() - 1};
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(preview.pixel(88, rows[i]), color(bands[i]).rgb());
}

void ScrollCaptureTest::cappedHeight_data()
{
    QTest::addColumn<int>("maxHeight");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("expected");

    const int mib512 = 512 << 20;
    QTest::newRow("default at 1920 wide") << 20000 << 1920 << 1000 << 20000;
    QTest::newRow("default at 3840 wide") << 20000 << 3840 << 2000 << 20000;
    QTest::newRow("default at 8000 wide is capped") << 20000 << 8000 << 1000 << mib512 / 32000 - 1256;
    QTest::newRow("no limit at 3840 wide") << 0 << 3840 << 2160 << mib512 / 15360 - 2416;
    QTest::newRow("no limit at 1 wide") << -1 << 1 << 100 << mib512 / 4 - 356;
    QTest::newRow("an absurd width still allows a row") << 20000 << 200000000 << 100 << 1;
}

void ScrollCaptureTest::cappedHeight()
{
    QFETCH(int, maxHeight);
    QFETCH(int, width);
    QFETCH(int, frameHeight);
    QFETCH(int, expected);

    const int h = cappedScrollHeight(maxHeight, width, frameHeight);
    QCOMPARE(h, expected);
    // What the stitcher may hold at that height: one more frame and a chunk.
    if (h > 1)
        QVERIFY(qint64(h + frameHeight + 256) * width * 4 <= ScrollCapture::kMaxBytes);
}

QTEST_GUILESS_MAIN(ScrollCaptureTest)
#include "test_scrollcapture.moc"
