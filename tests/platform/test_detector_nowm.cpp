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
    void frameStandsForItsClient();
    void withoutAConnectionOfItsOwn();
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

// A window manager without a stacking list puts each client into a frame of
// its own: a root child without WM_STATE stands for its child that has it.
void TestDetectorNoWm::frameStandsForItsClient()
{
    FixtureWindow frame({"--native", "--title", "Frame", "--rect", "600,300,300,200"});
    QVERIFY(frame.isReady());
    const QString tree = kv::test::toolOutput("xwininfo", {"-children", "-id", QString::number(frame.id())});
    // The button's own X window (the text edit below it has one too).
    const QRegularExpressionMatch child = QRegularExpression("\\n\\s+(0x[0-9a-f]+) .* 120x40\\+").match(tree);
    QVERIFY2(child.hasMatch(), qPrintable(tree));
    const QString client = child.captured(1);
    const kv::test::ToolRun set =
        kv::test::runTool("xprop", {"-id", client, "-f", "WM_STATE", "32c", "-set", "WM_STATE", "1,0"});
    QVERIFY2(set.ok(), qPrintable(set.describe()));

    kv::win::X11WindowDetector detector;
    detector.snapshot({});
    const auto hit = detector.windowAt(frame.button().center(), false);
    QVERIFY(hit);
    QCOMPARE(hit->window, kv::NativeWindow(client.toUInt(nullptr, 16)));
    QCOMPARE(hit->rect, frame.button());

    // Only the frame moves, then hides: the client itself hears of neither,
    // and the same detector's next snapshot must still follow.
    const QString frameId = QString::number(frame.id());
    QVERIFY(kv::test::xdotool({"windowmove", "--sync", frameId, "700", "350"}));
    detector.snapshot({});
    const QRect moved = frame.button().translated(QPoint(700, 350) - frame.geometry().topLeft());
    const auto after = detector.windowAt(moved.center(), false);
    QVERIFY(after);
    QCOMPARE(after->window, kv::NativeWindow(client.toUInt(nullptr, 16)));
    QCOMPARE(after->rect, moved);
    QVERIFY(kv::test::xdotool({"windowunmap", "--sync", frameId}));
    detector.snapshot({});
    QVERIFY(!detector.windowAt(moved.center(), false));
}

// When no second connection to the display can be opened, every snapshot
// asks everything afresh on the program's own connection.
void TestDetectorNoWm::withoutAConnectionOfItsOwn()
{
    FixtureWindow f({"--plain", "--title", "Before", "--rect", "300,300,300,200"});
    QVERIFY(f.isReady());
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":9999"); // nothing listens there
    kv::win::X11WindowDetector detector;
    detector.snapshot({});
    qputenv("DISPLAY", display);
    const QPoint inside = f.geometry().center();
    QCOMPARE(detector.windowAt(inside, false)->title, QString("Before"));
    const QString id = QString::number(f.id());
    const kv::test::ToolRun set =
        kv::test::runTool("xprop", {"-id", id, "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", "After"});
    QVERIFY2(set.ok(), qPrintable(set.describe()));
    QVERIFY(kv::test::xdotool({"windowmove", "--sync", id, "900", "300"}));
    detector.snapshot({});
    QVERIFY(!detector.windowAt(inside, false));
    const auto moved = detector.windowAt(QPoint(1000, 400), false);
    QVERIFY(moved);
    QCOMPARE(moved->title, QString("After"));
}

QTEST_MAIN(TestDetectorNoWm)
#include "test_detector_nowm.moc"
