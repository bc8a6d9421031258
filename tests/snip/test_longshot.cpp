// The overlay's long-screenshot mode over a scripted screen: starting it,
// the capture, the preview, the keys and actions that stop, leave or finish
// it, the limit and the click that ends it.
#include "snip/SnipperWindow.h"

#include "FakeMouseHook.h"
#include "OverlayFixture.h"
#include "ScrollPage.h"
#include "TestSupport.h"
#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "snip/LongShotGeometry.h"
#include "snip/Magnifier.h"
#include "snip/ScrollCapture.h"
#include "snip/SnipHints.h"

#include <QAbstractButton>
#include <QToolTip>
#include <QtTest>

using namespace kv;
using kv::test::FakeMouseHook;
using kv::test::MessageCapture;
using kv::test::OverlayFixture;
using kv::test::Page;
using kv::test::ScriptedCapture;

namespace {

const QRect kSelection(300, 200, 402, 302); // its live hole: 400 x 300 from (301, 201)

// Builds a page whose frames have exactly the given size. The header and footer take 40 and 30
// rows of each frame, so a 300-row frame leaves a band of 230 scrolling rows. The three seeds
// differ, so the fixed parts don't match the page content.
Page pageFor(QSize frame, int rows = 6000)
{
    Page page;
    page.frameHeight = frame.height();
    page.rows = kv::test::noisePicture(frame.width(), rows, 7);
    page.header = kv::test::noisePicture(frame.width(), 40, 11);
    page.footer = kv::test::noisePicture(frame.width(), 30, 13);
    return page;
}

// An overlay with the selection made and a scripted screen under it.
struct LongShot {
    explicit LongShot(const QMap<QString, QVariant>& settings = {}, QRect selection = kSelection,
                      SnipRequest request = {}, QList<ScreenInfo> screens = kv::test::singleScreen())
        : screen(pageFor(selection.size() - QSize(2, 2)))
        , f(settings, request, screens)
    {
        // The capture and hook are set before the window is shown and the selection made, so a
        // wheel turn can start the mode from then on. The result of show() is kept in ok, because
        // QVERIFY can't end a test from within a constructor.
        f.window->setCaptureAndHook(&screen, &hook);
        ok = f.show();
        f.select(selection);
    }

    SnipperWindow* w() const { return f.window.get(); }
    void wheel(QPoint physical, int delta = -120)
    {
        // Takes a physical desktop point and turns it into overlay coordinates. The event goes
        // straight to the window, without the X server; a delta of -120 is one notch downwards.
        const QPointF local = f.overlayPos(physical);
        QWheelEvent event(local, w()->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w(), &event);
    }
    // Started, with the first frame grabbed.
    bool start()
    {
        // The wheel turns over kSelection, so this helper suits only tests whose selection covers
        // that centre. Others call wheel() themselves.
        wheel(kSelection.center());
        // A refused start returns false at once. Only a started mode is waited for, up to a
        // minute, and scrollCapture() is checked first because it can still be null then.
        return w()->isScrolling() && QTest::qWaitFor([this] {
                   return w()->scrollCapture() && w()->scrollCapture()->frameCount() == 1;
               }, 60000);
    }
    bool stitched(int height)
    {
        // The height must match exactly. A test therefore sets one step, waits here, and only then
        // sets the next, so that no offset is skipped.
        return QTest::qWaitFor([&] { return w()->scrollCapture() && w()->scrollCapture()->stitchedHeight() == height; },
                               60000);
    }
    QList<int> visibleActions() const
    {
        QList<int> shown;
        // Walks the enum from Save to Scroll, so the actions must stay contiguous. isVisibleTo()
        // asks whether a button would show with its tool bar, so the answer holds even while the
        // bar itself is hidden.
        for (int a = AnnotationToolBar::Save; a <= AnnotationToolBar::Scroll; ++a)
            if (w()->toolBar()->actionButton(AnnotationToolBar::Action(a))->isVisibleTo(w()->toolBar()))
                shown.append(a);
        return shown;
    }

    // The overlay goes first: it leaves its capture and the hook as it goes.
    ScriptedCapture screen;
    FakeMouseHook hook;
    OverlayFixture f;
    bool ok = false;
};

// The action values offered during a long screenshot and while its result is held. Compared with
// kAll, 4, 5 and 7 are missing, and 7 is Scroll itself.
const QList<int> kLimited{0, 1, 2, 3, 6};
const QList<int> kAll{0, 1, 2, 3, 4, 5, 6, 7};

} // namespace

// Most tests drive a real overlay through LongShot. previewPanel and liveHole need no window: they
// check the geometry functions with plain numbers.
class LongShotTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void starts_data();
    void starts();
    void capturesAndFinishes();
    void saysWhenTheWindowScrolledTooFar();
    void keysDuringAndAfter_data();
    void keysDuringAndAfter();
    void returnBeforeTheFirstFrame();
    void limitEndsTheMode_data();
    void limitEndsTheMode();
    void clickInsideEndsIt();
    void twoScreensRefuse();
    void movingDiscardsTheResult();
    void annotationsAskFirst_data();
    void annotationsAskFirst();
    void previewPanel_data();
    void previewPanel();
    void liveHole_data();
    void liveHole();
};

void LongShotTest::starts_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("started");

    QTest::newRow("wheel over the selection") << "wheel" << true;
    QTest::newRow("tool bar Scroll") << "action" << true;
    QTest::newRow("wheel beside the selection") << "wheel outside" << false;
    QTest::newRow("wheel with a tool chosen") << "wheel with tool" << false;
    QTest::newRow("without a screen capture") << "no capture" << false;
    QTest::newRow("a snip that ends on release") << "finish on release" << false;
}

void LongShotTest::starts()
{
    QFETCH(QString, how);
    QFETCH(bool, started);

    SnipRequest request;
    // Must be in the request before the overlay is made, because LongShot hands it to the fixture
    // in its constructor.
    request.finishOnRelease = how == QLatin1String("finish on release");
    LongShot s({}, kSelection, request);
    QVERIFY(s.ok);
    if (how == QLatin1String("no capture"))
        s.w()->setCaptureAndHook(nullptr, &s.hook);
    if (how == QLatin1String("wheel with tool"))
        s.w()->editor()->setTool(ToolKind::Rect);
    if (how == QLatin1String("action"))
        s.w()->toolBar()->actionButton(AnnotationToolBar::Scroll)->click();
    else
        s.wheel(how == QLatin1String("wheel outside") ? QPoint(100, 100) : kSelection.center());

    QCOMPARE(s.w()->isScrolling(), started);
    // The hook is listened to only while the mode runs; a refused start must not leave a listener
    // behind.
    QCOMPARE(s.hook.listenerCount(), started ? 1 : 0);
    if (!started) {
        QVERIFY(s.w()->mask().isEmpty());
        return;
    }
    // The hole is the selection less one pixel on each side, which keeps the outline drawn: 402 x
    // 302 becomes 400 x 300. The mask is the whole window without it, so the real window below
    // shows through and gets the input there.
    const QRect hole = s.f.window->mapping().toOverlayRect(kSelection).adjusted(1, 1, -1, -1);
    QCOMPARE(s.w()->mask(), QRegion(s.w()->rect()).subtracted(hole));
    QCOMPARE(s.visibleActions(), kLimited);
    QVERIFY(!s.w()->magnifier()->isVisible());
    QVERIFY(!s.w()->hints()->isVisible());
    // The first frame comes 40 ms later, from the live hole only.
    QTRY_VERIFY(s.w()->scrollCapture() && s.w()->scrollCapture()->isRunning());
    // The area asked for is in physical pixels and leaves out the outline, so the overlay never
    // captures itself.
    QCOMPARE(s.screen.requests.first(), kSelection.adjusted(1, 1, -1, -1));
    // The maximum that applies when the configuration sets none.
    QCOMPARE(s.w()->scrollCapture()->maxHeight(), 20000);
}

void LongShotTest::capturesAndFinishes()
{
    LongShot s;
    QVERIFY(s.ok);
    QVERIFY(s.start());
    // The steps move 100, 100 and 130 rows, each less than the 230-row band, so neighbouring
    // frames overlap and can be joined. The stitched height is the 300-row frame plus the offset:
    // 400, 500, then 630.
    for (int offset : {100, 200, 330}) {
        s.screen.step = QString::number(offset);
        QVERIFY(s.stitched(300 + offset));
    }
    // The preview: 176 pixels wide, the bottom of the stitched image.
    QTRY_COMPARE(s.w()->scrollPreview().width(), 176);
    QCOMPARE(s.w()->sizeLabel()->text().contains(QLatin1String("630")), true);
    const QImage shown = s.w()->grab().toImage();
    const QRect panel = kv::snip::previewPanel(s.f.window->mapping().toOverlayRect(kSelection), s.w()->size(),
                                               s.w()->scrollPreview().size());
    // Samples the panel's left and right borders, 10 rows in from its top and bottom corners.
    QCOMPARE(shown.pixelColor(panel.topLeft() + QPoint(1, 10)), QColor(s.w()->borderColor()));
    QCOMPARE(shown.pixelColor(panel.bottomRight() - QPoint(1, 10)), QColor(s.w()->borderColor()));

    QTest::keyClick(s.w(), Qt::Key_Return);
    // Return only ends the capture. The result stays in the overlay, with the tool bar to act on
    // it, and nothing has been finished yet.
    QVERIFY(!s.w()->isScrolling());
    QVERIFY(s.w()->mask().isEmpty());
    QCOMPARE(s.hook.listenerCount(), 0);
    // The header and footer appear once each: 40 + (330 + 230) + 30 = 630 rows.
    QCOMPARE(s.w()->scrollResult(), s.screen.page.truth(0, 330));
    QCOMPARE(s.visibleActions(), kLimited);
    QCOMPARE(s.f.finished->count(), 0);

    s.w()->toolBar()->actionButton(AnnotationToolBar::Pin)->click();
    QCOMPARE(s.f.finished->count(), 1);
    const SnipResult r = s.f.lastResult();
    QCOMPARE(r.dest, int(SnipDestination::Pin));
    // The reported rectangle is still the selection, although the image is much taller than it.
    QCOMPARE(r.rect, kSelection);
    QCOMPARE(r.image.devicePixelRatio(), s.w()->sceneRatio());
    QImage pixels = r.image;
    // The ratio was checked above; the copy is set to 1 so that only the pixels are compared.
    pixels.setDevicePixelRatio(1);
    QCOMPARE(pixels, s.screen.page.truth(0, 330));
}

// A window scrolled further than one view between two grabs: the preview
// panel says so over the stitch's end until the window is scrolled back.
void LongShotTest::saysWhenTheWindowScrolledTooFar()
{
    LongShot s;
    QVERIFY(s.ok);
    QVERIFY(s.start());
    s.screen.step = QStringLiteral("200");
    QVERIFY(s.stitched(500));
    // The panel is worked out anew on each call, because its place and size follow the current
    // preview.
    const auto noticeShown = [&s] {
        const QRect panel = kv::snip::previewPanel(s.f.window->mapping().toOverlayRect(kSelection), s.w()->size(),
                                                   s.w()->scrollPreview().size());
        // The notice's dark box spans the panel's bottom rows.
        const QImage shown = s.w()->grab().toImage();
        // Both ends of the bottom rows are sampled, so a dark pixel on one side alone doesn't
        // count as the notice.
        return shown.pixelColor(panel.left() + 4, panel.bottom() - 4) == QColor(32, 32, 32)
               && shown.pixelColor(panel.right() - 4, panel.bottom() - 4) == QColor(32, 32, 32);
    };
    QVERIFY(!noticeShown());

    // From 200 to 3000 is 2800 rows, far more than the 230-row band, so the new frame shares no
    // page rows with the stitch.
    s.screen.step = QStringLiteral("3000");
    QTRY_VERIFY_WITH_TIMEOUT(s.w()->scrollCapture()->isLost(), 60000);
    QVERIFY(noticeShown());
    // Frames that can't be placed are not added, so the height stays at 500.
    QCOMPARE(s.w()->scrollCapture()->stitchedHeight(), 500);

    // Offset 250 overlaps the last joined frame at 200 again. Only the 50 new rows are added,
    // giving 550, and the lost state ends.
    s.screen.step = QStringLiteral("250");
    QVERIFY(s.stitched(550));
    QVERIFY(!s.w()->scrollCapture()->isLost());
    QVERIFY(!noticeShown());
    QTest::keyClick(s.w(), Qt::Key_Return);
    // The detour to 3000 leaves no trace in the result.
    QCOMPARE(s.w()->scrollResult(), s.screen.page.truth(0, 250));
}

void LongShotTest::keysDuringAndAfter_data()
{
    QTest::addColumn<bool>("finishedFirst"); // Return before the key: the capture is done
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("scrolling");     // afterwards
    QTest::addColumn<int>("dest");           // finished with this destination; -1 none
    QTest::addColumn<bool>("cancelled");

    // The modifiers travel as int, the type of their column, and are turned back into flags in the
    // test.
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("Return during") << false << int(Qt::Key_Return) << 0 << false << -1 << false;
    QTest::newRow("Enter during") << false << int(Qt::Key_Enter) << 0 << false << -1 << false;
    QTest::newRow("Ctrl+C during is swallowed") << false << int(Qt::Key_C) << ctrl << true << -1 << false;
    QTest::newRow("Ctrl+S during is swallowed") << false << int(Qt::Key_S) << ctrl << true << -1 << false;
    QTest::newRow("an arrow during is swallowed") << false << int(Qt::Key_Left) << 0 << true << -1 << false;
    QTest::newRow("Escape during cancels") << false << int(Qt::Key_Escape) << 0 << false << -1 << true;
    // Two Returns in all: the first ends the capture, the second finishes the snip with
    // destination 0.
    QTest::newRow("Return after") << true << int(Qt::Key_Return) << 0 << false << 0 << false;
    QTest::newRow("Ctrl+C after") << true << int(Qt::Key_C) << ctrl << false << 0 << false;
    QTest::newRow("Ctrl+S after") << true << int(Qt::Key_S) << ctrl << false << 1 << false;
    QTest::newRow("Ctrl+T after") << true << int(Qt::Key_T) << ctrl << false << 3 << false;
    QTest::newRow("Escape after") << true << int(Qt::Key_Escape) << 0 << false << -1 << true;
}

void LongShotTest::keysDuringAndAfter()
{
    QFETCH(bool, finishedFirst);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, scrolling);
    QFETCH(int, dest);
    QFETCH(bool, cancelled);

    LongShot s;
    QVERIFY(s.ok);
    QVERIFY(s.start());
    s.screen.step = QStringLiteral("120");
    QVERIFY(s.stitched(420));
    if (finishedFirst)
        QTest::keyClick(s.w(), Qt::Key_Return);
    // With finishedFirst the capture has already ended and the key acts on the held result;
    // otherwise it reaches the overlay while it is still scrolling.
    QTest::keyClick(s.w(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(s.w()->isScrolling(), scrolling);
    QCOMPARE(s.f.cancelled->count(), cancelled ? 1 : 0);
    QCOMPARE(s.f.finished->count(), dest >= 0 ? 1 : 0);
    // The selection must not move in any row, not even for the arrow key during a capture.
    QCOMPARE(s.w()->selectionModel()->rect(), kSelection);
    const QImage truth = s.screen.page.truth(0, 120);
    if (dest >= 0) {
        QCOMPARE(s.f.lastResult().dest, dest);
        QCOMPARE(s.f.lastResult().image, truth);
    } else if (!scrolling && !cancelled) {
        QCOMPARE(s.w()->scrollResult(), truth);
    }
}

// The capture starts at once and takes its one frame: the start's grab and
// the last look's two agree.
void LongShotTest::returnBeforeTheFirstFrame()
{
    LongShot s;
    QVERIFY(s.ok);
    s.wheel(kSelection.center());
    QVERIFY(s.w()->isScrolling());
    // Sent without an event loop turn after the wheel, so the delayed first grab has not happened
    // yet. The key must start the capture itself and still leave a result.
    QTest::keyClick(s.w(), Qt::Key_Return);
    QVERIFY(!s.w()->isScrolling());
    QCOMPARE(s.screen.grabs, 3);
    QCOMPARE(s.w()->scrollResult(), s.screen.page.frameAt(0));
}

void LongShotTest::limitEndsTheMode_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("selectionHeight");
    QTest::addColumn<bool>("returnAtOnce");
    QTest::addColumn<int>("height"); // of the result

    // A setting below 1000 is raised to 1000.
    QTest::newRow("500 behaves as 1000") << 500 << 302 << false << 1000;
    QTest::newRow("1200 while scrolling") << 1200 << 302 << false << 1200;
    // The first frame reaches the maximum inside the start that Return makes.
    QTest::newRow("a selection taller than the maximum, Return at once") << 500 << 1040 << true << 1038;
}

void LongShotTest::limitEndsTheMode()
{
    QFETCH(int, setting);
    QFETCH(int, selectionHeight);
    QFETCH(bool, returnAtOnce);
    QFETCH(int, height);

    MessageCapture log;
    // The top is at 20 and not at 200, so that even the 1040-row selection ends at row 1060.
    const QRect selection(300, 20, 402, selectionHeight);
    LongShot s({{QStringLiteral("Snip/scroll_max_height"), setting}}, selection);
    QVERIFY(s.ok);
    // The page moves 100 rows after every second grab. With a 300-row frame the height grows 400,
    // 500 and so on, reaching 1000 at offset 700 and 1200 at offset 900.
    s.screen.autoStep = 100;
    s.wheel(selection.center());
    QVERIFY(s.w()->isScrolling());
    if (returnAtOnce)
        QTest::keyClick(s.w(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!s.w()->isScrolling(), 20000);
    QCOMPARE(s.w()->scrollResult().height(), height);
    // For a height of 1000 the last offset is 1000 - 300 = 700. In the tall case the frame is 1040
    // - 2 = 1038 rows, so the offset is 0 and the single frame is kept whole, not cut to 1000.
    QCOMPARE(s.w()->scrollResult(), s.screen.page.truth(0, height - s.screen.page.frameHeight));
    QCOMPARE(s.visibleActions(), kLimited);
    // The log names the maximum in force after the lower bound of 1000 is applied, not the setting
    // as written.
    QVERIFY(log.contains(QStringLiteral("max %1").arg(std::max(setting, 1000))));
    QTRY_VERIFY(s.w()->findChildren<ScrollCapture*>().isEmpty()); // deleted once the grab returned
}

// The hook swallows a left press inside the area and its release; the
// press ends the capture with its result.
void LongShotTest::clickInsideEndsIt()
{
    LongShot s;
    QVERIFY(s.ok);
    QVERIFY(s.start());
    // The live hole spans 301 to 700 across and 201 to 500 down, so (100, 100) is outside and
    // (350, 250) inside.
    QVERIFY(!s.hook.press(100, 100, false));          // outside passes
    QVERIFY(!s.hook.press(350, 250, false, 2));       // another button passes
    QVERIFY(s.hook.press(350, 250, false));           // swallowed
    QVERIFY(s.w()->isScrolling());                   // the stop is queued
    // The release must be swallowed as well, or the window below would get a release without its
    // press.
    QVERIFY(s.hook.release(350, 250));
    QTRY_VERIFY(!s.w()->isScrolling());
    QCOMPARE(s.w()->scrollResult(), s.screen.page.frameAt(0));
    QCOMPARE(s.hook.listenerCount(), 0);
    // With the mode over, the same press passes through to the window below again.
    QVERIFY(!s.hook.press(350, 250, false));
}

void LongShotTest::twoScreensRefuse()
{
    const QList<ScreenInfo> screens{{"a", {0, 0, 960, 1080}, {0, 0, 960, 1080}, 1.0, true},
                                    {"b", {960, 0, 960, 1080}, {960, 0, 960, 1080}, 1.0, false}};
    // Spans 900 to 1019 across and so crosses the border between the screens at 960.
    const QRect across(900, 200, 120, 200);
    LongShot s({}, across, {}, screens);
    QVERIFY(s.ok);
    s.wheel(across.center());
    QVERIFY(!s.w()->isScrolling());
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("A long screenshot must stay within one screen."));
}

void LongShotTest::movingDiscardsTheResult()
{
    LongShot s;
    QVERIFY(s.ok);
    QVERIFY(s.start());
    QTest::keyClick(s.w(), Qt::Key_Return);
    QVERIFY(!s.w()->scrollResult().isNull());
    // Moving the selection by one pixel makes the stitched image belong to another area, so it is
    // dropped and all actions come back.
    QTest::keyClick(s.w(), Qt::Key_Right);
    QVERIFY(s.w()->scrollResult().isNull());
    QCOMPARE(s.visibleActions(), kAll);
    QCOMPARE(s.w()->selectionModel()->rect(), kSelection.translated(1, 0));
    // A right click during a capture leaves it without a result.
    QVERIFY(s.start());
    s.f.press(QPoint(50, 50), Qt::RightButton);
    QVERIFY(!s.w()->isScrolling());
    QVERIFY(s.w()->scrollResult().isNull());
    // The right click leaves only the long-screenshot mode; the snip itself goes on.
    QCOMPARE(s.f.cancelled->count(), 0);
}

void LongShotTest::annotationsAskFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("started");

    QTest::newRow("No keeps the drawing") << int(QMessageBox::No) << false;
    QTest::newRow("Yes discards it and starts") << int(QMessageBox::Yes) << true;
}

void LongShotTest::annotationsAskFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, started);

    LongShot s;
    QVERIFY(s.ok);
    kv::test::drawRectangle(s.f);
    QCOMPARE(s.w()->scene()->annotationItems().size(), qsizetype(1));
    QString question;
    // The answer must be arranged before the click, because the question is asked and answered
    // inside it.
    kv::test::answerNextQuestion(QMessageBox::StandardButton(answer), &question);
    s.w()->toolBar()->actionButton(AnnotationToolBar::Scroll)->click();
    QCOMPARE(question, QStringLiteral("Discard the current annotations and take a long screenshot?"));
    QCOMPARE(s.w()->isScrolling(), started);
    QCOMPARE(s.w()->scene()->annotationItems().size(), qsizetype(started ? 0 : 1));
    // After Yes the drawing is gone and the selection is back to Selected. After No both the
    // drawing and the Annotating state stay.
    QCOMPARE(s.w()->selectionModel()->state(), started ? SelectionModel::Selected : SelectionModel::Annotating);
    QCOMPARE(s.visibleActions(), started ? kLimited : kAll);
}

void LongShotTest::previewPanel_data()
{
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<QRect>("panel");

    // The panel adds 2 pixels on each side, so 176 x 300 becomes 180 x 304. On the right it starts
    // 11 past the selection's end: 100 + 400 + 11 = 511.
    const QSize p(176, 300);
    QTest::newRow("right when it fits") << QRect(100, 50, 400, 300) << p << QRect(511, 50, 180, 304);
    // The right side would need more than 1920 columns, so the panel goes left: 1500 - 12 - 180 =
    // 1308.
    QTest::newRow("left when only that fits") << QRect(1500, 50, 400, 300) << p << QRect(1308, 50, 180, 304);
    QTest::newRow("right when neither fits") << QRect(100, 50, 1700, 300) << p << QRect(1811, 50, 180, 304);
    // Ends 12 rows above the bottom of the overlay: 1080 - 12 - 900 = 168.
    QTest::newRow("shortened near the bottom") << QRect(100, 900, 400, 100) << p << QRect(511, 900, 180, 168);
    // Only 8 rows would remain above that margin, so the minimum applies: 32 + 4 = 36.
    QTest::newRow("never below 32 rows") << QRect(100, 1060, 400, 10) << p << QRect(511, 1060, 180, 36);
    // The minimum limits only the shortening. A preview of 20 rows gets 20 + 4 = 24 and is not
    // stretched to 32.
    QTest::newRow("a short preview keeps its height") << QRect(100, 50, 400, 300) << QSize(176, 20)
                                                      << QRect(511, 50, 180, 24);
}

void LongShotTest::previewPanel()
{
    QFETCH(QRect, selection);
    QFETCH(QSize, preview);
    QFETCH(QRect, panel);
    QCOMPARE(kv::snip::previewPanel(selection, QSize(1920, 1080), preview), panel);
}

void LongShotTest::liveHole_data()
{
    QTest::addColumn<QRect>("hole");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QRect>("physical");

    QTest::newRow("ratio 1") << QRect(301, 201, 400, 300) << 1.0 << QPoint() << QRect(301, 201, 400, 300);
    // The origin is added after scaling: 11 * 2 + 1920 = 1942.
    QTest::newRow("ratio 2") << QRect(11, 21, 100, 50) << 2.0 << QPoint(1920, 0) << QRect(1942, 42, 200, 100);
    // Each edge is rounded on its own, so the width follows the edges.
    QTest::newRow("ratio 1.5") << QRect(11, 21, 101, 51) << 1.5 << QPoint() << QRect(17, 32, 151, 76);
    // An empty hole must stay empty and not become a small area through rounding.
    QTest::newRow("empty") << QRect() << 1.5 << QPoint() << QRect();
}

void LongShotTest::liveHole()
{
    QFETCH(QRect, hole);
    QFETCH(double, ratio);
    QFETCH(QPoint, origin);
    QFETCH(QRect, physical);
    // At ratio 1.5 the left edge 16.5 becomes 17 and the right edge is 112 * 1.5 = 168, so the
    // width is 151. Scaling the width alone would give 151.5.
    QCOMPARE(kv::snip::liveHolePhysical(hole, ratio, origin), physical);
}

QTEST_MAIN(LongShotTest)
#include "test_longshot.moc"
