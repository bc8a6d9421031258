// Without a window manager there is no stacking list: the detector reads
// the root's children in stacking order.
#include "ExternalTool.h"
#include "FixtureWindow.h"
#include "platform/X11WindowDetector.h"

#include <QtTest>

using kv::test::FixtureWindow;

class TestDetectorNoWm : public QObject {
    Q_OBJECT
private slots:
    void rootChildrenInStackingOrder();
};

void TestDetectorNoWm::rootChildrenInStackingOrder()
{
    FixtureWindow a({"--plain", "--title", "A", "--rect", "100,100,300,200"});
    FixtureWindow b({"--plain", "--title", "B", "--rect", "200,150,300,200"});
    QVERIFY(a.isReady() && b.isReady());
    QVERIFY(!kv::test::toolOutput("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).contains("window id"));
    const QPoint overlap(250, 200);
    kv::win::X11WindowDetector detector;
    for (const FixtureWindow* top : {&a, &b}) {
        // xdotool has synced with the server before it exits.
        kv::test::xdotool({"windowraise", QString::number(top->id())});
        detector.snapshot({});
        const auto hit = detector.windowAt(overlap, false);
        QVERIFY(hit);
        QCOMPARE(hit->window, kv::NativeWindow(top->id()));
        QCOMPARE(hit->rect, top->geometry()); // no frame without a WM
        QCOMPARE(hit->title, top == &a ? QString("A") : QString("B"));
    }
    detector.snapshot({a.id(), b.id()});
    QVERIFY(!detector.windowAt(overlap, false));
}

QTEST_MAIN(TestDetectorNoWm)
#include "test_detector_nowm.moc"
