/*
 * Runs the window detector against a live X server: fixture programs put real windows on the
 * screen, xprop and xdotool change them, and the detector's answers are compared with what was set
 * up. A typical test waits until a change shows in X properties, starts capturing log messages,
 * takes a snapshot, and then reads either the debug line of one window or the detector's window
 * list and point look-ups. The waiting comes first because a snapshot is a fixed picture that
 * later look-ups go by. Control look-ups are tried with AT-SPI answering, scaled, switched off,
 * faked and hung. The last test holds the whole X server to show that reading ahead does not block
 * the event loop.
 */
#include "FakeAccessibilityTree.h"
#include "ExternalTool.h"
#include "FixtureWindow.h"
#include "TestSupport.h"
#include "platform/X11WindowDetector.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

#include <signal.h>

using kv::test::FixtureWindow;
using kv::test::toolOutput;
using kv::test::xdotool;

namespace {

// Lower case and without leading zeros, so 255 gives 0xff. The same spelling has to match both the
// detector's debug lines and the window ids xprop prints for the root window.
QString hex(quint32 id)
{
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

// A plain substring test on xprop's output, which also holds the property's name and type. The
// callers therefore pass text that the output would not contain before the change.
bool propertyShows(quint32 id, const QString& property, const QString& text)
{
    return toolOutput("xprop", {"-id", QString::number(id), property}).contains(text);
}

// The snapshot's debug line for a window, found by its id, without its time.
QString debugLine(const QStringList& lines, quint32 id)
{
    // The space after the id ends it, so looking for 0x1a does not stop at a line about 0x1a0. The
    // first match wins, so a log that spans two snapshots gives the older line unless it is
    // cleared in between.
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("hwnd=%1 ").arg(hex(id))))
            return line.mid(line.indexOf("[platform] "));
    // A window that was not logged gives an empty string, which contains none of the expected
    // texts and so fails the caller's check.
    return {};
}

QString debugLine(const kv::test::MessageCapture& log, quint32 id)
{
    return debugLine(log.lines(), id);
}

// Snapshots until AT-SPI knows the fixture (it registers shortly after it
// shows) and the point finds a control.
std::optional<kv::WindowInfo> controlOnceRegistered(kv::win::X11WindowDetector& detector, QPoint p)
{
    // Keeps the last answer, which may be empty or a top-level record if no control turned up;
    // callers have to test both the optional and isControl.
    std::optional<kv::WindowInfo> found;
    // At most 50 look-ups with 49 pauses of 100 ms between them, so about 4.9 s of waiting plus
    // the time of the look-ups themselves.
    for (int attempt = 0; attempt < 50 && !(found && found->isControl); ++attempt) {
        if (attempt)
            QTest::qWait(100);
        // Taken anew on each attempt, because a window marked slow stays so for the rest of its
        // snapshot and would not be asked again.
        detector.snapshot({});
        found = detector.windowAt(p, true);
    }
    return found;
}

// Only ends a hang.
constexpr int kHangMs = 60000;

// Holds the X server for its own connection alone (every other client's
// requests wait) until released; a watchdog lets go after a minute, so a
// test that blocks on the server meanwhile fails instead of hanging.
class ServerGrab {
public:
    // Returns only when the grab is in force, with the watchdog already running. The thread is
    // started in the body, after the mutex, the condition and held_ exist, since it uses them at
    // once.
    ServerGrab()
        : c_(xcb_connect(nullptr, nullptr))
    {
        // Only queues the request. Waiting for the reply to the next one sends both and proves
        // that the server, which handles a connection's requests in order, has taken the grab.
        xcb_grab_server(c_);
        // Answered once the grab is in force.
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        // The one place that ungrabs: the wait ends on release() or after kHangMs, and either way
        // the mutex is held again when letGo() runs. The predicate also covers a release() that
        // comes before the thread starts waiting.
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::milliseconds(kHangMs), [this] { return !held_; });
            letGo();
        });
    }
    // The order matters: the watchdog still uses the connection to ungrab, so it must be joined
    // before the connection is closed. Without the release() first, the join would last until the
    // time-out.
    ~ServerGrab()
    {
        release();
        watchdog_.join();
        xcb_disconnect(c_);
    }
    // Turns false on release() and also when the watchdog gives up, so a test can tell whether the
    // server was still held when its wait ended.
    bool held() const
    {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // Only sets the flag and wakes the watchdog, which does the ungrabbing on its own thread. The
    // server may thus still be held for a moment after this returns; joining in the destructor
    // closes that gap.
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

private:
    // Call with mutex_ held. After a time-out nobody has cleared held_ yet, so it is done here for
    // held() to report the truth.
    void letGo()
    {
        held_ = false;
        xcb_ungrab_server(c_);
        // xcb buffers requests; without the flush the ungrab could stay in this process while the
        // other clients go on waiting.
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    // Guards held_, which the test's thread and the watchdog both use; mutable so that held() can
    // be const.
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = true;
    std::thread watchdog_;
};

} // namespace

// Qt Test calls these slots by name: initTestCase once at the start, cleanup after each test
// function or data row, and a slot ending in _data to supply the rows of its namesake. The class
// is declared in a source file, so the generated moc code is included at the end.
class TestDetector : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void snapshotFilters();
    void titleFromWmName();
    void overlapFollowsTheSnapshot();
    void changesBetweenSnapshotsAreSeen_data();
    void changesBetweenSnapshotsAreSeen();
    void controlOverAtspi();
    void controlOfAScaledProgram();
    void disableSwitch_data();
    void disableSwitch();
    void childWindowsWithoutAtspi();
    void hungApplication();
    void ownWindowsAreNotAsked();
    void readAheadLeavesTheGuiThreadFree();
};

void TestDetector::initTestCase()
{
    // Read once per process, at the first snapshot.
    qputenv("KV_DEBUG_WINDOWS", "1");
    // The tests for windows on another desktop send them to desktop 1, the second one counting
    // from 0. Output that is not a number reads as 0 and also leads to the request for two.
    if (toolOutput("xdotool", {"get_num_desktops"}).toInt() < 2)
        xdotool({"set_num_desktops", "2"});
}

// Also runs after a failed check has left a test early, so a switch set by one test cannot reach
// the detectors of the next.
void TestDetector::cleanup()
{
    qunsetenv("KV_DISABLE_UIA");
}

// Seven windows, each in a different state, in one snapshot: two must be kept and five filtered,
// each with its own reason in the debug line. The exact counts need a display without further
// windows that the detector would list.
void TestDetector::snapshotFilters()
{
    FixtureWindow normal({"--plain", "--title", "Normal", "--rect", "50,50,300,200"});
    FixtureWindow minimized({"--plain", "--title", "Mini", "--rect", "400,50,200,200"});
    FixtureWindow tool({"--plain", "--tool", "--title", "Tool", "--rect", "700,50,200,200"});
    FixtureWindow elsewhere({"--plain", "--title", "Desk2", "--rect", "50,400,200,200"});
    FixtureWindow excluded({"--plain", "--title", "Excluded", "--rect", "400,400,200,200"});
    FixtureWindow shadow({"--plain", "--title", "Shadow", "--rect", "700,400,200,200"});
    FixtureWindow everywhere({"--plain", "--title", "AllDesks", "--rect", "1000,400,200,200"});
    for (const FixtureWindow* f : {&normal, &minimized, &tool, &elsewhere, &excluded, &shadow, &everywhere})
        QVERIFY(f->isReady());
    xdotool({"windowminimize", "--sync", QString::number(minimized.id())});
    xdotool({"set_desktop_for_window", QString::number(elsewhere.id()), "1"});
    // 0xFFFFFFFF: shown on every desktop.
    xdotool({"set_desktop_for_window", QString::number(everywhere.id()), "-1"});
    // Client-side shadows wider than the window leave nothing visible.
    kv::test::runTool("xprop", {"-id", QString::number(shadow.id()), "-f", "_GTK_FRAME_EXTENTS", "32c", "-set",
                      "_GTK_FRAME_EXTENTS", "150,150,150,150"});
    // The window manager acts on these requests in its own time, so the snapshot has to wait until
    // the properties show the result.
    QTRY_VERIFY(propertyShows(minimized.id(), "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"));
    QTRY_VERIFY(propertyShows(elsewhere.id(), "_NET_WM_DESKTOP", "= 1"));
    // The -1 given to xdotool comes back as the unsigned 32-bit value 4294967295, which is
    // 0xFFFFFFFF.
    QTRY_VERIFY(propertyShows(everywhere.id(), "_NET_WM_DESKTOP", "= 4294967295"));
    QTRY_VERIFY(propertyShows(shadow.id(), "_GTK_FRAME_EXTENTS", "150"));

    // Must exist before the snapshot, whose debug lines it collects.
    kv::test::MessageCapture log;
    kv::win::X11WindowDetector detector;
    detector.snapshot({excluded.id()});

    // The expected texts include the padding around the verdict, so they match the verdict column
    // rather than a title that happens to hold the same word.
    const struct {
        const FixtureWindow* window;
        QString expected;
    } cases[] = {
        {&normal, "  kept     "},
        {&minimized, "  filtered [minimized] "},
        {&tool, "  filtered [tool window] "},
        {&elsewhere, "  filtered [other desktop] "},
        {&excluded, "  filtered [excluded by caller] "},
        {&shadow, "  filtered [empty bounds] "},
        {&everywhere, "  kept     "},
    };
    for (const auto& c : cases) {
        const QString line = debugLine(log, c.window->id());
        QVERIFY2(line.contains(c.expected), qPrintable(c.expected + " <> " + line));
    }
    QVERIFY(debugLine(log, normal.id()).contains("title='Normal'"));
    // A filtered window is logged with an empty rectangle here, although the fixture was given
    // 200x200.
    QVERIFY(debugLine(log, minimized.id()).contains("rect=0,0 0x0"));
    QVERIFY(log.contains("KV_DEBUG_WINDOWS: enumerating top-level windows"));

    const QList<kv::WindowInfo> kept = detector.windows();
    QCOMPARE(kept.size(), 2);
    // The list follows the stacking order, which this test does not fix, so the index of the
    // normal window is looked up and the other one must be 1 - at.
    const qsizetype at = kept[0].window == kv::NativeWindow(normal.id()) ? 0 : 1;
    QCOMPARE(kept[at].window, kv::NativeWindow(normal.id()));
    QCOMPARE(kept[1 - at].window, kv::NativeWindow(everywhere.id()));
    QCOMPARE(kept[at].title, QString("Normal"));
    QCOMPARE(kept[at].className, QString("kv_fixture_window")); // Qt names the class after the program
    // Counted from the debug lines first, so the summary line is checked against the lines
    // themselves; the fixed number 5 is compared last.
    const int filtered = int(log.lines().filter("  filtered [").size());
    QVERIFY(log.contains(QStringLiteral("window snapshot: 2 windows (%1 filtered out)").arg(filtered)));
    QCOMPARE(filtered, 5);
}

// Windows of older toolkits have no _NET_WM_NAME (or an empty one): WM_NAME
// names them, kept or, in the debug lines, filtered.
void TestDetector::titleFromWmName()
{
    const struct {
        QString rect;
        bool minimize;
        bool emptyNetName; // else removed
        QString wmName;
        QString expected;
    } cases[] = {
        {"50,50,300,200", false, false, "Legacy kept", "  kept     "},
        {"400,50,200,200", true, false, "Legacy minimized", "  filtered [minimized] "},
        {"700,50,200,200", false, true, "Legacy empty", "  kept     "},
    };
    // Keeps the fixtures open until the end of the test; they have to be there for the snapshot.
    std::vector<std::unique_ptr<FixtureWindow>> windows;
    for (const auto& c : cases) {
        windows.push_back(
            std::make_unique<FixtureWindow>(QStringList{"--plain", "--title", "Modern", "--rect", c.rect}));
        const QString id = QString::number(windows.back()->id());
        QVERIFY(windows.back()->isReady());
        if (c.minimize)
            QVERIFY(xdotool({"windowminimize", "--sync", id}));
        // The two ways of having no usable name: the property is present with an empty value, or
        // it is gone altogether.
        const QStringList netName = c.emptyNetName
            ? QStringList{"-id", id, "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", ""}
            : QStringList{"-id", id, "-remove", "_NET_WM_NAME"};
        const QStringList wmName{"-id", id, "-f", "WM_NAME", "8s", "-set", "WM_NAME", c.wmName};
        for (const QStringList& args : {netName, wmName}) {
            const kv::test::ToolRun run = kv::test::runTool("xprop", args);
            QVERIFY2(run.ok(), qPrintable(run.describe()));
        }
        // Both halves are awaited: the old-style name has arrived and the fixture's own title no
        // longer shows in _NET_WM_NAME. If that title were still there, the fallback would not be
        // tested.
        QTRY_VERIFY(propertyShows(windows.back()->id(), "WM_NAME", c.wmName));
        QTRY_VERIFY(!propertyShows(windows.back()->id(), "_NET_WM_NAME", "Modern"));
    }

    kv::test::MessageCapture log;
    kv::win::X11WindowDetector detector;
    detector.snapshot({});

    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString line = debugLine(log, windows[i]->id());
        QVERIFY2(line.contains(cases[i].expected) && line.contains("title='" + cases[i].wmName + "'"),
                 qPrintable(line));
    }
    QStringList keptTitles;
    for (const kv::WindowInfo& w : detector.windows())
        keptTitles.append(w.title);
    // Sorted because the detector's order is that of the stack. The minimized window must be
    // missing, though its debug line above carries its title.
    keptTitles.sort();
    QCOMPARE(keptTitles, QStringList({"Legacy empty", "Legacy kept"}));
}

void TestDetector::overlapFollowsTheSnapshot()
{
    FixtureWindow a({"--plain", "--title", "A", "--rect", "400,400,300,200"});
    FixtureWindow b({"--plain", "--title", "B", "--rect", "500,450,300,200"});
    QVERIFY(a.isReady() && b.isReady());
    xdotool({"windowactivate", "--sync", QString::number(b.id())});
    kv::win::X11WindowDetector detector;
    detector.snapshot({});
    // A was asked to cover x 400 to 699 and y 400 to 599, B x 500 to 799 and y 450 to 649, so this
    // point lies in both and the stacking order decides.
    const QPoint overlap(600, 500);
    QCOMPARE(detector.windowAt(overlap, false)->window, kv::NativeWindow(b.id()));
    // The WM's title bar above the client belongs to the window.
    const QPoint titleBar(b.geometry().x() + 150, b.geometry().y() - 5);
    QCOMPARE(detector.windowAt(titleBar, false)->window, kv::NativeWindow(b.id()));
    // No window covers this point, and the answer must then be empty.
    QVERIFY(!detector.windowAt(QPoint(1900, 1070), false));

    // Raising A later changes nothing until the next snapshot.
    xdotool({"windowactivate", "--sync", QString::number(a.id())});
    QCOMPARE(detector.windowAt(overlap, false)->window, kv::NativeWindow(b.id()));
    detector.snapshot({});
    QCOMPARE(detector.windowAt(overlap, false)->window, kv::NativeWindow(a.id()));
}

// One detector lives for the whole program and keeps window properties
// between snapshots: each change made between two snapshots must show in the
// second exactly as a fresh detector sees it.
void TestDetector::changesBetweenSnapshotsAreSeen_data()
{
    QTest::addColumn<bool>("readAhead");
    QTest::newRow("after a snapshot") << false;
    // The program reads ahead once it has started: the user's first snip is
    // then a snapshot of what changed since.
    QTest::newRow("after reading ahead") << true;
}

// Each case has a window of its own. All are looked at once, all are changed, then the detector
// under test and a new one take a snapshot each, and their debug lines and window lists must
// agree.
void TestDetector::changesBetweenSnapshotsAreSeen()
{
    QFETCH(bool, readAhead);
    const auto prop = [](const QStringList& args) { return kv::test::runTool("xprop", args).ok(); };
    // An empty property means there is nothing to wait for: moves and sizes are not properties,
    // and xdotool's --sync waits for them. In the class case only the first of WM_CLASS's two
    // strings is set, so the class, which is the second, becomes empty.
    const struct {
        const char* name;
        std::function<bool(const QString& id)> before; // may be null
        std::function<bool(const QString& id)> change;
        QString property, settled; // waited for in xprop's output after the change
        QString expected;          // in the window's debug line after the change
    } cases[] = {
        {"title", nullptr,
         [&](const QString& id) { return prop({"-id", id, "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", "Renamed"}); },
         "_NET_WM_NAME", "Renamed", "  kept     "},
        {"title from WM_NAME",
         [&](const QString& id) {
             return prop({"-id", id, "-remove", "_NET_WM_NAME"})
                 && prop({"-id", id, "-f", "WM_NAME", "8s", "-set", "WM_NAME", "Old name"});
         },
         [&](const QString& id) { return prop({"-id", id, "-f", "WM_NAME", "8s", "-set", "WM_NAME", "New name"}); },
         "WM_NAME", "New name", "title='New name'"},
        {"class", nullptr,
         [&](const QString& id) { return prop({"-id", id, "-f", "WM_CLASS", "8s", "-set", "WM_CLASS", "other"}); },
         "WM_CLASS", "\"other\"", "class=''"},
        {"minimized", nullptr, [](const QString& id) { return xdotool({"windowminimize", "--sync", id}); },
         "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "  filtered [minimized] "},
        {"restored", [](const QString& id) { return xdotool({"windowminimize", "--sync", id}); },
         [](const QString& id) { return xdotool({"windowactivate", "--sync", id}); }, "WM_STATE", "Normal",
         "  kept     "},
        {"other desktop", nullptr, [](const QString& id) { return xdotool({"set_desktop_for_window", id, "1"}); },
         "_NET_WM_DESKTOP", "= 1", "  filtered [other desktop] "},
        {"tool window", nullptr,
         [&](const QString& id) {
             return prop({"-id", id, "-f", "_NET_WM_WINDOW_TYPE", "32a", "-set", "_NET_WM_WINDOW_TYPE",
                          "_NET_WM_WINDOW_TYPE_UTILITY"});
         },
         "_NET_WM_WINDOW_TYPE", "UTILITY", "  filtered [tool window] "},
        {"shadow", nullptr,
         [&](const QString& id) {
             return prop({"-id", id, "-f", "_GTK_FRAME_EXTENTS", "32c", "-set", "_GTK_FRAME_EXTENTS", "150,150,150,150"});
         },
         "_GTK_FRAME_EXTENTS", "150", "  filtered [empty bounds] "},
        {"resized", nullptr, [](const QString& id) { return xdotool({"windowsize", "--sync", id, "120", "90"}); },
         "", "", "  kept     "},
        {"moved", nullptr, [](const QString& id) { return xdotool({"windowmove", "--sync", id, "1500", "700"}); },
         "", "", "  kept     "},
    };
    std::vector<std::unique_ptr<FixtureWindow>> windows;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Five columns 230 px apart and rows 300 px apart: case 6 starts at 270,360. With windows
        // 200 px wide the columns stay 30 px apart.
        const QString rect = QStringLiteral("%1,%2,200,150").arg(40 + 230 * int(i % 5)).arg(60 + 300 * int(i / 5));
        windows.push_back(std::make_unique<FixtureWindow>(QStringList{"--plain", "--title", "Kept", "--rect", rect}));
        QVERIFY(windows.back()->isReady());
        if (cases[i].before)
            QVERIFY2(cases[i].before(QString::number(windows.back()->id())), cases[i].name);
    }
    // Present at the first look and closed before the second, to show that a kept record does not
    // outlive its window.
    auto closed = std::make_unique<FixtureWindow>(QStringList{"--plain", "--title", "Closed", "--rect", "700,700,200,150"});
    QVERIFY(closed->isReady());
    QWidget own; // a window of this program, renamed just before the snapshot
    own.setWindowTitle("Own");
    own.setGeometry(1300, 800, 200, 150);
    own.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));

    kv::test::MessageCapture log;
    kv::win::X11WindowDetector detector;
    kv::win::X11WindowDetector firstLook; // what was there, when the detector only read ahead
    // Here the detector under test gets no snapshot before the changes, as that would hide a fault
    // in reading ahead; firstLook supplies the earlier debug lines instead.
    if (readAhead)
        detector.prepare();
    (readAhead ? firstLook : detector).snapshot({});
    QStringList first;
    for (const auto& w : windows)
        first.append(debugLine(log, w->id()));
    // Proves that the window was listed at first; otherwise its absence later would show nothing.
    QVERIFY(!debugLine(log, closed->id()).isEmpty());
    const QList<kv::WindowInfo> firstWindows = (readAhead ? firstLook : detector).windows();

    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString id = QString::number(windows[i]->id());
        QVERIFY2(cases[i].change(id), cases[i].name);
        if (!cases[i].property.isEmpty())
            QTRY_VERIFY2(propertyShows(windows[i]->id(), cases[i].property, cases[i].settled), cases[i].name);
    }
    closed.reset();
    FixtureWindow late({"--plain", "--title", "Late", "--rect", "1000,700,200,150"});
    QVERIFY(late.isReady());
    // The first window goes from the bottom of the stack to the top.
    QVERIFY(xdotool({"windowactivate", "--sync", QString::number(windows[0]->id())}));
    // _NET_CLIENT_LIST_STACKING runs from bottom to top, so the raised window has to be the last
    // id in the output.
    QTRY_VERIFY(toolOutput("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).endsWith(hex(windows[0]->id())));
    // Nothing is awaited between this and the snapshot, so the snapshot itself has to find the new
    // title.
    own.setWindowTitle("Own renamed");

    // Cleared before each of the two snapshots, since debugLine() returns the first match and
    // would otherwise find an older line.
    log.clear();
    detector.snapshot({});
    const QStringList kept = log.lines();
    const QList<kv::WindowInfo> second = detector.windows();
    log.clear();
    // Has kept nothing from before, so what it reads is the measure for the other detector.
    kv::win::X11WindowDetector fresh;
    fresh.snapshot({});
    const QStringList truth = log.lines();

    QStringList wrong; // every row that fails, not only the first
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString line = debugLine(kept, windows[i]->id());
        const QString expected = debugLine(truth, windows[i]->id());
        // Three ways to fail: the line did not change at all, it differs from the fresh
        // detector's, or both agree but without the expected effect.
        if (line == first[int(i)] || line != expected || !line.contains(cases[i].expected)) {
            wrong.append(cases[i].name);
            qWarning("%s: before %s\n after %s\n fresh %s", cases[i].name, qPrintable(first[int(i)]),
                     qPrintable(line), qPrintable(expected));
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
    // Turns the records into text so that a failed comparison prints them. The order counts too,
    // so a wrong stacking order also fails.
    const auto describeAll = [](const QList<kv::WindowInfo>& list) {
        QStringList out;
        for (const kv::WindowInfo& w : list)
            out.append(QStringLiteral("%1 %2 '%3' '%4'").arg(hex(quint32(w.window))).arg(
                QStringLiteral("%1,%2 %3x%4").arg(w.rect.x()).arg(w.rect.y()).arg(w.rect.width()).arg(w.rect.height()),
                w.title, w.className));
        return out;
    };
    QCOMPARE(describeAll(second), describeAll(fresh.windows()));
    // The list starts with the topmost window. This one was raised between the snapshots, and the
    // next check makes sure that it was not on top before.
    QCOMPARE(second.first().window, kv::NativeWindow(windows[0]->id()));
    QVERIFY(firstWindows.first().window != kv::NativeWindow(windows[0]->id()));
    // A window that is not listed gives a marker text, so the comparison fails with a readable
    // message.
    const auto titleOf = [&](quint64 id) {
        for (const kv::WindowInfo& w : second)
            if (w.window == id)
                return w.title;
        return QStringLiteral("(absent)");
    };
    QCOMPARE(titleOf(own.winId()), QString("Own renamed"));
    QCOMPARE(titleOf(late.id()), QString("Late"));
}

void TestDetector::controlOverAtspi()
{
    FixtureWindow f({"--title", "Controls", "--rect", "100,100,400,300"});
    QVERIFY(f.isReady());
    kv::win::X11WindowDetector detector;
    const auto button = controlOnceRegistered(detector, f.button().center());
    QVERIFY(button && button->isControl);
    QCOMPARE(button->title, QString("OK"));
    QCOMPARE(button->className, QString("Button"));
    QCOMPARE(button->rect, f.button());
    // A control found over AT-SPI carries the id of its top-level window, unlike one found as a
    // child X window, which carries its own.
    QCOMPARE(button->window, kv::NativeWindow(f.id()));

    // A fresh snapshot: on a loaded machine the first look-up may have taken
    // long enough to mark the window slow for the rest of this one.
    const auto text = controlOnceRegistered(detector, f.button().bottomLeft() + QPoint(20, 60));
    QVERIFY(text && text->isControl);
    QVERIFY(f.geometry().contains(text->rect));
    QVERIFY(!text->rect.intersects(f.button()));

    // The same point without asking for controls must give the top-level record, even though a
    // control was just found there.
    const auto top = detector.windowAt(f.button().center(), false);
    QVERIFY(top && !top->isControl);
    QCOMPARE(top->window, kv::NativeWindow(f.id()));
}

void TestDetector::controlOfAScaledProgram()
{
    // Qt scaled by 2 reports logical pixels, to the fixture's own output
    // and to AT-SPI alike; the detector answers in physical pixels.
    FixtureWindow f({"--title", "Scaled", "--rect", "100,100,300,200"}, {"QT_SCALE_FACTOR=2"});
    QVERIFY(f.isReady());
    // Position and size are doubled separately: a button of 100x30 at 110,110 becomes 200x60 at
    // 220,220. Doubling the corners would be off by one, as QRect's bottom right corner lies at
    // top left plus size minus one.
    const QRect physicalButton(f.button().topLeft() * 2, f.button().size() * 2);
    kv::win::X11WindowDetector detector;
    const auto button = controlOnceRegistered(detector, physicalButton.center());
    QVERIFY(button && button->isControl);
    QCOMPARE(button->title, QString("OK"));
    QCOMPARE(button->rect, physicalButton);
}

// The row with 2 shows that not just any number switches control detection off, and the last row
// that text does not either.
void TestDetector::disableSwitch_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("2") << QByteArray("2") << false;
    QTest::newRow("not a number") << QByteArray("yes") << false;
}

void TestDetector::disableSwitch()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, disabled);
    FixtureWindow f({"--plain", "--title", "Switch", "--rect", "100,100,300,200"});
    QVERIFY(f.isReady());
    qputenv("KV_DISABLE_UIA", value);
    auto tree = std::make_unique<kv::test::FakeAccessibilityTree>();
    // The detector takes over the tree below; this pointer stays good as long as the detector
    // lives, which here is to the end of the test.
    auto* fake = tree.get();
    const QPoint p = f.geometry().center();
    // A 40x40 element centred on the point that is looked up, so it is hit whenever the tree is
    // asked.
    fake->elements = {{QRect(p - QPoint(20, 20), QSize(40, 40)), -1, "fake", "", 50000, ""}};
    kv::win::X11WindowDetector detector(std::move(tree));
    qunsetenv("KV_DISABLE_UIA"); // read at construction only
    // Capturing starts after the constructor, so the message counted at the end has to come from a
    // snapshot or a look-up.
    kv::test::MessageCapture log;
    detector.snapshot({});
    detector.snapshot({}); // the set-up waits for the first control look-up
    QCOMPARE(fake->initializations, 0);
    const auto first = detector.windowAt(p, true);
    const auto second = detector.windowAt(p, true);
    QVERIFY(first && second);
    QCOMPARE(first->isControl, !disabled);
    // Two look-ups but one set-up; with the switch on the tree is not even initialized.
    QCOMPARE(fake->initializations, disabled ? 0 : 1);
    // Logged once, however many snapshots and look-ups follow.
    QCOMPARE(int(log.lines().filter("AT-SPI control detection disabled").size()), disabled ? 1 : 0);
}

void TestDetector::childWindowsWithoutAtspi()
{
    FixtureWindow f({"--native", "--title", "Native", "--rect", "100,100,400,300"});
    QVERIFY(f.isReady());
    // Stays set until cleanup(), so the detector has only the X window tree to find a control in.
    qputenv("KV_DISABLE_UIA", "1");
    kv::win::X11WindowDetector detector;
    detector.snapshot({});
    const auto child = detector.windowAt(f.button().center(), true);
    QVERIFY(child && child->isControl);
    // Without AT-SPI the control is a child X window and is reported under its own id.
    QVERIFY(child->window != kv::NativeWindow(f.id()));
    QCOMPARE(child->rect, f.button());
    // In the layout's margin: no child window there, the top-level record.
    const auto top = detector.windowAt(f.geometry().topLeft() + QPoint(3, 3), true);
    QVERIFY(top && !top->isControl);
    QCOMPARE(top->window, kv::NativeWindow(f.id()));
}

void TestDetector::hungApplication()
{
    FixtureWindow f({"--title", "Hung", "--rect", "100,100,400,300"});
    QVERIFY(f.isReady());
    {
        // Shows that the program answers while it runs. Without this, a missing control further
        // down could just mean that it had not registered yet.
        kv::win::X11WindowDetector warmUp;
        const auto found = controlOnceRegistered(warmUp, f.button().center());
        QVERIFY(found && found->isControl);
    }
    // Stops the process while its windows stay on the X server: the snapshot still finds them, but
    // AT-SPI calls get no answer.
    kill(pid_t(f.pid()), SIGSTOP);
    kv::test::MessageCapture log;
    // A new detector, so that the first look-up really asks the stopped program and its time can
    // be measured.
    kv::win::X11WindowDetector detector;
    detector.snapshot({});
    QElapsedTimer clock;
    clock.start();
    const auto result = detector.windowAt(f.button().center(), true);
    const qint64 first = clock.elapsed();
    const auto again = detector.windowAt(f.button().center(), true);
    // Must come before the checks: a failed QVERIFY leaves the function at once and the fixture
    // would stay stopped.
    kill(pid_t(f.pid()), SIGCONT);
    QVERIFY(result && !result->isControl);
    QVERIFY(again && !again->isControl);
    // Bounded by the short call time-out, far below D-Bus's default of 25 s;
    // the margin is for a loaded machine.
    QVERIFY2(first < 2000, qPrintable(QString::number(first)));
    // The window was marked slow, so the second look-up did not ask again.
    QCOMPARE(int(log.lines().filter(QStringLiteral("AT-SPI skipped for window ")).size()), 1);
}

void TestDetector::ownWindowsAreNotAsked()
{
    // This process answers AT-SPI too (see main); a pinned image is one of
    // our windows that the overlay does not exclude.
    QWidget own;
    own.setWindowTitle("Own");
    own.setGeometry(1300, 600, 300, 200);
    auto* button = new QPushButton("Mine", &own);
    button->setGeometry(20, 20, 120, 40);
    own.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));
    QTest::qWait(300);
    kv::test::MessageCapture log;
    kv::win::X11WindowDetector detector;
    detector.snapshot({});
    // The point lies on a button, yet the top-level record is expected, since controls in windows
    // of this process are not looked up.
    const auto hit = detector.windowAt(button->mapToGlobal(button->rect().center()), true);
    QVERIFY(hit && !hit->isControl);
    QCOMPARE(hit->window, kv::NativeWindow(own.winId()));
    // Asking ourselves would block this thread until the call time-out.
    QVERIFY(!log.contains("AT-SPI skipped"));
}

// The first read of every window takes tens of milliseconds with hundreds
// of windows: it runs on a worker while the event loop goes on, here while
// the X server answers nobody else, and the next snapshot finds its windows.
void TestDetector::readAheadLeavesTheGuiThreadFree()
{
    FixtureWindow window({"--plain", "--title", "Ahead", "--rect", "300,300,200,150"});
    QVERIFY(window.isReady());
    kv::test::MessageCapture log;
    kv::win::X11WindowDetector detector;
    QFutureWatcher<void> readAhead;
    // Set up before the watcher gets its future, so the finished signal cannot be missed.
    QSignalSpy done(&readAhead, &QFutureWatcherBase::finished);
    {
        // Taken before prepare(), so the worker's requests get no reply while this block runs.
        // Leaving the block, also through a failed check, frees the server.
        ServerGrab grab;
        detector.prepare();
        bool served = false;
        // Fires only when the event loop turns. Had prepare() waited for the server, it would not
        // fire until the watchdog let go.
        QTimer::singleShot(0, this, [&served] { served = true; });
        QTRY_VERIFY_WITH_TIMEOUT(served, kHangMs);
        // The timer would also be served after the watchdog's time-out; only a grab that is still
        // held proves that the loop ran in the meantime.
        QVERIFY2(grab.held(), "the read-ahead held the GUI thread until the server was free");
        // The reading must still be under way. If it had finished, it would not have needed the
        // server and the test would show nothing.
        QVERIFY(!detector.readAhead().isFinished());
        readAhead.setFuture(detector.readAhead());
    }
    // wait() waits for a further signal, so one that has already arrived has to be counted first
    // or the wait would run to its time-out.
    QVERIFY(done.count() == 1 || done.wait(kHangMs));
    QVERIFY(log.contains(QStringLiteral("window list read ahead: ")));

    detector.snapshot({});
    QVERIFY(!debugLine(log, window.id()).isEmpty());
    const QList<kv::WindowInfo> found = detector.windows();
    QVERIFY(std::any_of(found.cbegin(), found.cend(),
                        [&](const kv::WindowInfo& w) { return w.window == kv::NativeWindow(window.id()); }));
}

// Written out because the variable has to be set before QApplication is created; it turns on Qt's
// accessibility support even if no assistive program is running. The result of qExec is not 0 if a
// test failed, and becomes the exit code.
int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    TestDetector test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_detector.moc"
