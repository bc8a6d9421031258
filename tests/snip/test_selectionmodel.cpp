/*
 * Drives the selection model through presses, drags, moves and annotating, and checks the
 * rectangle, state and signals that result. Most cases are short text scripts that run() turns
 * into calls on a fresh model, so a new case usually needs only a new data row. Handle hits are
 * tested apart from that, with a point and a margin, while SignalLog records both signals in order
 * to show what is emitted, when, and when nothing is. Rectangles are x, y, width, height, with the
 * far edge exclusive.
 */
#include "snip/SelectionModel.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kv;
using State = SelectionModel::State;
using Handle = SelectionModel::Handle;

// These macros specialise a Qt template and so must stand at global scope, before the unnamed
// namespace opens.
Q_DECLARE_METATYPE(kv::SelectionModel::State)
Q_DECLARE_METATYPE(kv::SelectionModel::Handle)

namespace {

QList<int> numbers(const QString& text)
{
    QList<int> out;
    // An empty text gives an empty list, which run() uses to tell a bare "hover" from one with a
    // rectangle. Text that is not a number silently becomes 0.
    for (const QString& n : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << n.trimmed().toInt();
    return out;
}

// Runs a script such as "select 10,10,50,50; press 20,20; drag 30,30" on the
// model, one command per step, as the overlay would call it.
void run(SelectionModel& m, const QString& script)
{
    // Only truly empty parts are skipped: a script ending in "; " leaves a blank step, which fails
    // as unknown. QFAIL returns from run() alone, so the calling test still goes on to its own
    // checks.
    for (const QString& step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString s = step.trimmed();
        const QString verb = s.section(QLatin1Char(' '), 0, 0);
        const QList<int> n = numbers(s.section(QLatin1Char(' '), 1));
        // value() gives 0 for a number left out, so a short step does not read past the list.
        const auto point = [&] { return QPoint(n.value(0), n.value(1)); };
        const auto rect = [&] { return QRect(n.value(0), n.value(1), n.value(2), n.value(3)); };
        // Most verbs pass their numbers straight on. "hover" without numbers passes a null
        // rectangle, and the four numbers of "adjust" are offsets for the left, top, right and
        // bottom edges, not a rectangle.
        if (verb == QLatin1String("bounds"))
            m.setBounds(rect());
        else if (verb == QLatin1String("hover"))
            m.setHoverRect(n.isEmpty() ? QRect() : rect());
        else if (verb == QLatin1String("select"))
            m.setSelection(rect());
        else if (verb == QLatin1String("press"))
            m.press(point());
        else if (verb == QLatin1String("drag"))
            m.drag(point());
        else if (verb == QLatin1String("release"))
            m.release(point());
        else if (verb == QLatin1String("move"))
            m.moveBy(point());
        else if (verb == QLatin1String("adjust"))
            m.adjust(n.value(0), n.value(1), n.value(2), n.value(3));
        else if (verb == QLatin1String("annotate"))
            m.beginAnnotating();
        else if (verb == QLatin1String("endannotate"))
            m.endAnnotating();
        else if (verb == QLatin1String("reset"))
            m.reset();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + s));
    }
}

} // namespace

class SelectionModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transitions_data();
    void transitions();
    void hitTest_data();
    void hitTest();

    void rectIsAppliedBeforeTheStateChanges();
    void resetAlwaysEmitsBoth();
    void ignoredCommandsEmitNothing_data();
    void ignoredCommandsEmitNothing();
    void enumsTravelByName();
};

void SelectionModelTest::transitions_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<State>("state");

    // Scripts that leave this out run without bounds, and nothing is clipped. With it, the hover
    // rectangle in the first row, 200 px wide from x 900, is cut at 1000 to a width of 100.
    const QString desk = QStringLiteral("bounds 0,0,1000,800; ");
    // Clicks and drags from Idle.
    QTest::newRow("click takes the hover, clipped") << desk + "hover 900,700,200,200; press 950,750; release 950,750"
                                                  << QRect(900, 700, 100, 100) << State::Selected;
    QTest::newRow("click without hover selects nothing") << desk + "press 950,750; release 950,750" << QRect()
                                                         << State::Idle;
    // The distance is the sum of both offsets: 1 + 1 = 2 stays a click and takes the hover
    // rectangle.
    QTest::newRow("2 px is still a click") << desk + "hover 100,100,50,50; press 10,10; drag 11,11; release 11,11"
                                           << QRect(100, 100, 50, 50) << State::Selected;
    // 2 + 1 = 3 makes it a drag, so the hover rectangle is dropped in favour of the area from
    // 10,10 to 12,11, which is 2 by 1.
    QTest::newRow("3 px is a drag") << desk + "hover 100,100,50,50; press 10,10; drag 12,11; release 12,11"
                                    << QRect(10, 10, 2, 1) << State::Selected;
    QTest::newRow("drag up and left") << desk + "press 50,50; drag 45,40; release 40,30" << QRect(40, 30, 10, 20)
                                      << State::Selected;
    QTest::newRow("far point is exclusive") << "press 10,10; release 20,15" << QRect(10, 10, 10, 5) << State::Selected;
    // The empty rectangle is kept although the state is Idle, so a rect() that is not null does
    // not prove that something is selected.
    QTest::newRow("a line selects nothing") << "press 10,10; release 10,40" << QRect(10, 10, 0, 30) << State::Idle;
    QTest::newRow("drag is clipped to the bounds") << desk + "press 900,700; release 1200,900"
                                                   << QRect(900, 700, 100, 100) << State::Selected;
    QTest::newRow("null hover rect is Idle") << desk + "hover 1,1,5,5; hover" << QRect() << State::Idle;
    // Had the refused hover been stored, the click after the reset would have selected it.
    QTest::newRow("hover is refused once selected")
        << desk + "select 10,10,20,20; hover 500,500,10,10; reset; press 1,1; release 1,1" << QRect() << State::Idle;

    // Resizing by the handles: the edge follows the mouse by the distance moved.
    const QString sel = desk + "select 100,100,100,50; ";
    // The left edge moves by 130, from 100 to 230, and passes the right edge at 200. The two swap
    // roles, leaving 200 to 230.
    QTest::newRow("left handle past the right edge flips") << sel + "press 100,125; drag 150,125; release 230,125"
                                                           << QRect(200, 100, 30, 50) << State::Selected;
    QTest::newRow("click on a handle changes nothing") << sel + "press 199,149; release 199,149"
                                                       << QRect(100, 100, 100, 50) << State::Selected;
    // The press is 6 px off the corner pixel at 199,149. Moving by 50,50 adds exactly that to the
    // size; an edge that jumped to the mouse would give a width of 155 instead.
    QTest::newRow("press off-centre in the square") << sel + "press 205,155; release 255,205"
                                                    << QRect(100, 100, 150, 100) << State::Selected;
    QTest::newRow("top edge only moves vertically") << sel + "press 149,100; release 400,90"
                                                    << QRect(100, 90, 100, 60) << State::Selected;
    QTest::newRow("resize is clipped to the bounds") << sel + "press 199,149; release 2000,149"
                                                     << QRect(100, 100, 900, 50) << State::Selected;
    // The left edge lands on the right one at 200, so the width is 0 and the selection ends. While
    // annotating, the same drag keeps 1 px.
    QTest::newRow("resize to nothing is Idle") << sel + "press 100,125; release 200,125" << QRect(200, 100, 0, 50)
                                               << State::Idle;

    // Moving.
    QTest::newRow("move follows the mouse") << sel + "press 120,120; drag 130,140; release 140,160"
                                            << QRect(120, 140, 100, 50) << State::Selected;
    // x stops at 1000 - 100 = 900 and y at 0: a move keeps the size and gives up distance instead.
    QTest::newRow("move stops at the bounds") << sel + "press 120,120; release 2000,-500" << QRect(900, 0, 100, 50)
                                              << State::Selected;
    QTest::newRow("press outside keeps Selected") << sel + "press 500,500; drag 600,600; release 600,600"
                                                  << QRect(100, 100, 100, 50) << State::Selected;

    // Keys and programmatic selections.
    QTest::newRow("moveBy stops at the bounds, size kept") << sel + "move -300,0" << QRect(0, 100, 100, 50)
                                                           << State::Selected;
    // Setting the bounds leaves the selection too wide, and the next move has to deal with it: 500
    // is cut to 300 and x goes to 0, since there is no room to move.
    QTest::newRow("moveBy of a selection wider than bounds")
        << "select 10,10,500,20; bounds 0,0,300,300; move 5,0" << QRect(0, 10, 300, 20) << State::Selected;
    QTest::newRow("adjust grows an edge") << sel + "adjust -1,0,0,1" << QRect(99, 100, 101, 51) << State::Selected;
    // A change that would leave no area is refused as a whole, unlike setSelection(), which stores
    // an empty rectangle and goes Idle.
    QTest::newRow("adjust to width 0 is ignored") << desk + "select 10,10,1,5; adjust 0,0,-1,0" << QRect(10, 10, 1, 5)
                                                  << State::Selected;
    QTest::newRow("moveBy is ignored without a selection") << desk + "move 5,5" << QRect() << State::Idle;
    QTest::newRow("negative width is normalised") << desk + "select 100,100,-50,20" << QRect(50, 100, 50, 20)
                                                  << State::Selected;
    QTest::newRow("empty selection is Idle") << sel + "select 5,5,0,9" << QRect(5, 5, 0, 9) << State::Idle;
    QTest::newRow("selection is clipped") << desk + "select -50,-50,100,100" << QRect(0, 0, 50, 50)
                                          << State::Selected;

    // Annotating.
    const QString ann = sel + "annotate; ";
    QTest::newRow("annotating ignores setSelection") << ann + "select 0,0,10,10" << QRect(100, 100, 100, 50)
                                                     << State::Annotating;
    QTest::newRow("annotating ignores a press inside") << ann + "press 120,120; drag 300,300; release 300,300"
                                                       << QRect(100, 100, 100, 50) << State::Annotating;
    QTest::newRow("annotating ignores a press far out") << ann + "press 120,80; drag 300,300; release 300,300"
                                                        << QRect(100, 100, 100, 50) << State::Annotating;
    // While annotating, the inside belongs to the drawing, so moving starts from a narrow band
    // around the edge. This press is 5 px above the top and 29 px from its middle handle, so it
    // moves by 10; the row before, 20 px out, does nothing.
    QTest::newRow("annotating band 5 px out moves") << ann + "press 120,95; drag 125,95; release 130,95"
                                                    << QRect(110, 100, 100, 50) << State::Annotating;
    QTest::newRow("annotating resize returns to Annotating") << ann + "press 199,149; release 219,159"
                                                             << QRect(100, 100, 120, 60) << State::Annotating;
    // The left edge would land on 200 and leave width 0. It stops at 199 with 1 px left, because
    // annotating must not lose its selection.
    QTest::newRow("annotating resize never collapses") << ann + "press 100,125; drag 200,125; release 200,125"
                                                       << QRect(199, 100, 1, 50) << State::Annotating;
    QTest::newRow("annotating resize of bottom never collapses") << ann + "press 149,149; release 149,100"
                                                                 << QRect(100, 100, 100, 1) << State::Annotating;
    // Going past the opposite edge is still allowed: left moves from 100 to 260, which leaves 200
    // to 260.
    QTest::newRow("annotating resize may still flip") << ann + "press 100,125; release 260,125"
                                                      << QRect(200, 100, 60, 50) << State::Annotating;
    QTest::newRow("annotating moveBy and adjust") << ann + "move 5,0; adjust 0,0,1,0" << QRect(105, 100, 101, 50)
                                                  << State::Annotating;
    QTest::newRow("endAnnotating goes back to Selected") << ann + "endannotate" << QRect(100, 100, 100, 50)
                                                         << State::Selected;
    QTest::newRow("beginAnnotating needs a selection") << desk + "annotate" << QRect() << State::Idle;
    QTest::newRow("reset from Annotating") << ann + "reset" << QRect() << State::Idle;
}

void SelectionModelTest::transitions()
{
    QFETCH(QString, script);
    QFETCH(QRect, rect);
    QFETCH(State, state);

    SelectionModel m;
    run(m, script);
    QCOMPARE(m.rect(), rect);
    QCOMPARE(m.state(), state);
}

void SelectionModelTest::hitTest_data()
{
    QTest::addColumn<QRect>("selection");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("margin");
    QTest::addColumn<Handle>("handle");

    // right() and bottom() are 199; the centre is (149, 149).
    const QRect r(100, 100, 100, 100);
    // The top handle is centred on 149,100, so this point is 6 px from it and within the margin of
    // 8.
    QTest::newRow("6 px above the top middle") << r << QPoint(149, 94) << 8 << Handle::Top;
    // The edges between the handles do not react: 125 is 24 px from the middle and 25 px from the
    // corner, so one pixel outside is None and one inside is Inside.
    QTest::newRow("near the top at a quarter, outside") << r << QPoint(125, 99) << 8 << Handle::None;
    QTest::newRow("near the top at a quarter, inside") << r << QPoint(125, 101) << 8 << Handle::Inside;
    // A handle's square is half open: with margin 8 it reaches from 8 px before its centre to 7 px
    // after. So 92 hits around 100, and 207 misses around 199 while 206 hits.
    QTest::newRow("8 px up-left of a corner hits") << r << QPoint(92, 92) << 8 << Handle::TopLeft;
    QTest::newRow("8 px right of the right edge misses") << r << QPoint(207, 149) << 8 << Handle::None;
    QTest::newRow("7 px right of the right edge hits") << r << QPoint(206, 149) << 8 << Handle::Right;
    QTest::newRow("bottom-right corner") << r << QPoint(199, 199) << 8 << Handle::BottomRight;
    QTest::newRow("bottom middle") << r << QPoint(149, 205) << 8 << Handle::Bottom;
    QTest::newRow("left middle") << r << QPoint(95, 149) << 8 << Handle::Left;
    QTest::newRow("a smaller margin") << r << QPoint(149, 96) << 2 << Handle::None;
    QTest::newRow("a larger margin") << r << QPoint(149, 88) << 12 << Handle::Top;
    const QRect small(100, 100, 10, 10);
    // On 10 by 10 px the squares overlap, and the order of the tests decides. Corners are at 100
    // and 109; 105 lies within 8 px of all of them, and the top-left is tried first.
    QTest::newRow("small: the first corner tried wins") << small << QPoint(105, 105) << 8 << Handle::TopLeft;
    // y 109 is past the top squares, which end at 107, but both bottom corners cover the point, as
    // do the left and bottom handles. Corners therefore come before edges, and left before right.
    QTest::newRow("small: bottom-left before the right ones") << small << QPoint(102, 109) << 8 << Handle::BottomLeft;
    QTest::newRow("small: top-right before bottom-right") << small << QPoint(110, 105) << 8 << Handle::TopRight;
    QTest::newRow("no selection") << QRect() << QPoint(0, 0) << 8 << Handle::None;
}

void SelectionModelTest::hitTest()
{
    QFETCH(QRect, selection);
    QFETCH(QPoint, point);
    QFETCH(int, margin);
    QFETCH(Handle, handle);

    SelectionModel m;
    m.setSelection(selection);
    QCOMPARE(m.hitTest(point, margin), handle);
}

// Records both signals in one list, in the order they came.
struct SignalLog {
    // The connections have no context object to end them, so a log must not be destroyed while its
    // model can still emit.
    QStringList events;
    explicit SignalLog(SelectionModel& m)
    {
        QObject::connect(&m, &SelectionModel::rectChanged, [this, &m](const QRect& r) {
            // The model has to store the new value before it emits, so that a receiver asking it
            // back sees the same one. If not, QVERIFY leaves the lambda and the event is missing
            // from the list.
            QVERIFY(r == m.rect());
            events << QStringLiteral("rect %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        });
        QObject::connect(&m, &SelectionModel::stateChanged, [this, &m](State s) {
            QVERIFY(s == m.state());
            events << QStringLiteral("state %1").arg(int(s));
        });
    }
};

void SelectionModelTest::rectIsAppliedBeforeTheStateChanges()
{
    SelectionModel m;
    SignalLog log(m);
    // The second, equal drag adds no event. On release the final 20x20 rectangle comes before
    // state 3, so a receiver of the state change can already read the finished selection.
    run(m, "hover 5,5,10,10; press 20,20; drag 30,30; drag 30,30; release 40,40");
    QCOMPARE(log.events, (QStringList{"state 1", "state 2", "rect 20,20 10x10", "rect 20,20 20x20", "state 3"}));
}

void SelectionModelTest::resetAlwaysEmitsBoth()
{
    SelectionModel m;
    SignalLog log(m);
    // The model is fresh and nothing changes, yet both signals are expected, unlike the ignored
    // commands tested below.
    m.reset();
    QCOMPARE(log.events, (QStringList{"rect 0,0 0x0", "state 0"}));
}

void SelectionModelTest::ignoredCommandsEmitNothing_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("script");

    QTest::newRow("press inside while annotating") << "select 100,100,100,50; annotate" << "press 120,120; release 130,130";
    QTest::newRow("hover while selected") << "select 100,100,100,50" << "hover 1,1,5,5";
    // The selection already touches 0,0, so the move is held back completely and counts as no
    // change.
    QTest::newRow("moveBy into the edge it touches") << "bounds 0,0,100,100; select 0,0,10,10" << "move -5,-5";
    QTest::newRow("same selection again") << "select 1,2,3,4" << "select 1,2,3,4";
    // New bounds apply to later changes only; the 500 px selection stays as it is, even when they
    // are smaller.
    QTest::newRow("bounds do not re-clip") << "select 0,0,500,500" << "bounds 0,0,10,10";
    QTest::newRow("drag and release while idle") << "" << "drag 5,5; release 6,6";
}

void SelectionModelTest::ignoredCommandsEmitNothing()
{
    QFETCH(QString, setup);
    QFETCH(QString, script);

    SelectionModel m;
    run(m, setup);
    const QRect before = m.rect();
    // Attached after the setup, whose own signals would otherwise fill the list.
    SignalLog log(m);
    run(m, script);
    QCOMPARE(log.events, QStringList());
    QCOMPARE(m.rect(), before);
}

void SelectionModelTest::enumsTravelByName()
{
    SelectionModel m;
    // The lookup is by text, so it finds a type only if it is registered under its full name,
    // namespace included.
    QVERIFY(QMetaType::fromName("kv::SelectionModel::State").isValid());
    QVERIFY(QMetaType::fromName("kv::SelectionModel::Handle").isValid());

    // A queued receiver gets the state by value.
    QObject receiver;
    State got = State::Idle;
    // A queued call copies the state into an event that is delivered once the event loop runs.
    // QTRY_COMPARE below runs that loop while it waits; a plain QCOMPARE would still see Idle.
    connect(&m, &SelectionModel::stateChanged, &receiver, [&](State s) { got = s; }, Qt::QueuedConnection);
    m.setSelection(QRect(1, 1, 5, 5));
    QTRY_COMPARE(got, State::Selected);
}

// Starts a QCoreApplication without a GUI, which is enough for the queued delivery above.
QTEST_GUILESS_MAIN(SelectionModelTest)
#include "test_selectionmodel.moc"
