/*
 * Feeds made-up accessibility trees to the search for the control under a point, and checks which
 * element it settles on and when it leaves a window alone. The look-up answers with element 0, and
 * the search climbs through parent indices until an element qualifies. The set of slow windows
 * belongs to the caller, who passes it into the search and empties it to have a window asked
 * again. A separate table covers the names given to control type numbers.
 */
#include "FakeAccessibilityTree.h"
#include "TestSupport.h"
#include "platform/ControlWalk.h"

#include <QtTest>

using kv::test::FakeAccessibilityTree;
using kv::test::FakeElement;

namespace {

// A 400x300 window at (100,100); the point is (150,150).
kv::win::TopLevelWindow window()
{
    kv::win::TopLevelWindow w;
    w.info = {0x42, "Window", "Fixture", QRect(100, 100, 400, 300), false};
    w.client = w.info.rect;
    return w;
}

const QPoint kPoint(150, 150);

} // namespace

// The data table keeps its values in QVariants, which have to know this list type.
Q_DECLARE_METATYPE(QList<FakeElement>)

class TestDetectorWalk : public QObject {
    Q_OBJECT
private slots:
    void walk_data();
    void walk();
    void controlTypeNames_data();
    void controlTypeNames();
    void slowWindowIsSkippedUntilCleared();
};

void TestDetectorWalk::walk_data()
{
    QTest::addColumn<QList<FakeElement>>("elements"); // element 0 is under the point; parents follow
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("rect");

    // Element fields run: rectangle, parent index (-1 for none), title, class name, control type
    // number, role name. With a type and no class name the type's name is reported, not the role.
    QTest::newRow("the element itself")
        << QList<FakeElement>{{{120, 120, 80, 40}, -1, "OK", "", 50000, "push button"}} << true << "OK" << "Button"
        << QRect(120, 120, 80, 40);
    QTest::newRow("15x40 is too narrow: its parent")
        << QList<FakeElement>{{{145, 140, 15, 40}, 1, "tiny", "", 50000, ""},
                              {{110, 110, 200, 100}, -1, "panel", "", 50033, ""}}
        << true << "panel" << "Pane" << QRect(110, 110, 200, 100);
    // The parent holds the point and is large enough, so an empty result shows that the walk
    // stopped at the window-sized element.
    QTest::newRow("as large as the window ends the walk")
        << QList<FakeElement>{{{100, 100, 400, 300}, 1, "client", "", 50033, ""},
                              {{120, 120, 100, 100}, -1, "never", "", 50000, ""}}
        << false << "" << "" << QRect();
    // Only an element that reaches the window's size both ways ends the walk. Here x runs from 50
    // to 650 and is cut to the window's 100 to 500, leaving 400x20.
    QTest::newRow("wider but lower than the window qualifies")
        << QList<FakeElement>{{{50, 140, 600, 20}, -1, "bar", "", 50021, ""}} << true << "bar" << "ToolBar"
        << QRect(100, 140, 400, 20);
    QTest::newRow("reaching past the window: clipped")
        << QList<FakeElement>{{{50, 50, 200, 200}, -1, "big", "", 50026, ""}} << true << "big" << "Group"
        << QRect(100, 100, 150, 150);
    QTest::newRow("a class name wins over the type")
        << QList<FakeElement>{{{120, 120, 80, 40}, -1, "OK", "QPushButton", 50000, ""}} << true << "OK"
        << "QPushButton" << QRect(120, 120, 80, 40);
    QTest::newRow("unknown control type")
        << QList<FakeElement>{{{120, 120, 80, 40}, -1, "x", "", 50099, ""}} << true << "x" << "UIA50099"
        << QRect(120, 120, 80, 40);
    QTest::newRow("role without a control type: its role name")
        << QList<FakeElement>{{{120, 120, 80, 40}, -1, "x", "", -1, "filler"}} << true << "x" << "filler"
        << QRect(120, 120, 80, 40);
    QTest::newRow("not containing the point: its parent")
        << QList<FakeElement>{{{300, 300, 50, 50}, 1, "away", "", 50000, ""},
                              {{110, 110, 100, 100}, -1, "near", "", 50026, ""}}
        << true << "near" << "Group" << QRect(110, 110, 100, 100);
    QTest::newRow("no rectangle: its parent")
        << QList<FakeElement>{{QRect(), 1, "none", "", 50000, ""}, {{110, 110, 100, 100}, -1, "p", "", 50026, ""}}
        << true << "p" << "Group" << QRect(110, 110, 100, 100);

    // 24 elements are examined: the 24th may answer, the 25th never does.
    for (int last : {23, 24}) {
        // With last = 23 the small elements take indices 0 to 22 and the large one is the 24th;
        // with last = 24 it is the 25th. The 10x10 ones hold the point but are too small to
        // answer.
        QList<FakeElement> chain;
        for (int i = 0; i < last; ++i)
            chain.append({{148, 148, 10, 10}, i + 1, "small", "", 50000, ""});
        chain.append({{110, 110, 100, 100}, -1, "deep", "", 50026, ""});
        QTest::addRow("ancestor number %d", last + 1)
            << chain << (last == 23) << (last == 23 ? "deep" : "") << (last == 23 ? "Group" : "")
            << (last == 23 ? QRect(110, 110, 100, 100) : QRect());
    }
}

void TestDetectorWalk::walk()
{
    QFETCH(QList<FakeElement>, elements);
    QFETCH(bool, found);
    FakeAccessibilityTree tree;
    tree.elements = elements;
    tree.hitIndex = 0;
    // A new set for each row, so one slow look-up cannot hide the window from later rows.
    QSet<kv::NativeWindow> slow;
    const auto control = kv::win::findControl(tree, window(), kPoint, slow);
    QCOMPARE(control.has_value(), found);
    if (!found)
        return;
    QTEST(control->title, "title");
    QTEST(control->className, "className");
    QTEST(control->rect, "rect");
    QCOMPARE(control->window, kv::NativeWindow(0x42));
    QVERIFY(control->isControl);
}

void TestDetectorWalk::controlTypeNames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    // 50000 and 50038 are the ends of the named range; one step outside gives "UIA" and the
    // number.
    QTest::newRow("first") << 50000 << "Button";
    QTest::newRow("edit") << 50004 << "Edit";
    QTest::newRow("last") << 50038 << "Separator";
    QTest::newRow("below") << 49999 << "UIA49999";
    QTest::newRow("above") << 50039 << "UIA50039";
}

void TestDetectorWalk::controlTypeNames()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QCOMPARE(kv::win::controlTypeName(id), name);
}

void TestDetectorWalk::slowWindowIsSkippedUntilCleared()
{
    FakeAccessibilityTree tree;
    tree.elements = {{{120, 120, 80, 40}, -1, "OK", "", 50000, ""}};
    tree.lookupDelayMs = 16;
    QSet<kv::NativeWindow> slow;
    kv::test::MessageCapture log;
    // The slow look-up's element is still used...
    QVERIFY(kv::win::findControl(tree, window(), QPoint(130, 130), slow).has_value());
    QVERIFY(log.contains("AT-SPI skipped for window 0x42: GetAccessibleAtPoint took "));
    // ...but the window is not asked again...
    QVERIFY(!kv::win::findControl(tree, window(), QPoint(130, 130), slow).has_value());
    // The count shows that the second search never asked the tree, rather than asking and finding
    // nothing.
    QCOMPARE(tree.lookups, 1);
    // ...until the next snapshot empties the set.
    slow.clear();
    // With the delay left in, the third look-up would mark the window again and the set would not
    // stay empty.
    tree.lookupDelayMs = 0;
    QVERIFY(kv::win::findControl(tree, window(), QPoint(130, 130), slow).has_value());
    QCOMPARE(tree.lookups, 2);
    QVERIFY(slow.isEmpty());
}

QTEST_GUILESS_MAIN(TestDetectorWalk)
#include "test_detector_walk.moc"
