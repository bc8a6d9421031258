// A long screenshot of another program under X: the overlay's hole over a
// scrolling fixture window, the real capture, the wheel turned with XTest
// (and forwarded from the overlay), the click that ends it swallowed by the
// mouse hook's grab, and the stitched image compared with the page the
// fixture shows, pixel for pixel. Runs at ratio 1 and, with
// QT_SCALE_FACTOR=1.5, at 1.5 (the fixture itself always unscaled). With
// KV_LONGSHOT_PICTURES=DIR it saves the page and the long screenshot there
// (the pictures in docs/). Then the built program over a fixture that
// redraws in bands, and over a terminal of numbered lines scrolled while a
// busy loop runs on every core.
#include "snip/SnipperWindow.h"

#include "BusyCores.h"
#include "ExternalTool.h"
#include "FixtureWindow.h"
#include "FakeWindowDetector.h"
#include "KorvaneProcess.h"
#include "core/Config.h"
#include "input/MouseHook.h"
#include "platform/X11ScreenCapture.h"
#include "snip/LongShotGeometry.h"
#include "snip/ScrollCapture.h"

#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>

using namespace kv;
using kv::test::FixtureProcess;
using kv::test::KorvaneProcess;
using kv::test::xdotool;

namespace {

constexpr int kHeader = 40;
constexpr int kFooter = 30;
constexpr int kStep = 40; // rows per notch
const QRect kFixture(200, 150, 600, 500);
const QRect kSelection(200, 150, 480, 500); // the fixture's left part, whole height

// The fixture's page: a header bar, then rows of text and pictures with a
// short uniform stretch, then a status bar. Every row outside the uniform
// stretch starts with a seeded row code, so no two rows look alike.
QImage fixturePage(int bodyRows)
{
    QImage page(kFixture.width(), kHeader + bodyRows + kFooter, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    p.fillRect(0, 0, page.width(), kHeader, QColor(30, 60, 110));
    p.setPen(Qt::white);
    p.drawText(QRect(12, 0, page.width(), kHeader), Qt::AlignVCenter, QStringLiteral("Korvane scroll fixture"));
    for (int block = 0; block * 160 < bodyRows; ++block) {
        const int top = kHeader + block * 160;
        if (block % 3 == 1) { // a picture: a gradient with discs
            QLinearGradient g(0, top, page.width(), top + 160);
            g.setColorAt(0, QColor(240, 180, 60));
            g.setColorAt(1, QColor(60, 140, 200));
            p.fillRect(0, top, page.width(), 160, g);
            p.setBrush(QColor(200, 40, 60));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(120 + block * 37 % 300, top + 80), 50, 50);
            continue;
        }
        p.setPen(Qt::black);
        for (int line = 0; line < 7; ++line)
            p.drawText(40, top + 18 + line * 20,
                       QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog").arg(block * 7 + line));
    }
    p.end();
    QRandomGenerator rng(17);
    const int uniformFrom = kHeader + 1000; // 30 rows of plain white, row codes too
    for (int y = kHeader; y < kHeader + bodyRows; ++y) {
        auto* line = reinterpret_cast<quint32*>(page.scanLine(y));
        if (y >= uniformFrom && y < uniformFrom + 30) {
            std::fill_n(line, page.width(), 0xFFFFFFFFu);
            continue;
        }
        for (int x = 0; x < 24; ++x)
            line[x] = 0xFF000000u | rng.generate();
    }
    QPainter status(&page);
    status.fillRect(0, page.height() - kFooter, page.width(), kFooter, QColor(220, 220, 220));
    status.setPen(Qt::black);
    status.drawText(QRect(12, page.height() - kFooter, page.width(), kFooter), Qt::AlignVCenter,
                    QStringLiteral("Status: ready"));
    return page;
}

// What a perfect long screenshot of `area` (physical, inside the fixture)
// gives when the body was scrolled from 0 to lastOffset.
QImage expected(const QImage& page, const QRect& area, int lastOffset)
{
    const int band = kFixture.height() - kHeader - kFooter;
    QImage tall(page.width(), kHeader + lastOffset + band + kFooter, QImage::Format_RGB32);
    QPainter p(&tall);
    p.drawImage(0, 0, page, 0, 0, page.width(), kHeader + lastOffset + band);
    p.drawImage(0, kHeader + lastOffset + band, page, 0, page.height() - kFooter, page.width(), kFooter);
    p.end();
    const QRect local = area.translated(-kFixture.topLeft());
    const int cutBottom = kFixture.height() - (local.y() + local.height());
    return tall.copy(local.x(), local.y(), local.width(), tall.height() - local.y() - cutBottom);
}

QString point(int v)
{
    return QString::number(v);
}

QStringList fixtureArgs(const QString& pagePath)
{
    return {"--image", pagePath, "--rect", QStringLiteral("%1,%2,%3,%4").arg(kFixture.x()).arg(kFixture.y()).arg(kFixture.width()).arg(kFixture.height()),
            "--header", point(kHeader), "--footer", point(kFooter), "--step", point(kStep)};
}

const QStringList kUnscaled{"QT_SCALE_FACTOR=1", "QT_SCREEN_SCALE_FACTORS=", "QT_AUTO_SCREEN_SCALE_FACTOR=0"};

// The fixture showing `page` (saved in dir) in kFixture, once it is ready;
// null when it did not come.
std::unique_ptr<FixtureProcess> pageFixture(const QTemporaryDir& dir, const QImage& page, const QStringList& more = {})
{
    const QString pagePath = dir.filePath(QStringLiteral("page.png"));
    if (!page.save(pagePath))
        return {};
    auto fixture = std::make_unique<FixtureProcess>(QStringLiteral("kv_fixture_scroll"), fixtureArgs(pagePath) + more,
                                                    kUnscaled);
    if (fixture->waitFor(QStringLiteral("ready"), 30000).isEmpty())
        return {};
    return fixture;
}

// This process's overlay over the live desktop, the fixture under it, with
// kSelection made; ok once it shows.
struct LiveOverlay {
    LiveOverlay(const QTemporaryDir& dir, IMouseHook* hook)
        : config(dir.filePath(QStringLiteral("config.ini")))
        , overlay(capture.captureVirtualDesktop(), capture.screens(), &detector, &config, SnipRequest())
    {
        overlay.setCaptureAndHook(&capture, hook);
        overlay.show();
        overlay.activateWindow();
        ok = QTest::qWaitForWindowExposed(&overlay);
        overlay.selectionModel()->setSelection(kSelection);
    }

    win::X11ScreenCapture capture;
    Config config;
    kv::test::FakeWindowDetector detector;
    SnipperWindow overlay;
    bool ok = false;
};

// The rows the log says were added, summed.
int rowsAdded(const QString& log)
{
    static const QRegularExpression added(QStringLiteral("long screenshot: \\+(\\d+) rows"));
    int rows = 0;
    for (auto it = added.globalMatch(log); it.hasNext();)
        rows += it.next().captured(1).toInt();
    return rows;
}

// What the log tells of the stitch: the rows added, the frames rejected, the
// capture's own account once it stopped, and its last lines.
QString stitchAccount(const QString& log)
{
    QStringList lines;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("long screenshot")))
            lines << line;
    }
    const QStringList last = lines.mid(std::max<qsizetype>(0, lines.size() - 12));
    return QStringLiteral("rows added %1, frames rejected %2\n%3")
        .arg(rowsAdded(log))
        .arg(log.count(QLatin1String("long screenshot: frame rejected")))
        .arg(last.join(QLatin1Char('\n')));
}

// Waits until the program's stitcher has added `rows` rows; a minute bounds
// a hang, and the failure tells what the stitcher did meanwhile.
bool waitForRows(const KorvaneProcess& korvane, int rows)
{
    if (QTest::qWaitFor([&] { return rowsAdded(korvane.log()) >= rows; }, kv::test::kProgramWaitMs))
        return true;
    qWarning("waiting for %d rows: %s", rows, qPrintable(stitchAccount(korvane.log())));
    return false;
}

// The program's snip to `out`, with kSelection dragged in its overlay: the
// launcher, which waits for the file (a minute at most) while the test
// scrolls; none when the overlay did not come.
std::unique_ptr<QProcess> snipSelection(const KorvaneProcess& korvane, const QString& out)
{
    if (!korvane.waitForLog(QStringLiteral("Parsing command arguments"))) {
        qWarning("%s", qPrintable(korvane.log().right(1500)));
        return {};
    }
    auto launcher = korvane.startForward({QStringLiteral("snip"), QStringLiteral("--output"), out});
    if (!korvane.waitForOverlayWindow()
        || !kv::test::overlayDrag(kSelection.topLeft(),
                                  kSelection.topLeft() + QPoint(kSelection.width(), kSelection.height()))) {
        qWarning("%s", qPrintable(korvane.log().right(1500)));
        return {};
    }
    return launcher;
}

// The wheel over the selection starts the long screenshot: the area its log
// names, once its first frame is taken (a user's first turn may come sooner,
// but then the page's top is not what the test compares); empty when it did
// not start.
QRect wheelToStart(const KorvaneProcess& korvane)
{
    const QPoint inside = kSelection.center();
    if (!xdotool({"mousemove", point(inside.x()), point(inside.y()), "click", "5"})
        || !korvane.waitForLog(QStringLiteral("long screenshot: first frame "))) {
        qWarning("%s", qPrintable(korvane.log().right(1500)));
        return QRect();
    }
    const QRegularExpressionMatch started =
        QRegularExpression(QStringLiteral("long screenshot started: (\\d+),(\\d+) (\\d+)x(\\d+)")).match(korvane.log());
    return QRect(started.captured(1).toInt(), started.captured(2).toInt(), started.captured(3).toInt(),
                 started.captured(4).toInt());
}

constexpr int kLines = 300;
constexpr int kLineRows = 16;

// A terminal's page: numbered lines of monospaced text on black, each line
// with words of its own so that no two lines look alike.
QImage terminalPage(int width)
{
    QImage page(width, kLines * kLineRows, QImage::Format_RGB32);
    page.fill(Qt::black);
    QPainter p(&page);
    QFont font(QStringLiteral("monospace"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(200, 200, 200));
    static const char* const kWords[] = {"make", "test", "ctest", "ninja", "link", "pass", "fail", "wait", "scroll", "cmake"};
    for (int line = 0; line < kLines; ++line) {
        QString text = QStringLiteral("%1 ").arg(line + 1, 3, 10, QLatin1Char('0'));
        for (int w = 0; w < 5; ++w)
            text += QLatin1String(kWords[(line * 7 + w * 3 + line / 10) % 10]) + QLatin1Char(' ');
        p.drawText(QRect(6, line * kLineRows, width - 12, kLineRows), Qt::AlignVCenter, text);
    }
    return page;
}

// The line numbers (1-based) that the image's bands of kLineRows rows show,
// read by comparing each band with the page's own lines; 0 for a band that
// is no whole line of the page. The image starts at page row firstRow.
QList<int> readLines(const QImage& image, const QImage& page, int firstRow)
{
    QHash<QByteArray, int> lines;
    for (int line = 0; line < kLines; ++line) {
        const QImage band = page.copy(0, line * kLineRows, image.width(), kLineRows);
        lines.insert(QByteArray(reinterpret_cast<const char*>(band.constBits()), band.sizeInBytes()), line + 1);
    }
    QList<int> read;
    const int skip = (kLineRows - firstRow % kLineRows) % kLineRows; // to the first whole line
    for (int y = skip; y + kLineRows <= image.height(); y += kLineRows) {
        const QImage band = image.copy(0, y, image.width(), kLineRows);
        read << lines.value(QByteArray(reinterpret_cast<const char*>(band.constBits()), band.sizeInBytes()), 0);
    }
    return read;
}

} // namespace

class LongShotEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scrollsTheFixture();
    void comesBackFromAScrollFurtherThanOneView();
    void waitsForAWindowThatRedrawsInBands();
    void keepsEveryLineOfATerminalUnderLoad();
};

void LongShotEndToEnd::scrollsTheFixture()
{
    QTemporaryDir dir;
    const QImage page = fixturePage(1200);
    const auto started = pageFixture(dir, page);
    QVERIFY(started);
    FixtureProcess& fixture = *started;

    MouseHook hook;
    LiveOverlay live(dir, &hook);
    QVERIFY(live.ok);
    SnipperWindow& overlay = live.overlay;
    QSignalSpy finished(&overlay, &SnipperWindow::finished);
    QCOMPARE(overlay.devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());

    // The wheel over the selection starts it.
    const QPoint inside = kSelection.center();
    QVERIFY(xdotool({"mousemove", point(inside.x()), point(inside.y()), "click", "5"}));
    QTRY_VERIFY(overlay.isScrolling());
    QTRY_VERIFY(overlay.scrollCapture() && overlay.scrollCapture()->isRunning());
    ScrollCapture* scroll = overlay.scrollCapture();
    QTRY_COMPARE_WITH_TIMEOUT(scroll->frameCount(), 1, kv::test::kProgramWaitMs);
    const QRect area = scroll->rect();
    QVERIFY2(kSelection.contains(area) && area.width() >= kSelection.width() - 4, qPrintable(QStringLiteral("%1 %2 %3 %4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));

    // Fourteen notches through the hole, straight to the fixture, then one
    // over the overlay beside the selection, forwarded to the window under it.
    for (int notch = 1; notch <= 15; ++notch) {
        const QPoint at = notch < 15 ? inside : QPoint(kFixture.right() - 40, inside.y());
        QVERIFY(xdotool({"mousemove", point(at.x()), point(at.y()), "click", "5"}));
        QCOMPARE(fixture.waitFor(QStringLiteral("offset"), kv::test::kProgramWaitMs), QStringList({"offset", point(notch * kStep)}));
        QTRY_COMPARE_WITH_TIMEOUT(scroll->stitchedHeight(), area.height() + notch * kStep, kv::test::kProgramWaitMs);
    }

    // A click inside ends it, and the fixture never sees it.
    QVERIFY(xdotool({"mousemove", point(inside.x()), point(inside.y()), "click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.isScrolling(), kv::test::kProgramWaitMs);
    QCOMPARE(overlay.scrollResult(), expected(page, area, 15 * kStep));

    QVERIFY(xdotool({"key", "ctrl+s"}));
    QTRY_COMPARE(finished.count(), 1);
    const SnipResult result = finished.first().first().value<SnipResult>();
    QCOMPARE(result.dest, int(SnipDestination::File));
    QCOMPARE(result.image.devicePixelRatio(), overlay.devicePixelRatioF());
    QImage pixels = result.image;
    pixels.setDevicePixelRatio(1);
    QCOMPARE(pixels, expected(page, area, 15 * kStep));
    if (!qEnvironmentVariableIsEmpty("KV_LONGSHOT_PICTURES")) {
        const QString out = qEnvironmentVariable("KV_LONGSHOT_PICTURES");
        page.save(out + QStringLiteral("/long-screenshot-page.png"));
        pixels.save(out + QStringLiteral("/long-screenshot.png"));
    }

    // The first press the fixture reports is one made after the overlay went.
    overlay.hide();
    const QPoint later(kFixture.right() - 10, kFixture.bottom() - 10);
    QVERIFY(xdotool({"mousemove", point(later.x()), point(later.y()), "click", "1"}));
    const QPoint local = later - kFixture.topLeft();
    QCOMPARE(fixture.waitFor(QStringLiteral("press"), kv::test::kProgramWaitMs), QStringList({"press", point(local.x()), point(local.y())}));
}

// The window scrolled by the wheel further than one view between two grabs,
// past all that is stitched: the capture either caught up on its own or says
// on the overlay that it scrolled too far. Scrolled back to rows stitched
// long before the last frame, it goes on, and the result is the page.
void LongShotEndToEnd::comesBackFromAScrollFurtherThanOneView()
{
    QTemporaryDir dir;
    const QImage page = fixturePage(2000);
    const auto started = pageFixture(dir, page);
    QVERIFY(started);
    FixtureProcess& fixture = *started;

    LiveOverlay live(dir, nullptr);
    QVERIFY(live.ok);
    SnipperWindow& overlay = live.overlay;
    const QPoint inside = kSelection.center();
    QVERIFY(xdotool({"mousemove", point(inside.x()), point(inside.y()), "click", "5"}));
    QTRY_VERIFY(overlay.scrollCapture() && overlay.scrollCapture()->isRunning());
    ScrollCapture* scroll = overlay.scrollCapture();
    QTRY_COMPARE_WITH_TIMEOUT(scroll->frameCount(), 1, kv::test::kProgramWaitMs);
    const QRect area = scroll->rect();
    QSignalSpy progress(scroll, &ScrollCapture::progress);

    // Notch by notch, each waited for: down to 400, then up to 80, so that
    // the last frame lies far above the stitch's end.
    int offset = 0;
    const auto turn = [&](int notches) {
        const int before = int(progress.count());
        offset += notches * kStep;
        if (!xdotool({"click", "--repeat", point(std::abs(notches)), "--delay", "1", notches > 0 ? "5" : "4"}))
            return false;
        for (QStringList said; said.value(1).toInt() != offset;) {
            said = fixture.waitFor(QStringLiteral("offset"), kv::test::kProgramWaitMs);
            if (said.isEmpty())
                return false;
        }
        return QTest::qWaitFor([&] { return progress.count() > before; }, kv::test::kProgramWaitMs);
    };
    for (int notch = 1; notch <= 10; ++notch) {
        QVERIFY(turn(1));
        QTRY_COMPARE_WITH_TIMEOUT(scroll->stitchedHeight(), area.height() + offset, kv::test::kProgramWaitMs);
    }
    for (int notch = 1; notch <= 8; ++notch)
        QVERIFY(turn(-1));
    QCOMPARE(offset, 80);

    // 800 rows at once: the view (430 rows) now starts 50 rows below the
    // stitch's end.
    QVERIFY(turn(20));
    QTRY_VERIFY_WITH_TIMEOUT(scroll->isLost() || scroll->stitchedHeight() == area.height() + offset,
                             kv::test::kProgramWaitMs);
    if (scroll->isLost()) {
        QVERIFY(scroll->stitchedHeight() < area.height() + offset);
        const QRect panel = kv::snip::previewPanel(overlay.mapping().toOverlayRect(kSelection), overlay.size(),
                                                   overlay.scrollPreview().size());
        const QImage shown = overlay.grab().toImage();
        QCOMPARE(shown.pixelColor(panel.left() + 4, panel.bottom() - 4), QColor(32, 32, 32));
        if (!qEnvironmentVariableIsEmpty("KV_LONGSHOT_PICTURES"))
            shown.save(qEnvironmentVariable("KV_LONGSHOT_PICTURES") + QStringLiteral("/long-screenshot-too-far.png"));
        // Back to rows stitched on the way down, which the last frame (at
        // 80) does not show.
        QVERIFY(turn(-3));
        QTRY_VERIFY_WITH_TIMEOUT(!scroll->isLost(), kv::test::kProgramWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(scroll->stitchedHeight(), area.height() + offset, kv::test::kProgramWaitMs);
    } else {
        qInfo("the capture caught up with the scroll by itself");
        QVERIFY(turn(-3));
    }
    // Down again to the end of the jump, which either way ends the stitch.
    for (int notch = 1; notch <= 3; ++notch)
        QVERIFY(turn(1));
    QTRY_COMPARE_WITH_TIMEOUT(scroll->stitchedHeight(), area.height() + offset, kv::test::kProgramWaitMs);
    QTest::keyClick(&overlay, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!overlay.isScrolling(), kv::test::kProgramWaitMs);
    QCOMPARE(overlay.scrollResult(), expected(page, area, offset));
}

// The built program over a window that redraws a scroll in six bands, 10 ms
// apart, as a terminal does: grabs between two bands see a half-drawn page,
// and not one of them may be stitched.
void LongShotEndToEnd::waitsForAWindowThatRedrawsInBands()
{
    QTemporaryDir dir;
    const QImage page = fixturePage(1200);
    const auto started = pageFixture(dir, page, {"--bands", "6", "--band-delay", "10"});
    QVERIFY(started);
    FixtureProcess& fixture = *started;
    KorvaneProcess korvane;
    const QString out = dir.filePath(QStringLiteral("long.png"));
    const auto launcher = snipSelection(korvane, out);
    QVERIFY(launcher);

    const QRect area = wheelToStart(korvane);
    QVERIFY(kSelection.contains(area));

    // Each notch once the stitcher has its rows: a slow machine takes longer,
    // and no notch runs ahead of the frames.
    constexpr int kNotches = 15;
    for (int notch = 1; notch <= kNotches; ++notch) {
        QVERIFY(xdotool({"click", "5"}));
        QCOMPARE(fixture.waitFor(QStringLiteral("offset"), kv::test::kProgramWaitMs), QStringList({"offset", point(notch * kStep)}));
        QVERIFY(waitForRows(korvane, notch * kStep));
    }
    QVERIFY(xdotool({"click", "1"}));
    QVERIFY(korvane.waitForLog(QStringLiteral("long screenshot account: ")));
    qInfo("%s", qPrintable(stitchAccount(korvane.log())));
    QVERIFY(xdotool({"key", "ctrl+s"}));
    QImage saved;
    QTRY_VERIFY_WITH_TIMEOUT(!(saved = QImage(out)).isNull(), kv::test::kProgramWaitMs);
    const QImage want = expected(page, area, kNotches * kStep);
    QCOMPARE(saved.size(), want.size());
    saved = saved.convertToFormat(want.format());
    for (int y = 0; y < want.height(); ++y)
        QVERIFY2(std::equal(saved.constScanLine(y), saved.constScanLine(y) + saved.bytesPerLine(), want.constScanLine(y)),
                 qPrintable(QStringLiteral("row %1 of %2 differs").arg(y).arg(want.height())));
}

// The built program over a terminal of numbered lines that moves the rows
// still in view at once and draws the new ones half a line at a time, while
// a busy loop runs on every core: the stitched image holds every line whole,
// once and in order.
void LongShotEndToEnd::keepsEveryLineOfATerminalUnderLoad()
{
    QTemporaryDir dir;
    const QImage page = terminalPage(kFixture.width());
    const QString pagePath = dir.filePath(QStringLiteral("terminal.png"));
    QVERIFY(page.save(pagePath));
    constexpr int kLinesPerNotch = 4;
    constexpr int kRowsPerNotch = kLinesPerNotch * kLineRows;
    const QString rect = QStringLiteral("%1,%2,%3,%4").arg(kFixture.x()).arg(kFixture.y()).arg(kFixture.width()).arg(kFixture.height());
    FixtureProcess fixture(QStringLiteral("kv_fixture_scroll"),
                           {"--image", pagePath, "--rect", rect, "--step", point(kRowsPerNotch), "--line",
                            point(kLineRows), "--band-delay", "50"},
                           kUnscaled);
    QVERIFY(!fixture.waitFor(QStringLiteral("ready"), 30000).isEmpty());
    KorvaneProcess korvane;
    const QString out = dir.filePath(QStringLiteral("long.png"));
    const auto launcher = snipSelection(korvane, out);
    QVERIFY(launcher);

    const kv::test::BusyCores busy(std::chrono::seconds(180));
    qInfo("busy loops: %d", busy.count());
    const QRect area = wheelToStart(korvane);
    QVERIFY(kSelection.contains(area));

    const int lastOffset = page.height() - kFixture.height();
    int shown = 0;
    while (shown < lastOffset) {
        QVERIFY(xdotool({"click", "5"}));
        const QStringList said = fixture.waitFor(QStringLiteral("offset"), kv::test::kProgramWaitMs);
        QCOMPARE(said.value(0), QStringLiteral("offset"));
        QVERIFY(said.value(1).toInt() > shown);
        shown = said.value(1).toInt();
        QVERIFY(waitForRows(korvane, shown));
    }
    QVERIFY(xdotool({"click", "1"}));
    QVERIFY(korvane.waitForLog(QStringLiteral("long screenshot account: ")));
    const QString account = stitchAccount(korvane.log());
    qInfo("%s", qPrintable(account));
    QVERIFY(xdotool({"key", "ctrl+s"}));
    QImage saved;
    QTRY_VERIFY_WITH_TIMEOUT(!(saved = QImage(out)).isNull(), kv::test::kProgramWaitMs);
    saved = saved.convertToFormat(QImage::Format_RGB32);

    const QPoint local = area.topLeft() - kFixture.topLeft();
    const QImage columns = page.copy(local.x(), 0, area.width(), page.height());
    const QList<int> read = readLines(saved, columns, local.y());
    const int first = (local.y() + kLineRows - 1) / kLineRows + 1;
    const int last = (local.y() + saved.height()) / kLineRows;
    QList<int> want;
    for (int line = first; line <= last; ++line)
        want << line;
    QStringList wrong; // where the lines read leave the sequence: "want:read", 0 for no whole line
    for (qsizetype i = 0; i < std::max(read.size(), want.size()) && wrong.size() < 20; ++i) {
        if (read.value(i, -1) != want.value(i, -1))
            wrong << QStringLiteral("%1:%2").arg(want.value(i, -1)).arg(read.value(i, -1));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("lines %1 to %2, read otherwise: %3\n%4")
                                             .arg(want.value(0))
                                             .arg(want.value(want.size() - 1))
                                             .arg(wrong.join(QLatin1Char(' ')), account)));
    QCOMPARE(saved.height(), area.height() + lastOffset);
}

QTEST_MAIN(LongShotEndToEnd)
#include "test_longshot_e2e.moc"
