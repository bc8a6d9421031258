// The built program on two monitors with mixed scale factors (the X.Org
// dummy server cut into a 1920x1080 monitor at 1.5 and a 2560x1440 one at
// 1): a drag on either gives exactly the physical pixels under it, Ctrl+A
// takes the screen under the cursor, and a pinned snip covers exactly the
// area it came from.
#include "ExternalTool.h"
#include "FixtureWindow.h"
#include "KorvaneProcess.h"
#include "platform/X11ScreenCapture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

constexpr int kWaitMs = kv::test::kProgramWaitMs;

QImage rootPixels(const QRect& physical)
{
    kv::win::X11ScreenCapture capture;
    return capture.captureRegion(physical).image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class SnipMonitorsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<kv::test::KorvaneProcess> korvane_;
    std::vector<std::unique_ptr<kv::test::FixtureWindow>> fixtures_;

    QString log() const { return korvane_->log(); }
    bool waitForLog(const QString& text, int count = 1) const { return korvane_->waitForLog(text, count); }

    void showFixture(const QString& rect)
    {
        fixtures_.push_back(std::make_unique<kv::test::FixtureWindow>(
            QStringList{QStringLiteral("--rect"), rect, QStringLiteral("--title"), rect}));
        QVERIFY(fixtures_.back()->isReady());
    }

    bool pinning_ = false;

    // F1, a drag over the selection and Ctrl+C, once the overlay is up.
    void snipWithCtrlC(const QRect& selection)
    {
        const QImage shown = rootPixels(selection);
        const int before = int(log().count(QStringLiteral("ready: ")));
        QVERIFY(kv::test::xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        QVERIFY(waitForLog(QStringLiteral("ready: "), before + 1));
        // The overlay shows once the pixels under it are dimmed.
        QTRY_VERIFY_WITH_TIMEOUT(rootPixels(selection) != shown, kWaitMs);
        const QPoint a = selection.topLeft();
        const QPoint b = a + QPoint(selection.width(), selection.height());
        QVERIFY(kv::test::overlayDrag(a, b, rootPixels));
        QVERIFY(kv::test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
        QVERIFY2(waitForLog(QStringLiteral("Screenshot (%1, %2, %3 x %4) destination: 0")
                                .arg(selection.x()).arg(selection.y()).arg(selection.width()).arg(selection.height())),
                 qPrintable(log().split(QLatin1Char('\n')).filter(QStringLiteral("Screenshot")).join(QLatin1Char('\n'))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::screens().size() < 2)
            QSKIP("needs the two-monitor X.Org dummy server (KV_TEST_XORG)");
        showFixture(QStringLiteral("100,100,800,500"));
        showFixture(QStringLiteral("2100,200,900,700"));
        korvane_ = std::make_unique<kv::test::KorvaneProcess>();
        QVERIFY(waitForLog(QStringLiteral("Parsing command arguments")));
    }

    void cleanupTestCase()
    {
        korvane_.reset();
        fixtures_.clear();
    }

    // Physical corners a multiple of 3 apart land on whole logical pixels of
    // the 1.5 monitor, so the drag itself is exact there.
    void dragGivesThePhysicalPixels_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::newRow("monitor at 1.5") << QRect(150, 210, 300, 222);
        QTest::newRow("monitor at 1") << QRect(2201, 303, 411, 257);
    }
    void dragGivesThePhysicalPixels()
    {
        QFETCH(QRect, selection);
        const QImage expected = rootPixels(selection);
        QVERIFY(!expected.isNull());
        snipWithCtrlC(selection);
        if (QTest::currentTestFailed())
            return;
        QImage clip;
        QTRY_VERIFY_WITH_TIMEOUT((clip = kv::test::clipboardImage()).size() == selection.size(), kWaitMs);
        QCOMPARE(clip.convertToFormat(QImage::Format_RGB32), expected);
        QTRY_VERIFY_WITH_TIMEOUT(rootPixels(selection) == expected, kWaitMs);
    }

    // Ctrl+A right after F1, the mouse not moved since: the screen under the
    // cursor is selected, not the one at the desktop's top-left.
    void ctrlASelectsTheScreenUnderTheCursor_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("screen");
        QTest::newRow("monitor at 1.5") << QPoint(900, 600) << QRect(0, 0, 1920, 1080);
        QTest::newRow("monitor at 1") << QPoint(2600, 600) << QRect(1920, 0, 2560, 1440);
    }
    void ctrlASelectsTheScreenUnderTheCursor()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QRect, screen);
        QVERIFY(kv::test::xdotool(
            {QStringLiteral("mousemove"), QString::number(cursor.x()), QString::number(cursor.y())}));
        const QRect probe(cursor + QPoint(40, 40), QSize(8, 8));
        const QImage shown = rootPixels(probe);
        const int before = int(log().count(QStringLiteral("ready: ")));
        QVERIFY(kv::test::xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        QVERIFY(waitForLog(QStringLiteral("ready: "), before + 1));
        QTRY_VERIFY_WITH_TIMEOUT(rootPixels(probe) != shown, kWaitMs); // the overlay is up
        QVERIFY(kv::test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
        QVERIFY(kv::test::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
        QVERIFY2(waitForLog(QStringLiteral("Screenshot (%1, %2, %3 x %4) destination: 0")
                                .arg(screen.x()).arg(screen.y()).arg(screen.width()).arg(screen.height())),
                 qPrintable(log().split(QLatin1Char('\n')).filter(QStringLiteral("Screenshot")).join(QLatin1Char('\n'))));
        QTRY_VERIFY_WITH_TIMEOUT(rootPixels(probe) == shown, kWaitMs); // the overlay is gone
    }

    // A snip pinned where it was taken covers exactly that area on either
    // monitor: the picture is neither enlarged nor shrunk by the other
    // monitor's ratio, and inside its border it shows the same pixels.
    void pinnedSnipCoversItsArea_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::newRow("monitor at 1.5") << QRect(600, 450, 300, 150);
        QTest::newRow("monitor at 1") << QRect(2500, 500, 301, 203);
    }
    void pinnedSnipCoversItsArea()
    {
        QFETCH(QRect, selection);
        if (!pinning_) {
            korvane_.reset();
            korvane_ = std::make_unique<kv::test::KorvaneProcess>(
                QVariantMap{{QStringLiteral("Snip/copy_then_pin"), true}});
            QVERIFY(waitForLog(QStringLiteral("Parsing command arguments")));
            pinning_ = true;
        }
        const QRect inside = selection.adjusted(6, 6, -6, -6);
        const QImage expected = rootPixels(inside);
        const int pins = int(log().count(QStringLiteral("Paste image ")));
        snipWithCtrlC(selection);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(waitForLog(QStringLiteral("Paste image "), pins + 1), qPrintable(log().right(400)));
        const QString id = log().split(QStringLiteral("Paste image ")).last().section(QLatin1Char(' '), 0, 0);
        QStringList windows;
        QTRY_VERIFY_WITH_TIMEOUT(
            (windows = kv::test::xdoSearchVisible(QStringLiteral("^Korvane %1$").arg(id))).size() == 1, kWaitMs);
        QCOMPARE(kv::test::xdoWindowGeometry(windows.constFirst()), selection);
        QTRY_VERIFY_WITH_TIMEOUT(rootPixels(inside) == expected, kWaitMs);
    }
};

QTEST_MAIN(SnipMonitorsTest)
#include "test_snip_monitors.moc"
