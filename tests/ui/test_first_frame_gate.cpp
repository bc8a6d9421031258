// The first-frame gate on real windows under Xvfb: paints held after a
// show's first frame still reach the screen, and each show says once that
// its first frame is out.
#include "platform/ServerCatchUp.h"
#include "ui/FirstFrameGate.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

using namespace kv;

namespace {

// A window of one colour, which it can be told to change on its first expose
// (while the gate may hold its paints).
class Swatch : public QWidget {
public:
    Swatch()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(40, 40, 200, 120);
        gate = new ui::FirstFrameGate(this);
    }
    QColor colour = Qt::red;
    ui::FirstFrameGate* gate;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

// The page faults the GUI thread has taken so far.
long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A swatch that counts the page faults of its first paint.
class FaultCountingSwatch : public Swatch {
public:
    // Its paint is the first write into the store: no background fill before.
    FaultCountingSwatch() { setAttribute(Qt::WA_OpaquePaintEvent); }
    long firstPaintFaults = -1;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const long before = threadPageFaults();
        Swatch::paintEvent(event);
        if (firstPaintFaults < 0)
            firstPaintFaults = threadPageFaults() - before;
    }
};

// Runs fn on the next expose of the window.
class OnExpose : public QObject {
public:
    OnExpose(QWindow* window, std::function<void()> fn) : fn_(std::move(fn)) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && fn_)
            std::exchange(fn_, nullptr)();
        return false;
    }

private:
    std::function<void()> fn_;
};

// The window's middle pixel as the X server shows it.
QColor onScreen(QWidget* w)
{
    return w->screen()->grabWindow(w->winId()).toImage().pixelColor(w->width() / 2, w->height() / 2);
}

} // namespace

class TestFirstFrameGate : public QObject {
    Q_OBJECT
private slots:
    void serverCatchUpArrives();
    void paintsAskedForDuringTheFirstFrameReachTheScreen();
    void eachShowSaysOnceItsFrameIsTaken();
    void firstPaintFindsTheStoreReady();
    void changedBeforeTheFirstFrame_data();
    void changedBeforeTheFirstFrame();
};

void TestFirstFrameGate::serverCatchUpArrives()
{
    win::ServerCatchUp catchUp;
    QTRY_VERIFY(catchUp.arrived());
    QVERIFY(catchUp.arrived()); // and stays so
}

// A change made at once after the first frame, while the server may still be
// taking it, is painted and sent when the gate opens: nothing is lost.
void TestFirstFrameGate::paintsAskedForDuringTheFirstFrameReachTheScreen()
{
    Swatch w;
    QSignalSpy taken(w.gate, &ui::FirstFrameGate::frameTaken);
    w.show();
    // Installed after the gate's filter, so it sees the expose first.
    OnExpose change(w.windowHandle(), [&w] {
        QTimer::singleShot(0, &w, [&w] {
            w.colour = Qt::blue;
            w.update();
        });
    });
    QVERIFY(taken.wait());
    QTRY_COMPARE(onScreen(&w), QColor(Qt::blue));
    QVERIFY(!w.gate->holding());
}

void TestFirstFrameGate::eachShowSaysOnceItsFrameIsTaken()
{
    Swatch w;
    QSignalSpy taken(w.gate, &ui::FirstFrameGate::frameTaken);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(taken.count(), 1);
    w.update(); // later paints go straight through
    QTRY_COMPARE(onScreen(&w), QColor(Qt::red));
    QCOMPARE(taken.count(), 1);
    w.hide();
    w.colour = Qt::green;
    w.show();
    QTRY_COMPARE(taken.count(), 2);
    QTRY_COMPARE(onScreen(&w), QColor(Qt::green));
}

// The first paint of a big window writes into memory that is already the
// process's: a fresh store would fault in every page of it (1,400 here).
void TestFirstFrameGate::firstPaintFindsTheStoreReady()
{
    FaultCountingSwatch w;
    w.setGeometry(0, 0, 1600, 900);
    QSignalSpy taken(w.gate, &ui::FirstFrameGate::frameTaken);
    w.show();
    QVERIFY(taken.wait());
    QVERIFY2(w.firstPaintFaults >= 0 && w.firstPaintFaults < 100,
             qPrintable(QStringLiteral("%1 page faults").arg(w.firstPaintFaults)));
    QTRY_COMPARE(onScreen(&w), QColor(Qt::red));
}

// A window hidden or resized on its first expose, before its first frame,
// still gets that frame, whole and at its new size.
void TestFirstFrameGate::changedBeforeTheFirstFrame_data()
{
    QTest::addColumn<bool>("hide");
    QTest::addColumn<QSize>("size");
    QTest::newRow("hidden and shown again") << true << QSize(200, 120);
    QTest::newRow("resized") << false << QSize(900, 700);
}

void TestFirstFrameGate::changedBeforeTheFirstFrame()
{
    QFETCH(bool, hide);
    QFETCH(QSize, size);
    Swatch w;
    QSignalSpy taken(w.gate, &ui::FirstFrameGate::frameTaken);
    w.show();
    OnExpose change(w.windowHandle(), [&w, hide, size] {
        if (hide) {
            w.hide();
            w.colour = Qt::green;
            w.show();
        } else {
            w.colour = Qt::green;
            w.resize(size);
        }
    });
    QVERIFY(taken.wait());
    QTRY_COMPARE(w.size(), size);
    QTRY_COMPARE(onScreen(&w), QColor(Qt::green));
    const QImage shown = w.screen()->grabWindow(w.winId()).toImage();
    QCOMPARE(shown.pixelColor(shown.width() - 2, shown.height() - 2), QColor(Qt::green));
    QCOMPARE(taken.count(), 1);
}

QTEST_MAIN(TestFirstFrameGate)
#include "test_first_frame_gate.moc"
