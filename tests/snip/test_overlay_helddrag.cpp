// A left drag made after the snip was asked for but before the overlay could
// take the mouse: the hook saw it, and the shown overlay takes it as its own.
#include "OverlayFixture.h"

#include "FakeMouseHook.h"

using namespace kv;
using kv::test::FakeMouseHook;
using kv::test::OverlayFixture;

namespace {

const QRect kSelection(100, 100, 200, 150);
const QPoint kFrom = kSelection.topLeft();
const QPoint kTo = kSelection.topLeft() + QPoint(kSelection.width(), kSelection.height());

} // namespace

class OverlayHeldDragTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void takesTheDragMadeBeforeIt_data()
    {
        QTest::addColumn<QString>("before"); // hook events before the overlay shows: p press, r release
        QTest::addColumn<QString>("after");  // and after
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("finishOnRelease");
        QTest::addColumn<QRect>("selection");
        QTest::newRow("pressed and released before") << "pr" << "" << 1 << false << kSelection;
        QTest::newRow("pressed before, released after") << "p" << "r" << 1 << false << kSelection;
        QTest::newRow("finishing on release, ends with it") << "pr" << "" << 1 << true << kSelection;
        QTest::newRow("the right button is no drag") << "pr" << "" << 2 << false << QRect();
        QTest::newRow("nothing before: the hook's presses after are the overlay's own")
            << "" << "pr" << 1 << false << QRect();
    }
    void takesTheDragMadeBeforeIt()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, button);
        QFETCH(bool, finishOnRelease);
        QFETCH(QRect, selection);
        SnipRequest request;
        request.finishOnRelease = finishOnRelease;
        OverlayFixture f({}, request);
        FakeMouseHook hook;
        f.window->setCaptureAndHook(nullptr, &hook);
        const auto push = [&](const QString& events) {
            for (const QChar e : events) {
                if (e == QLatin1Char('p'))
                    hook.press(kFrom.x(), kFrom.y(), false, button);
                else
                    hook.release(kTo.x(), kTo.y(), button);
            }
        };
        push(before);
        if (finishOnRelease) // it ends, and goes, as soon as it has the drag
            f.window->show();
        else
            QVERIFY(f.show());
        push(after);
        QTRY_COMPARE_WITH_TIMEOUT(f.model()->rect(), selection, 60000);
        QCOMPARE(hook.listenerCount(), 0);
        if (finishOnRelease) {
            QTRY_COMPARE_WITH_TIMEOUT(f.finished->count(), 1, 60000);
            QVERIFY(!f.window->isVisible());
            QCOMPARE(f.lastResult().rect, kSelection);
        } else {
            QCOMPARE(f.finished->count(), 0);
        }
    }

    // An overlay hidden before it could take the drag leaves the hook.
    void hiddenOverlayStopsWatching()
    {
        OverlayFixture f;
        FakeMouseHook hook;
        f.window->setCaptureAndHook(nullptr, &hook);
        QCOMPARE(hook.listenerCount(), 1);
        hook.press(kFrom.x(), kFrom.y(), false);
        QVERIFY(f.show());
        QTRY_COMPARE_WITH_TIMEOUT(f.model()->state(), SelectionModel::Dragging, 60000);
        QCOMPARE(hook.listenerCount(), 1); // the release is still to come
        f.window->hide();
        QCOMPARE(hook.listenerCount(), 0);
    }
};

QTEST_MAIN(OverlayHeldDragTest)
#include "test_overlay_helddrag.moc"
