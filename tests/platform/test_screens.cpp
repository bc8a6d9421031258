/*
 * Checks how Qt's logical screens are mapped to native monitor rectangles, and the cursor, wheel
 * and window-moving helpers that work in native pixels. The matcher and cursor tests pass in
 * made-up screen lists, so they can cover layouts the display does not have. The others act on the
 * live X server, with separate fixture programs as wheel targets and windows to move. Since the
 * server and window manager answer in their own time, those tests wait for a report or poll before
 * they compare.
 */
#include "ExternalTool.h"
#include "FixtureWindow.h"
#include "platform/Screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

using kv::ScreenInfo;
using kv::win::MonitorInfo;

namespace {

// The physical rectangle is often passed empty, since filling it in is the matcher's work.
ScreenInfo screen(const QString& name, QRect geometry, QRect physical, double dpr)
{
    return {name, geometry, physical, dpr, false};
}

} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void matcher_data();
    void matcher();
    void realScreens();
    void cursorOutsideEveryScreen();
    void forwardWheelReachesAnotherProgram();
    void forwardWheelWithoutTarget();
    void moveWindowNoActivate();
};

void TestScreens::matcher_data()
{
    QTest::addColumn<QList<ScreenInfo>>("screens");
    QTest::addColumn<QList<MonitorInfo>>("monitors");
    QTest::addColumn<QList<QRect>>("physical");
    // On X11 a screen's logical top-left is its native one; only the size scales.
    const ScreenInfo scaled = screen("Qt", {1920, 0, 1280, 720}, {}, 1.5);
    // 1280x720 at 1.5 gives 1920x1080. The monitor is 1 px higher, which is close enough, so its
    // own rectangle is taken although the names differ.
    QTest::newRow("size within 2 px, other name")
        << QList<ScreenInfo>{scaled} << QList<MonitorInfo>{{"X", {1920, 0, 1920, 1081}, false}}
        << QList<QRect>{{1920, 0, 1920, 1081}};
    QTest::newRow("3 px too high: scaled geometry")
        << QList<ScreenInfo>{scaled} << QList<MonitorInfo>{{"X", {1920, 0, 1920, 1083}, false}}
        << QList<QRect>{{1920, 0, 1920, 1080}};
    // Both monitors have the right size, so position decides: the corner at x = 1900 is 20 px from
    // R and 3820 px from L.
    QTest::newRow("nearest corner wins")
        << QList<ScreenInfo>{screen("Qt", {1900, 0, 1280, 720}, {}, 1.5)}
        << QList<MonitorInfo>{{"L", {-1920, 0, 1920, 1080}, false}, {"R", {1920, 0, 1920, 1080}, false}}
        << QList<QRect>{{1920, 0, 1920, 1080}};
    // Both corners lie 10 px from the screen's, one below and one to the right, so the order of
    // the list settles it.
    QTest::newRow("equal distance: first enumerated")
        << QList<ScreenInfo>{screen("Qt", {0, 0, 1920, 1080}, {}, 1.0)}
        << QList<MonitorInfo>{{"A", {0, 10, 1920, 1080}, false}, {"B", {10, 0, 1920, 1080}, false}}
        << QList<QRect>{{0, 10, 1920, 1080}};
    // A monitor is used once. The first two screens take the two monitors in order, whatever their
    // size; the third finds none left and keeps its own geometry at scale 1.
    QTest::newRow("duplicate names take the next unused")
        << QList<ScreenInfo>{screen("D", {0, 0, 100, 100}, {}, 1.0), screen("D", {0, 0, 100, 100}, {}, 1.0),
                             screen("D", {0, 0, 300, 300}, {}, 1.0)}
        << QList<MonitorInfo>{{"D", {5, 5, 10, 10}, false}, {"D", {6, 6, 10, 10}, false}}
        << QList<QRect>{{5, 5, 10, 10}, {6, 6, 10, 10}, {0, 0, 300, 300}};
    // KV1 fits the screen's size and corner exactly, yet the monitor with the same name is taken.
    QTest::newRow("name beats size")
        << QList<ScreenInfo>{screen("KV2", {0, 0, 1920, 1080}, {}, 1.0)}
        << QList<MonitorInfo>{{"KV1", {0, 0, 1920, 1080}, false}, {"KV2", {1920, 0, 2560, 1440}, false}}
        << QList<QRect>{{1920, 0, 2560, 1440}};
    QTest::newRow("no monitors: scaled size at the native top-left")
        << QList<ScreenInfo>{screen("Qt", {1920, 0, 1280, 720}, {}, 1.25)} << QList<MonitorInfo>{}
        << QList<QRect>{{1920, 0, 1600, 900}};
}

void TestScreens::matcher()
{
    QFETCH(QList<ScreenInfo>, screens);
    QFETCH(QList<MonitorInfo>, monitors);
    QFETCH(QList<QRect>, physical);
    const QList<ScreenInfo> matched = kv::win::matchScreensToMonitors(screens, monitors);
    QCOMPARE(matched.size(), physical.size());
    for (int i = 0; i < matched.size(); ++i)
        QCOMPARE(matched[i].physical, physical[i]);
}

void TestScreens::realScreens()
{
    const QList<ScreenInfo> list = kv::win::screens();
    QCOMPARE(list.size(), QGuiApplication::screens().size());
    QVERIFY(!list.isEmpty());
    QCOMPARE(list[0].name, QGuiApplication::screens()[0]->name());
    QVERIFY(list[0].primary);
    bool ok = false;
    const QList<MonitorInfo> monitors = kv::win::enumerateMonitors(&ok);
    QVERIFY(ok);
    QVERIFY(!monitors.isEmpty());
    QCOMPARE(list[0].physical, monitors[0].rect);
    // Expects a desktop made of the primary screen alone, at scale 1: its logical size has to
    // equal the physical one.
    QCOMPARE(kv::physicalDesktopRect(list), QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size()));
}

void TestScreens::cursorOutsideEveryScreen()
{
    // The position is set through the X server, so it is polled before the mapping is checked.
    QCursor::setPos(1000, 100);
    QTRY_COMPARE(QCursor::pos(), QPoint(1000, 100));
    // A list in which the cursor lies right of the only screen: the
    // nearest screen's mapping, not the logical point unchanged.
    const QList<ScreenInfo> list{screen("a", {0, 0, 960, 540}, {0, 0, 1920, 1080}, 2.0)};
    // x = 1000 is past the screen's right edge at 960, but its factor of 2 still applies: (1000,
    // 100) becomes (2000, 200). The result is not pulled back inside the 1920 px width.
    QCOMPARE(kv::physicalCursorPos(list), QPoint(2000, 200));
    const QList<ScreenInfo> inside{screen("a", {0, 0, 1920, 1080}, {0, 0, 3840, 2160}, 2.0)};
    QCOMPARE(kv::physicalCursorPos(inside), QPoint(2000, 200));
}

void TestScreens::forwardWheelReachesAnotherProgram()
{
    kv::test::FixtureProcess client("kv_fixture_xclient", {"200", "150", "300", "200"});
    QVERIFY(!client.waitFor("ready").isEmpty());
    // Real clicks (not synthetic), at the point.
    QVERIFY(kv::win::forwardWheel(QPoint(250, 170), -2));
    // A step of -2 arrives as two presses of button 5, wheel down in X11; positive steps arrive as
    // button 4. The client's corner is (200,150), so the point (250,170) is (50,20) inside it.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(client.waitFor("button"), QStringList({"button", "5", "50", "20", "250", "170", "0"}));
    // The last pixel inside the client: 200 + 299 and 150 + 199.
    QVERIFY(kv::win::forwardWheel(QPoint(499, 349), 1));
    QCOMPARE(client.waitFor("button"), QStringList({"button", "4", "299", "199", "499", "349", "0"}));

    // Through one of our windows over it, which takes the mouse again after.
    QWidget own;
    // Bypassing the window manager keeps the window frameless and exactly where it is put, over
    // the client's point (350,250).
    own.setWindowFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    own.setGeometry(300, 200, 100, 100);
    own.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));
    QVERIFY(kv::win::forwardWheel(QPoint(350, 250), 1));
    QCOMPARE(client.waitFor("button"), QStringList({"button", "4", "150", "100", "350", "250", "0"}));
    struct PressCounter : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Adds 1 for a mouse press and 0 for other events; returning false lets the event go
            // on to the widget.
            presses += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter;
    own.installEventFilter(&counter);
    kv::test::xdoClick({350, 250});
    QTRY_COMPARE(counter.presses, 1);
    // The click must have stopped at our window: the client hears nothing for 200 ms.
    QVERIFY(client.waitFor("button", 200).isEmpty());
}

void TestScreens::forwardWheelWithoutTarget()
{
    // Nothing but the root under the point.
    QVERIFY(!kv::win::forwardWheel(QPoint(1900, 1060), 1));
    // Our own window is never the target.
    QWidget own;
    own.setGeometry(1500, 700, 300, 300);
    own.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));
    QVERIFY(!kv::win::forwardWheel(own.geometry().center(), 1));
}

void TestScreens::moveWindowNoActivate()
{
    kv::test::FixtureWindow active({"--plain", "--title", "Active", "--rect", "600,100,200,200"});
    kv::test::FixtureWindow moved({"--plain", "--title", "Moved", "--rect", "100,100,200,200"});
    QVERIFY(active.isReady() && moved.isReady());
    // The move can only be shown not to activate if another window is known to be active first.
    kv::test::xdotool({"windowactivate", "--sync", QString::number(active.id())});
    const QString before = kv::test::toolOutput("xdotool", {"getactivewindow"});
    QCOMPARE(before, QString::number(active.id()));

    kv::win::moveWindowNoActivate(moved.id(), QPoint(333, 222));
    // xwininfo: the client's own top-left (xdotool adds the frame offset).
    const auto position = [&] { return kv::test::toolOutput("xwininfo", {"-id", QString::number(moved.id())}); };
    QTRY_VERIFY2(position().contains("Absolute upper-left X:  333") && position().contains("Absolute upper-left Y:  222"),
                 qPrintable(position()));
    // Compared only once the move has taken effect, so an activation that came with it would show.
    QCOMPARE(kv::test::toolOutput("xdotool", {"getactivewindow"}), before);

    // A window the WM does not manage (override-redirect) moves too.
    kv::test::FixtureProcess bare("kv_fixture_xclient", {"10", "10", "50", "50"});
    const QStringList ready = bare.waitFor("ready");
    QVERIFY(!ready.isEmpty());
    kv::win::moveWindowNoActivate(ready[1].toUInt(), QPoint(444, 111));
    const auto barePosition = [&] { return kv::test::toolOutput("xwininfo", {"-id", ready[1]}); };
    QTRY_VERIFY2(barePosition().contains("Absolute upper-left X:  444")
                     && barePosition().contains("Absolute upper-left Y:  111"),
                 qPrintable(barePosition()));

    // Nothing is compared after these two; the test passes if both calls return and the program
    // lives on.
    kv::win::moveWindowNoActivate(0, QPoint(1, 1));          // ignored
    kv::win::moveWindowNoActivate(0x7ffffff0, QPoint(1, 1)); // no such window: ignored
}

QTEST_MAIN(TestScreens)
#include "test_screens.moc"
