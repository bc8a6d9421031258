/*
 * Replays scripted window histories against PasterPlacement and checks what it makes of each
 * reported place. A row of kRows is one history; verdicts_data passes on its index, and verdicts
 * feeds the steps in order to a fresh object. Ask and Map steps only build up state, while Hidden
 * and Shown steps are checked, so a verdict depends on the steps before it as well as on the
 * reported place.
 */
#include "paste/PasterPlacement.h"

#include <QtTest>

#include <vector>

using namespace kv;

namespace {

using Verdict = PasterPlacement::Verdict;

// One thing that happens to a window: it asks for a place, it is about to
// be mapped, or a place is reported (before or after it is on the screen).
struct Step {
    // Hidden and Shown are both reports and differ only in the flag passed to reported(). Map
    // ignores place, which is why the rows give it {}.
    enum Kind { Ask, Map, Hidden, Shown } kind;
    QPoint place;
    // Ignore is the default, so a row mostly spells out a verdict only where Store or Reassert is
    // due.
    Verdict expected = Verdict::Ignore;
    bool moreToCome = false; // after a report: places asked for later are still to come
};

struct Row {
    const char* name;
    std::vector<Step> steps;
};

// The named places lie far apart, so the tolerance of a pixel cannot confuse them; the rounding
// row tests it with offsets from A: (101, 99) is ignored, (103, 100) is stored.
const QPoint A(100, 100);
const QPoint B(200, 200);
const QPoint C(300, 300);
const QPoint Corner(0, 0);
const QPoint Moved(640, 480);

// In the burst row B, C and Moved are asked for in turn. The reports of B and C leave moreToCome
// true, the report of Moved clears it, and A, though once asked for, is then a Store.
const std::vector<Row> kRows = {
    {"placed where asked, then moved from outside",
     {{Step::Ask, A}, {Step::Map, {}}, {Step::Shown, A}, {Step::Shown, Moved, Verdict::Store}}},
    {"first placement before exposure is the window manager's",
     {{Step::Ask, A}, {Step::Map, {}}, {Step::Hidden, Corner}, {Step::Shown, A}, {Step::Shown, Moved, Verdict::Store}}},
    {"mapped elsewhere: put back once",
     {{Step::Ask, A}, {Step::Map, {}}, {Step::Shown, Corner, Verdict::Reassert}, {Step::Shown, A},
      {Step::Shown, Moved, Verdict::Store}}},
    {"window manager insists: its place is not stored, later moves are",
     {{Step::Ask, A}, {Step::Map, {}}, {Step::Shown, Corner, Verdict::Reassert}, {Step::Shown, Corner},
      {Step::Shown, Moved, Verdict::Store}}},
    {"stale reports of a burst of own moves",
     {{Step::Ask, A}, {Step::Map, {}}, {Step::Shown, A}, {Step::Ask, B}, {Step::Ask, C}, {Step::Ask, Moved},
      {Step::Shown, B, Verdict::Ignore, true}, {Step::Shown, C, Verdict::Ignore, true}, {Step::Shown, Moved},
      {Step::Shown, A, Verdict::Store}}},
    {"a report of a place already left is a move back",
     {{Step::Ask, A}, {Step::Map, {}}, {Step::Shown, A}, {Step::Ask, B}, {Step::Shown, B}, {Step::Shown, A, Verdict::Store}}},
    {"a pixel of rounding is the same place",
     {{Step::Ask, A}, {Step::Map, {}}, {Step::Shown, A + QPoint(1, -1)}, {Step::Shown, A + QPoint(3, 0), Verdict::Store}}},
    {"reports before the first exposure never store",
     {{Step::Ask, A}, {Step::Map, {}}, {Step::Hidden, Corner}, {Step::Hidden, Moved}, {Step::Hidden, B}}},
    {"a stored move is the new own place",
     {{Step::Ask, A}, {Step::Map, {}}, {Step::Shown, A}, {Step::Shown, Moved, Verdict::Store}, {Step::Ask, Moved},
      {Step::Shown, Moved}}},
    {"showing again starts the placement again",
     {{Step::Ask, A}, {Step::Map, {}}, {Step::Shown, A}, {Step::Map, {}}, {Step::Hidden, Corner},
      {Step::Shown, Corner, Verdict::Reassert}, {Step::Shown, A}, {Step::Shown, Moved, Verdict::Store}}},
};

} // namespace

// Which reported places of a pinned image are the user's new place, and
// which are its own moves coming back or the window manager placing it.
class PasterPlacementTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data()
    {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < kRows.size(); ++i)
            QTest::newRow(kRows[i].name) << int(i);
    }

    void verdicts()
    {
        QFETCH(int, row);
        PasterPlacement placement;
        // Counts from 1, so a failure message names the step by its position in the row.
        int n = 0;
        for (const Step& step : kRows[size_t(row)].steps) {
            ++n;
            switch (step.kind) {
            case Step::Ask:
                placement.requested(step.place);
                break;
            case Step::Map:
                placement.mapping();
                break;
            case Step::Hidden:
            case Step::Shown: {
                const Verdict got = placement.reported(step.place, step.kind == Step::Shown);
                QVERIFY2(got == step.expected, qPrintable(QStringLiteral("step %1: verdict %2, expected %3")
                                                              .arg(n)
                                                              .arg(int(got))
                                                              .arg(int(step.expected))));
                // Checked after each report, so rows that leave moreToCome at false also assert
                // that nothing is still awaited.
                QVERIFY2(placement.moreToCome() == step.moreToCome, qPrintable(QStringLiteral("step %1").arg(n)));
                break;
            }
            }
        }
    }
};

QTEST_APPLESS_MAIN(PasterPlacementTest)
#include "test_placement.moc"
