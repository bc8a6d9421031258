/*
 * Checks the snip hints from the outside: the key caps and descriptions are read back from the
 * labels in their layout, and a click at their centre must still reach the parent widget. The
 * first test takes one object from unselected to selected and back, so each step starts from the
 * state the last one left. Labels are told apart by object name, so renaming snipKey or snipDesc
 * changes what is read here.
 */
#include "snip/SnipHints.h"

#include <QGridLayout>
#include <QLabel>
#include <QtTest>

using namespace kv;

namespace {

// The rows as the user reads them: "caps | description", top to bottom.
QStringList rows(SnipHints& hints)
{
    auto* grid = qobject_cast<QGridLayout*>(hints.layout());
    QStringList out;
    // With no grid layout the loop ends at once and the list stays empty, so the caller's
    // comparison fails instead of crashing.
    for (int r = 0; grid && r < grid->rowCount(); ++r) {
        QStringList caps;
        // Column 0 holds a nested layout with one label per cap; itemAtPosition() gives null for
        // an empty cell.
        QLayout* capRow = grid->itemAtPosition(r, 0) ? grid->itemAtPosition(r, 0)->layout() : nullptr;
        for (int i = 0; capRow && i < capRow->count(); ++i) {
            if (auto* cap = qobject_cast<QLabel*>(capRow->itemAt(i)->widget())) {
                if (cap->objectName() == QLatin1String("snipKey"))
                    caps << cap->text();
            }
        }
        auto* desc = grid->itemAtPosition(r, 1) ? qobject_cast<QLabel*>(grid->itemAtPosition(r, 1)->widget()) : nullptr;
        if (desc && desc->objectName() == QLatin1String("snipDesc"))
            out << caps.join(QLatin1Char(' ')) + QStringLiteral(" | ") + desc->text();
    }
    return out;
}

// A parent that counts the presses the window system hands it.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace

class SnipHintsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsFollowTheSelection();
    void clicksGoThroughToTheOverlay();
};

void SnipHintsTest::rowsFollowTheSelection()
{
    const QStringList without{"W A S D | Move the cursor by 1 pixel",
                              "Tab | Toggle between window and control detection",
                              "Ctrl A | Select the active screen / full screen"};
    const QStringList with{"W A S D | Move the cursor by 1 pixel",
                           "\u2191 \u2193 \u2190 \u2192 | Move the snipping area by 1 pixel",
                           "Shift \u2191\u2193\u2190\u2192 | Shrink the selected rectangular area",
                           "Ctrl \u2191\u2193\u2190\u2192 | Stretch the selected rectangular area",
                           "Ctrl A | Select the active screen / full screen"};

    SnipHints hints;
    QCOMPARE(hints.objectName(), QStringLiteral("snipHints"));
    QCOMPARE(rows(hints), without);
    // W, A, S, D, Tab, Ctrl and A: 4 + 1 + 2 caps.
    QCOMPARE(hints.findChildren<QLabel*>("snipKey").size(), 7);
    const QSize small = hints.sizeHint();

    hints.setSelected(true);
    QCOMPARE(rows(hints), with);
    QLayout* built = hints.layout();
    hints.setSelected(true);
    QCOMPARE(hints.layout(), built); // no rebuild for the same content
    QVERIFY(hints.height() > small.height());

    hints.setSelected(false);
    QCOMPARE(rows(hints), without);
    // findChildren() also sees labels that have left the layout but still have their parent, which
    // reading the rows would miss.
    QCOMPARE(hints.findChildren<QLabel*>("snipKey").size(), 7); // nothing of the other content left
    QCOMPARE(hints.findChildren<QLabel*>("snipDesc").size(), 3);
    QCOMPARE(hints.size(), small); // sized to its rows, not to deleted ones
}

void SnipHintsTest::clicksGoThroughToTheOverlay()
{
    PressCounter overlay;
    overlay.resize(400, 300);
    // Owned by the parent, and created before show() because a child added to a visible parent
    // stays hidden until shown itself.
    auto* hints = new SnipHints(&overlay);
    hints->move(24, 100);
    overlay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));

    // Through the window, so that Qt picks the widget under the point.
    const QPoint onHints = hints->geometry().center();
    // The point is in the parent's coordinates, which are also the window's since the parent is
    // top level. A press accepted by the hints would leave the count at 0.
    QTest::mouseClick(overlay.windowHandle(), Qt::LeftButton, {}, onHints);
    QTRY_COMPARE(overlay.presses, 1);
}

QTEST_MAIN(SnipHintsTest)
#include "test_sniphints.moc"
