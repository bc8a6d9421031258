// Snip sessions end to end inside one process: a fake desktop and detector,
// the real configuration and history store, the real overlay.
#include "FakeScreenCapture.h"
#include "FakeSound.h"
#include "FakeWindowDetector.h"
#include "TestSupport.h"
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "core/Log.h"
#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"
#include "platform/XConnection.h"
#include "snip/Magnifier.h"
#include "snip/SnipperController.h"
#include "snip/SnipperWindow.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace kv;

namespace {

// Counts the SnipperWindow objects among the top-level widgets. The cast gives null for other
// widgets, so they add 0. With visibleOnly false, a window that was put away but not yet deleted
// counts too, which is how the tests tell a kept window from a released one.
int overlays(bool visibleOnly)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<SnipperWindow*>(w) && (w->isVisible() || !visibleOnly);
    return n;
}

int overlaysOpen()
{
    return overlays(true);
}

// What the root window shows at p, read back from the X server.
QRgb rootPixel(QPoint p)
{
    // The pixel is asked of the X server and not taken from a widget grab, so it shows what has
    // really reached the screen, including what lies under or over the overlay.
    xcb_connection_t* c = win::x::connection();
    auto reply = win::x::reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, win::x::rootWindow(c), qint16(p.x()), qint16(p.y()), 1, 1, ~0u),
        nullptr));
    // The top byte is forced to 0xff so that the value compares as an opaque QRgb. A failed read
    // gives 0, which no successful read can return.
    return reply ? *reinterpret_cast<const quint32*>(xcb_get_image_data(reply.get())) | 0xff000000u : 0;
}

// A log that can't be opened reads as an empty string, so a test looking for a line in it fails on
// its check.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A detector that also notes whether the overlay was already visible when
// the snapshot was taken.
class WatchingDetector : public test::FakeWindowDetector {
public:
    void snapshot(const QSet<NativeWindow>& excluded) override
    {
        // The visibility is noted before the base class does its work, so it describes the moment
        // the controller asked for the snapshot.
        overlayVisibleAtSnapshot = overlaysOpen() > 0;
        FakeWindowDetector::snapshot(excluded);
    }
    bool overlayVisibleAtSnapshot = false;
};

} // namespace

class ControllerTest : public QObject {
    Q_OBJECT

private:
    // The member order matters. The history takes the address of the config, and the controller
    // takes the addresses of all the members before it, so it must be declared after them to be
    // destroyed before them. The two spies come after the controller they watch and go first.
    struct Setup {
        QTemporaryDir dir;
        Config config{dir.filePath(QStringLiteral("config.ini"))};
        HistoryManager history{dir.filePath(QStringLiteral("history")), &config};
        test::FakeScreenCapture capture;
        WatchingDetector detector;
        test::FakeSound sound;
        SnipperController controller{&capture, &detector, &sound, &config, &history};
        QSignalSpy finished{&controller, &SnipperController::finished};
        QSignalSpy cancelled{&controller, &SnipperController::cancelled};
        QString logPath = dir.filePath(QStringLiteral("log.txt"));

        Setup() { openLogFile(logPath, 1 << 20, 1); }
        // The destructor body runs before the members are destroyed, so the log file is closed
        // while its temporary folder still exists.
        ~Setup() { closeLogFile(); }
        QString log() const { return readAll(logPath); }
    };

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. The test's local Setup is
    // gone by then, so an overlay still visible here has outlived its controller and fails the
    // test that left it.
    void cleanup()
    {
        // Deferred deletions of the ended overlays.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(overlaysOpen(), 0);
    }

    void fullScreenFinishesInsideStartAndRecords()
    {
        Setup s;
        bool returned = false;
        bool finishedBeforeReturn = false;
        // The flag is true only if the signal arrives while start() is still on the stack, because
        // returned changes right after that call. A finish delivered later from the event loop
        // would leave it false.
        connect(&s.controller, &SnipperController::finished, this, [&] { finishedBeforeReturn = !returned; });
        SnipRequest request;
        request.fullscreen = true;
        request.dest = int(SnipDestination::File);
        request.outputPath = QStringLiteral("/tmp/out.png");
        s.controller.start(request);
        returned = true;

        QVERIFY(finishedBeforeReturn);
        QCOMPARE(s.finished.count(), 1);
        const auto result = s.finished.first().first().value<SnipResult>();
        const QRect desktop(0, 0, 1920, 1080);
        QCOMPARE(result.rect, desktop);
        QCOMPARE(result.selectionPhys, desktop);
        QCOMPARE(result.dest, int(SnipDestination::File));
        QCOMPARE(result.outputPath, QStringLiteral("/tmp/out.png"));
        QCOMPARE(result.image.devicePixelRatio(), 1.0);
        // A full-screen snip needs no window to hover over, so the detector is never asked.
        QCOMPARE(s.detector.snapshots, 0);
        QCOMPARE(overlaysOpen(), 0);
        QVERIFY(!s.controller.isActive());
        // A snip to a file is recorded by whoever writes the file, once it is written.
        QVERIFY(s.sound.played.isEmpty());
        QCOMPARE(s.history.entries(0).size(), qsizetype(0));
        s.controller.recordSnip(result);
        QCOMPARE(s.sound.played, QList<int>{SoundKind::Snip});
        // The entry is polled for, since recordSnip() may return before the history lists it. The
        // sound, in contrast, is checked at once.
        QTRY_COMPARE(s.history.entries(0).size(), qsizetype(1));
        QCOMPARE(s.history.entries(0).first().kind, 0);
        const QString log = s.log();
        // The search for "ready: " starts at the request line, so a match proves the order of the
        // two. A missing line gives -1 and fails the comparison.
        const qsizetype request0 = log.indexOf(QStringLiteral("Snip request: dest=1"));
        QVERIFY(request0 >= 0);
        QVERIFY(log.indexOf(QStringLiteral("ready: "), request0) > request0);
    }

    void failedCaptureCancels()
    {
        Setup s;
        s.capture.fail = true;
        s.controller.start({});
        QCOMPARE(s.cancelled.count(), 1);
        QCOMPARE(s.finished.count(), 0);
        // The failed capture ends the session before the detector is asked for a snapshot.
        QCOMPARE(s.detector.snapshots, 0);
        QVERIFY(!s.controller.isActive());
        QVERIFY(s.log().contains(QStringLiteral("[E] [snipper] capture failed")));
    }

    void secondStartIsRefused()
    {
        Setup s;
        s.controller.start({});
        QVERIFY(s.controller.isActive());
        s.controller.start({});
        // The refused start must leave the running session untouched: still one overlay, one
        // "ready: " line and neither end signal. Only the explicit cancel() below ends it, with a
        // single cancelled signal.
        QCOMPARE(overlaysOpen(), 1);
        QCOMPARE(s.log().count(QStringLiteral("start ignored: session active")), 1);
        QCOMPARE(s.log().count(QStringLiteral("ready: ")), 1);
        QCOMPARE(s.finished.count() + s.cancelled.count(), 0);
        s.controller.cancel();
        QCOMPARE(s.cancelled.count(), 1);
        QVERIFY(!s.controller.isActive());
    }

    void snapshotExcludesTheHiddenOverlay_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QPoint>("dragStart");
        QTest::addColumn<int>("snapshots");
        QTest::newRow("no drag start") << false << QPoint() << 1;
        QTest::newRow("quick drag") << true << QPoint(5, 5) << 0;
        // QPoint(0, 0) equals a default-constructed point. This row makes sure a drag start is
        // recognised by being set, not by being different from the null point.
        QTest::newRow("quick drag from the origin") << true << QPoint(0, 0) << 0;
    }
    void snapshotExcludesTheHiddenOverlay()
    {
        QFETCH(bool, quick);
        QFETCH(QPoint, dragStart);
        QFETCH(int, snapshots);
        Setup s;
        SnipRequest request;
        // Without a quick drag the field is left unset, which is not the same as setting it to
        // QPoint().
        if (quick)
            request.dragStart = dragStart;
        s.controller.start(request);
        QCOMPARE(s.detector.snapshots, snapshots);
        if (snapshots) {
            QVERIFY(!s.detector.overlayVisibleAtSnapshot);
            // Being hidden is not enough: the overlay's own window must also be named in the
            // excluded set, or it could be offered as a window to snip.
            QVERIFY(s.detector.lastExcluded.contains(NativeWindow(s.controller.window()->winId())));
        }
        s.controller.cancel();
    }

    // The overlay is gone before the history takes its copy and before the
    // receiver copies, pins or asks where to save.
    void overlayFinishEndsThenRecords()
    {
        Setup s;
        s.controller.start({});
        SnipperWindow* window = s.controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        bool activeInReceiver = true;
        bool hiddenInReceiver = false;
        bool hiddenWhenRecorded = false;
        // This runs inside the finished signal, so it sees the state a receiver sees. The starting
        // values are the wrong answers, so a signal that never comes fails the checks too.
        connect(&s.controller, &SnipperController::finished, this, [&] {
            activeInReceiver = s.controller.isActive();
            hiddenInReceiver = !window->isVisible();
        });
        connect(&s.history, &HistoryManager::entryAdded, this, [&] { hiddenWhenRecorded = !window->isVisible(); });
        window->selectionModel()->setSelection(QRect(10, 20, 300, 200));
        window->pasteSelection();
        QCOMPARE(s.finished.count(), 1);
        QVERIFY(!activeInReceiver);
        QVERIFY(hiddenInReceiver);
        // No event loop turn lies between pasteSelection() and this check, so entryAdded must have
        // been emitted within that call.
        QVERIFY(hiddenWhenRecorded);
        const auto result = s.finished.first().first().value<SnipResult>();
        QCOMPARE(result.dest, int(SnipDestination::Pin));
        QCOMPARE(result.rect, QRect(10, 20, 300, 200));
        QCOMPARE(result.selectionPhys, result.rect);
        QCOMPARE(result.image.size(), QSize(300, 200));
        QCOMPARE(s.sound.played, QList<int>{SoundKind::Snip});
        QTRY_COMPARE(s.history.entries(0).size(), qsizetype(1));
    }

    void receiverMayStartTheNextSession()
    {
        Setup s;
        SnipRequest fullscreen;
        fullscreen.fullscreen = true;
        int starts = 0;
        connect(&s.controller, &SnipperController::finished, this, [&] {
            // Only the first finish starts another session; the counter keeps a further finish
            // from starting sessions without end.
            if (starts++ == 0)
                s.controller.start({});
        });
        s.controller.start(fullscreen);
        // The nested start() is accepted only if the controller had already left its first session
        // when it emitted finished. Otherwise it would be refused as a start during an active
        // session.
        QVERIFY(s.controller.isActive());
        QCOMPARE(overlaysOpen(), 1);
        s.controller.cancel();
    }

    void buffersAreGivenBackAfterTheWarmPeriod()
    {
        Setup s;
        // The warm period is cut to 200 ms so that the release can be waited for. Right after
        // cancel() it has not run out, so nothing may be released yet.
        s.controller.setKeepWarmFor(200);
        SnipRequest fullscreen;
        fullscreen.fullscreen = true;
        s.controller.start(fullscreen);
        s.controller.start({});
        s.controller.cancel();
        QCOMPARE(s.capture.releases, 0);
        QCOMPARE(overlays(false), 1); // kept, hidden, for the next snip
        // Two snips in a row lead to one release, and the hidden window goes along with the
        // buffers.
        QTRY_COMPARE(s.capture.releases, 1);
        QCOMPARE(overlays(false), 0);
    }

    // The window of an ended snip serves the next one, which starts as on a
    // new window: nothing of the last snip stays, on screen or held.
    void keptWindowStartsTheNextSnipClean()
    {
        Setup s;
        const QRect detected(100, 100, 400, 300);
        s.detector.windows = {{NativeWindow(0x500), QStringLiteral("app"), QStringLiteral("App"), detected, false}};
        s.controller.start({});
        SnipperWindow* first = s.controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        // The last snip: a window offered, then a selection with a drawing
        // and its tool bar, a size label and a moved cursor.
        QMouseEvent hover(QEvent::MouseMove, QPointF(200, 200), first->mapToGlobal(QPointF(200, 200)), Qt::NoButton,
                          Qt::NoButton, {});
        // The event is sent straight to the window, so the test doesn't depend on where the real
        // pointer is. The point (200, 200) lies inside the detected window, which spans 100 to 499
        // across and 100 to 399 down.
        QApplication::sendEvent(first, &hover);
        QCOMPARE(first->selectionModel()->state(), SelectionModel::Hovering);
        first->selectionModel()->setSelection(QRect(600, 500, 500, 300));
        first->editor()->setTool(ToolKind::Rect);
        QWidget* viewport = first->annotationView()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(20, 20));
        QMouseEvent drag(QEvent::MouseMove, QPointF(80, 60), viewport->mapToGlobal(QPointF(80, 60)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drag);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(80, 60));
        QCOMPARE(first->scene()->annotationItems().size(), qsizetype(1));
        QVERIFY(first->toolBar()->isVisible());
        // A cursor unlike the one a new snip starts with, so that the CrossCursor check further
        // down proves a reset.
        first->setCursor(Qt::SizeAllCursor);
        s.controller.cancel();
        // Nothing of the snip is held once its window is put away: its
        // capture is the buffer the next capture fills.
        QTRY_VERIFY(s.capture.desktop.isDetached());

        const QColor green(0x20, 0xc0, 0x40);
        // The new desktop has a colour of its own, so leftovers of the first snip's picture can't
        // be mistaken for it.
        s.capture.desktop.fill(green);
        s.detector.windows.clear();
        s.controller.start({});
        SnipperWindow* second = s.controller.window();
        QCOMPARE(second, first);
        QCOMPARE(overlays(false), 1);
        QCOMPARE(second->selectionModel()->state(), SelectionModel::Idle);
        QVERIFY(second->selectionModel()->rect().isEmpty());
        QVERIFY(second->scene()->annotationItems().isEmpty());
        QCOMPARE(int(second->editor()->tool()), int(ToolKind::None));
        QCOMPARE(second->scene()->background().pixelColor(0, 0), green);
        QCOMPARE(second->cursor().shape(), Qt::CrossCursor);
        QVERIFY(QTest::qWaitForWindowExposed(second));
        QVERIFY(!second->toolBar()->isVisible());
        QVERIFY(!second->annotationView()->isVisible());
        QVERIFY(!second->sizeLabel()->isVisible());
        // The keys go to the window itself, not to a child of the last snip.
        QVERIFY(!second->focusWidget() || second->focusWidget() == second);
        // On screen: where the outline, the selection and the drawing were,
        // the new desktop, dimmed as everywhere else.
        const QPoint elsewhere(1800, 1000);
        // Waits until the new desktop is on screen. Its green is 192 against a red of 32, a ratio
        // of 6 that dimming roughly keeps. A failed read gives 0 for both and doesn't pass, so the
        // comparisons below never rest on two failed reads.
        QTRY_VERIFY(QColor(rootPixel(elsewhere)).green() > 2 * QColor(rootPixel(elsewhere)).red());
        for (const QPoint p : {detected.topLeft(), QPoint(600, 500), QPoint(850, 650), QPoint(640, 540)})
            QTRY_COMPARE(rootPixel(p), rootPixel(elsewhere));
        s.controller.cancel();
    }

    // The buffers made on the idle turn after start-up go back as those of
    // a snip do; a snip asked for on the command line comes before that
    // turn and keeps its own.
    void buffersMadeAtIdleAreGivenBackToo()
    {
        Setup s;
        s.controller.setKeepWarmFor(200);
        // Stands for the idle turn after start-up. It makes the buffers once, and with no snip
        // following they are released after the same 200 ms.
        s.controller.prepare();
        QCOMPARE(s.capture.prepares, 1);
        QTRY_COMPARE(s.capture.releases, 1);
        s.controller.start({});
        s.controller.prepare();
        // The count stays at 1: prepare() during an active session does nothing.
        QCOMPARE(s.capture.prepares, 1);
        s.controller.cancel();
    }

    void idleSlotsDoNothing()
    {
        // Without a session each of these calls must return quietly, emitting neither signal.
        Setup s;
        s.controller.cancel();
        s.controller.pasteSelection();
        s.controller.finishQuickDrag();
        QCOMPARE(s.finished.count() + s.cancelled.count(), 0);
    }

    void destroyingAnActiveControllerDeletesTheOverlay()
    {
        // Held by pointer so that the controller can be destroyed in the middle of the test, with
        // its session still active.
        auto s = std::make_unique<Setup>();
        s->controller.start({});
        QPointer<SnipperWindow> window = s->controller.window();
        QVERIFY(window);
        s.reset();
        // The QPointer turns null when the window is deleted. No event loop runs after reset(), so
        // the controller must delete the overlay directly; a deferred deletion would fail here.
        QVERIFY(!window);
    }
};

QTEST_MAIN(ControllerTest)
#include "test_controller.moc"
