// A pinned image moved from outside (the window manager's own Alt + drag,
// a script) under a real window manager: the new place is stored, while the
// window's own moves coming back and the window manager placing a window
// it maps again are not taken for the user's.
#include "paste/PasterWindow.h"

#include "ExternalTool.h"
#include "PasteFixtures.h"

#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

using namespace kv;
using namespace kv::test;

namespace {

bool moveFromOutside(PasterWindow& w, QPoint to)
{
    return xdotool({"windowmove", QString::number(w.winId()), QString::number(to.x()), QString::number(to.y())});
}

QList<QPoint> reportedPlaces(const QSignalSpy& spy)
{
    QList<QPoint> places;
    for (const QList<QVariant>& args : spy)
        places << args.at(1).value<PasterState>().pos;
    return places;
}

constexpr int kLimitMs = 60000; // a loaded machine is slow; this only ends a hang

// Waits until the window is on the screen at the place (as Qt was told).
bool arrivedAt(PasterWindow& w, QPoint place)
{
    const bool arrived = QTest::qWaitFor(
        [&] { return w.windowHandle() && w.windowHandle()->isExposed() && w.geometry().topLeft() == place; }, kLimitMs);
    if (!arrived)
        qWarning("window at %d,%d, expected %d,%d", w.x(), w.y(), place.x(), place.y());
    return arrived;
}

} // namespace

class PasterWindowManagerMoveTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PasterWindow> shown(QPoint pos)
    {
        PasterState s;
        s.pos = pos;
        auto w = std::make_unique<PasterWindow>(QStringLiteral("MOVE01"), quadrantPicture(), s);
        w->setAttribute(Qt::WA_DeleteOnClose, false); // the test owns it
        w->setManagedVisible(true);
        if (!arrivedAt(*w, pos))
            return nullptr;
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!hasTool(QStringLiteral("xdotool")))
            QSKIP("xdotool is not installed");
    }

    void moveFromOutsideIsStoredAndKeptWhenShownAgain()
    {
        auto w = shown(QPoint(200, 150));
        QVERIFY(w);
        QSignalSpy reports(w.get(), &PasterWindow::stateChanged);
        QVERIFY(moveFromOutside(*w, QPoint(600, 400)));
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reportedPlaces(reports).last() == QPoint(600, 400), kLimitMs);

        // Hidden and shown again: the window manager maps a new native window
        // and places it; the stored place wins and nothing else is reported
        // before the next move from outside.
        w->setManagedVisible(false);
        w->setManagedVisible(true);
        QVERIFY(arrivedAt(*w, QPoint(600, 400)));
        reports.clear();
        QVERIFY(moveFromOutside(*w, QPoint(650, 420)));
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reportedPlaces(reports).last() == QPoint(650, 420), kLimitMs);
        for (const QPoint p : reportedPlaces(reports))
            QCOMPARE(p, QPoint(650, 420));
    }

    void ownMovesComingBackAreNotStored()
    {
        auto w = shown(QPoint(300, 200));
        QVERIFY(w);
        QSignalSpy reports(w.get(), &PasterWindow::stateChanged);
        // Wheel steps and a turn faster than the window manager answers: its
        // reports of earlier places arrive after the next step was asked for.
        // The window's own places may be reported (the throttle fires during
        // the steps on a slow machine); none of them comes back as a move.
        QList<QPoint> own{w->state().pos};
        for (int i = 0; i < 12; ++i) {
            w->zoomTo(w->state().scale * (i < 8 ? 1.1 : 1 / 1.1), w->geometry().topLeft() + QPoint(40 + 10 * i, 30));
            own << w->state().pos;
            QCoreApplication::processEvents();
        }
        w->rotateBy(90);
        own << w->state().pos;
        QVERIFY(arrivedAt(*w, w->geometry().topLeft()));
        QVERIFY(moveFromOutside(*w, QPoint(500, 300)));
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reportedPlaces(reports).last() == QPoint(500, 300), kLimitMs);
        const QList<QPoint> places = reportedPlaces(reports);
        for (qsizetype i = 0; i + 1 < places.size(); ++i)
            QVERIFY2(own.contains(places[i]) || places[i] == QPoint(500, 300),
                     qPrintable(QStringLiteral("%1,%2").arg(places[i].x()).arg(places[i].y())));
    }
};

QTEST_MAIN(PasterWindowManagerMoveTest)
#include "test_wm_move.moc"
