// The built program snipping for real: started as a user starts it, driven
// with XTest (xdotool) and its command line, its results read back from the
// clipboard (xclip) and the disk, over a window of known pixels.
#include "ExternalTool.h"
#include "KorvaneProcess.h"
#include "SyntheticImages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <csignal>

using namespace kv::test;

namespace {

constexpr int kWaitMs = kProgramWaitMs;

// "Another program" on the desktop: shows the pattern and counts the input
// that reaches it.
class PatternWindow : public QWidget {
public:
    explicit PatternWindow(const QRect& geometry)
        : pattern(patternPicture(geometry.size()))
    {
        setGeometry(geometry);
        setFixedSize(geometry.size());
        setWindowFlag(Qt::FramelessWindowHint);
        setFocusPolicy(Qt::StrongFocus);
    }

    QImage pattern;
    int presses = 0;
    int keys = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, pattern); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

QRgb screenPixel(QPoint at)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
}

// Where the two images differ first; empty when they are the same.
QString firstDifference(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != (expected.pixel(x, y) | 0xFF000000u))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x).arg(y).arg(actual.pixel(x, y), 8, 16).arg(expected.pixel(x, y) | 0xFF000000u, 8, 16);
    return {};
}

} // namespace

class SnipEndToEndTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PatternWindow> window_;
    std::unique_ptr<KorvaneProcess> korvane_;
    QPoint probe_;

    // The overlay is up once the window's pixels show dimmed on the screen.
    bool waitForOverlay(bool shown)
    {
        const QRgb clear = window_->pattern.pixel(probe_ - window_->geometry().topLeft());
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kWaitMs) {
            if ((screenPixel(probe_) != clear) == shown)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    void drag(QPoint from, QPoint to) { QVERIFY(kv::test::overlayDrag(from, to)); }

    QImage expected(const QRect& onScreen) const
    {
        return window_->pattern.copy(onScreen.translated(-window_->geometry().topLeft()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        window_ = std::make_unique<PatternWindow>(QRect(200, 150, 640, 480));
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get(), kWaitMs)); // a window manager may be slow to map it
        probe_ = window_->geometry().topLeft() + QPoint(5, 5);
        // Exposed is not yet painted: until then the probe would pass for dimmed.
        const QRgb clear = window_->pattern.pixel(probe_ - window_->geometry().topLeft());
        QTRY_COMPARE_WITH_TIMEOUT(screenPixel(probe_), clear, kWaitMs);
        korvane_ = std::make_unique<KorvaneProcess>();
        QVERIFY2(korvane_->waitForLog(QStringLiteral("Parsing command arguments")), qPrintable(korvane_->log()));
    }

    void cleanupTestCase() { korvane_.reset(); }

    void hotkeyDragCopyPutsTheExactPixelsOnTheClipboard()
    {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        QVERIFY(waitForOverlay(true));
        const QRect selection(300, 250, 211, 157);
        drag(selection.topLeft(), selection.topLeft() + QPoint(selection.width(), selection.height()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
        QVERIFY2(korvane_->waitForLog(QStringLiteral("Screenshot (300, 250, 211 x 157) destination: 0")),
                 qPrintable(korvane_->log().right(1500)));
        QVERIFY(waitForOverlay(false));
        QImage clip;
        QTRY_VERIFY_WITH_TIMEOUT(!(clip = clipboardImage()).isNull(), kWaitMs);
        QVERIFY(clip.hasAlphaChannel() ? clip.pixel(0, 0) >> 24 == 0xFF : true);
        const QString difference = firstDifference(clip.convertToFormat(QImage::Format_ARGB32), expected(selection));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The exact size typed into its dialog over the overlay: the dialog
    // shows above the overlay and takes the keys, with a window manager too.
    void exactSizeTypedIntoItsDialog()
    {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        QVERIFY(waitForOverlay(true));
        drag(QPoint(300, 300), QPoint(500, 450));
        QVERIFY(xdoClick(QPoint(380, 286))); // the size label, above the selection
        QVERIFY(waitForFocusedWindow(QStringLiteral("^Resize$")));
        const QRect dialog = xdoWindowGeometry(xdoSearchVisible(QStringLiteral("^Resize$")).value(0));
        QVERIFY(!dialog.isEmpty());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), QStringLiteral("321")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                         QStringLiteral("123")}));
        const QImage withDialog = primaryScreenPixels(dialog);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(xdoSearchVisible(QStringLiteral("^Resize$")).isEmpty(), kWaitMs);
        // Under the overlay it would leave the screen as the overlay shows it.
        QTRY_VERIFY_WITH_TIMEOUT(primaryScreenPixels(dialog) != withDialog, kWaitMs);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
        QVERIFY2(korvane_->waitForLog(QStringLiteral("Screenshot (300, 300, 321 x 123) destination: 0")),
                 qPrintable(korvane_->log().right(1500)));
        QVERIFY(waitForOverlay(false));
    }

    void commandLineOutputIsWrittenBySave()
    {
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("shot.png"));
        const auto launcher = korvane_->startForward({QStringLiteral("snip"), QStringLiteral("--output"), path});
        QVERIFY(waitForOverlay(true));
        const QRect selection(420, 300, 120, 90);
        drag(selection.topLeft(), selection.topLeft() + QPoint(selection.width(), selection.height()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+s")}));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), kWaitMs);
        QImage saved;
        QTRY_VERIFY_WITH_TIMEOUT(!(saved = QImage(path)).isNull(), kWaitMs);
        const QString difference = firstDifference(saved.convertToFormat(QImage::Format_ARGB32), expected(selection));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY(waitForOverlay(false));
        QCOMPARE(kv::test::finishedWith(*launcher), 0); // it waited for the file
    }

    void escapeLeavesNothingBehind()
    {
        window_->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(window_->isActiveWindow(), kWaitMs);
        const int snips = int(korvane_->log().count(QStringLiteral("ready: ")));
        const int results = int(korvane_->log().count(QStringLiteral("Screenshot (")));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        QVERIFY(korvane_->waitForLog(QStringLiteral("ready: "), snips + 1));
        QVERIFY(waitForOverlay(true));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(waitForOverlay(false));

        // Clicks and keys reach the window below again, and it has the focus back.
        const int presses = window_->presses;
        const int keys = window_->keys;
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("400"),
                         QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE_WITH_TIMEOUT(window_->presses, presses + 1, kWaitMs);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("x")}));
        QTRY_COMPARE_WITH_TIMEOUT(window_->keys, keys + 1, kWaitMs);
        QCOMPARE(int(korvane_->log().count(QStringLiteral("Screenshot ("))), results);
    }

    void clickOnADetectedWindowTakesExactlyItsRectangle()
    {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F1")}));
        QVERIFY(waitForOverlay(true));
        // The frozen desktop shows from the moment the overlay is mapped, before
        // it takes input: click once the window under the cursor is picked out
        // (tinted over the dimmed desktop), as a user would.
        const QRgb dimmed = screenPixel(probe_);
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("400")}));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("501"), QStringLiteral("401")}));
        QTRY_VERIFY_WITH_TIMEOUT(screenPixel(probe_) != dimmed, kWaitMs);
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
        const QRect r = window_->geometry();
        QVERIFY2(korvane_->waitForLog(QStringLiteral("Screenshot (%1, %2, %3 x %4) destination: 0")
                                          .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())),
                 qPrintable(korvane_->log()));
        QVERIFY(waitForOverlay(false));
        QImage clip;
        QTRY_VERIFY_WITH_TIMEOUT((clip = clipboardImage()).size() == r.size(), kWaitMs);
        const QString difference = firstDifference(clip.convertToFormat(QImage::Format_ARGB32), window_->pattern);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
};

QTEST_MAIN(SnipEndToEndTest)
#include "test_snip_e2e.moc"
