// The overlay's key table: the first row that applies wins. Keys are sent
// through the application as a keyboard would deliver them, so Qt's own
// handling (Tab moving the focus) would show.
#include "OverlayFixture.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationView.h"
#include "annotation/TextItem.h"
#include "core/Paths.h"
#include "snip/SelectionHistory.h"

#include <QClipboard>
#include <QCursor>

using namespace kv;
using kv::test::OverlayFixture;

namespace {

// The state staged before the key is sent. The steps build on each other: EditingText also makes
// the selection, because keyTable selects for every value but Nothing and then opens a text item
// on top.
enum Setup { Nothing, Selection, EditingText };

// The one thing a row expects to happen. A row names a single effect, and keyTable also checks
// that most of the others did not happen, so a new enumerator needs its own case in the switch
// and, if it changes state, an entry among the checks before it.
enum Effect {
    TypedIntoText,   // the text under edit got the key
    TextEnded,       // the edit ended, the snip goes on
    ToolIs,          // value: the editor's tool
    HexFlipped,
    SelectionIs,     // rect: the model's selection
    Finished,        // value: the destination
    Cancelled,
    ControlsFlipped,
    CursorMoved,     // point: the logical delta
    Unhandled,       // the event stays ignored, nothing happens
    NothingChanges,  // taken, but nothing happens
    CopiedColour,    // the clipboard holds the colour under the cursor
};

// Lies clear of the edges of the 1920x1080 screen, so a move or stretch by one pixel in the arrow
// rows meets no limit that would hide the step.
const QRect kSelection(100, 100, 200, 150);
// The two recent rectangles differ in place and size, so the comma row can tell which of them was
// recalled.
const QRect kRecentNewest(40, 50, 320, 240);
const QRect kRecentOlder(700, 300, 500, 500);

} // namespace

class OverlayKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyTable_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("value");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QPoint>("point");

        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        // Streams the cells in the order of the addColumn calls above, which must stay in step.
        // The enums go in as int because their columns are int. The defaults fill the cells that a
        // row's effect does not read.
        auto row = [](const char* name, Setup setup, int key, int mods, Effect effect, int value = 0,
                      QRect rect = {}, QPoint point = {}) {
            QTest::newRow(name) << int(setup) << key << mods << int(effect) << value << rect << point;
        };
        // The number in a row's name is its place in the key table. W also has a meaning in row
        // 12, so this row shows that an open text edit goes first.
        row("1: a text edit takes W", EditingText, Qt::Key_W, none, TypedIntoText);
        row("1: a text edit takes Return", EditingText, Qt::Key_Return, none, TypedIntoText);
        row("1: Escape ends the edit, not the snip", EditingText, Qt::Key_Escape, none, TextEnded);
        row("5: digit picks a tool with a selection", Selection, Qt::Key_1, none, ToolIs, int(ToolKind::Rect));
        row("5: digit 8 is the eraser", Selection, Qt::Key_8, none, ToolIs, int(ToolKind::Eraser));
        row("5: digit without a selection does nothing", Nothing, Qt::Key_1, none, Unhandled);
        row("6: Shift flips the colour format", Nothing, Qt::Key_Shift, shift, HexFlipped);
        row("7: Ctrl+A selects the screen", Nothing, Qt::Key_A, ctrl, SelectionIs, 0, QRect(0, 0, 1920, 1080));
        // The value is compared with lastResult().dest as a plain number: 0 for the clipboard, 1
        // for a file, 3 for recognition.
        row("8: Ctrl+C finishes to the clipboard", Selection, Qt::Key_C, ctrl, Finished, 0);
        row("9: Ctrl+S finishes to a file", Selection, Qt::Key_S, ctrl, Finished, 1);
        row("10: Ctrl+T finishes to recognition", Selection, Qt::Key_T, ctrl, Finished, 3);
        row("11: Tab flips control detection", Selection, Qt::Key_Tab, none, ControlsFlipped);
        row("11: Backtab flips control detection", Nothing, Qt::Key_Backtab, shift, ControlsFlipped);
        row("12: W moves the cursor up", Nothing, Qt::Key_W, none, CursorMoved, 0, {}, QPoint(0, -1));
        row("12: D moves the cursor, also with a selection", Selection, Qt::Key_D, none, CursorMoved, 0, {},
            QPoint(1, 0));
        // Shift makes the step ten times as long: A alone would be expected to give (-1, 0), here
        // it is (-10, 0).
        row("12: Shift+A moves the cursor 10", Nothing, Qt::Key_A, shift, CursorMoved, 0, {}, QPoint(-10, 0));
        row("13: arrow without a selection moves the cursor", Nothing, Qt::Key_Down, none, CursorMoved, 0, {},
            QPoint(0, 1));
        row("14: Return finishes to the clipboard", Selection, Qt::Key_Return, none, Finished, 0);
        row("14: Enter finishes to the clipboard", Nothing, Qt::Key_Enter, none, Finished, 0);
        row("15: arrow moves the selection", Selection, Qt::Key_Right, none, SelectionIs, 0,
            kSelection.translated(1, 0));
        // Ctrl pushes out the edge the arrow points to: Left takes the left edge from 100 to 99
        // and the width from 200 to 201.
        row("15: Ctrl+arrow stretches", Selection, Qt::Key_Left, ctrl, SelectionIs, 0,
            kSelection.adjusted(-1, 0, 0, 0));
        // Shift pulls in the opposite edge: Up lifts the bottom one, so the height goes from 150
        // to 149 and the top stays at 100.
        row("15: Shift+arrow shrinks", Selection, Qt::Key_Up, shift, SelectionIs, 0,
            kSelection.adjusted(0, 0, 0, -1));
        row("16: Escape cancels", Selection, Qt::Key_Escape, none, Cancelled);
        row("17: comma recalls the newest recent selection", Nothing, Qt::Key_Comma, none, SelectionIs, 0,
            kRecentNewest);
        row("18: period with nothing newer", Nothing, Qt::Key_Period, none, NothingChanges);
        row("19: C copies the colour under the cursor", Nothing, Qt::Key_C, none, CopiedColour);
        row("20: any other key is left to QWidget", Selection, Qt::Key_F5, none, Unhandled);
    }

    void keyTable()
    {
        QFETCH(int, setup);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, effect);
        QFETCH(int, value);
        QFETCH(QRect, rect);
        QFETCH(QPoint, point);

        // Saved before the fixture exists, so that the overlay it creates finds the entries. The
        // order of the add calls decides which one the comma row gets: the last added is the
        // newest.
        SelectionHistory recent(historyDir(), 10);
        recent.add(kRecentOlder);
        recent.add(kRecentNewest);
        recent.save();
        OverlayFixture f;
        QVERIFY(f.show());
        // The middle of the screen leaves room for the ten pixel step and is the pixel whose
        // colour CopiedColour expects. The window system may carry out the move later, hence the
        // wait.
        QCursor::setPos(960, 540);
        QTRY_COMPARE(QCursor::pos(), QPoint(960, 540));
        f.move(QPoint(960, 540));
        // Text left by an earlier row must not let the colour row pass.
        QGuiApplication::clipboard()->clear();
        if (setup != Nothing) {
            f.select(kSelection);
            QCOMPARE(f.model()->rect(), kSelection);
        }
        // With the Text tool set, a click in the view opens an empty text item. The click is in
        // viewport coordinates.
        if (setup == EditingText) {
            f.window->editor()->setTool(ToolKind::Text);
            AnnotationView* view = f.window->annotationView();
            QVERIFY(view && view->isVisible());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
            QVERIFY(f.window->editor()->isEditingText());
        }
        // Taken after the setup, so the comparisons below measure the key alone and not the
        // selecting or clicking.
        const QRect selectionBefore = f.model()->rect();
        const bool hexBefore = f.window->hexColor();
        const bool controlsBefore = f.window->detectsControls();
        const QPoint cursorBefore = QCursor::pos();

        // Return needs its text spelled out, since QKeySequence would give the word "return". For
        // a letter the lower-cased name is the typed character: Key_W gives "w".
        QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers),
                        key == Qt::Key_Return ? QStringLiteral("\r") : QKeySequence(key).toString().toLower());
        // The event goes to the overlay window itself, not to the widget with the focus, so the
        // text rows also cover the way from the window to the open edit. sendEvent returns after
        // delivery, and the event on the stack can still be asked whether it was accepted.
        QApplication::sendEvent(f.window.get(), &event);

        // Everything the row does not name must be as it was. This is how the Escape row with an
        // open edit proves that the snip was not cancelled as well.
        if (effect != Finished)
            QCOMPARE(f.finished->count(), 0);
        if (effect != Cancelled)
            QCOMPARE(f.cancelled->count(), 0);
        if (effect != CursorMoved)
            QCOMPARE(QCursor::pos(), cursorBefore);
        if (effect != SelectionIs)
            QCOMPARE(f.model()->rect(), selectionBefore);
        if (effect != HexFlipped)
            QCOMPARE(f.window->hexColor(), hexBefore);
        if (effect != ControlsFlipped)
            QCOMPARE(f.window->detectsControls(), controlsBefore);

        switch (Effect(effect)) {
        case TypedIntoText: {
            QVERIFY(f.window->editor()->isEditingText());
            // A non-empty text is enough, so one check serves both W and Return.
            const QString text = f.window->editor()->editingTextItem()->text();
            QVERIFY2(!text.isEmpty(), qPrintable(text));
            break;
        }
        case TextEnded:
            QVERIFY(!f.window->editor()->isEditingText());
            break;
        // Picking a tool must also have taken the model from a plain selection to Annotating.
        case ToolIs:
            QCOMPARE(int(f.window->editor()->tool()), value);
            QCOMPARE(f.model()->state(), SelectionModel::Annotating);
            break;
        case HexFlipped:
            QCOMPARE(f.window->hexColor(), !hexBefore);
            break;
        case SelectionIs:
            QCOMPARE(f.model()->rect(), rect);
            break;
        case Finished:
            QCOMPARE(f.finished->count(), 1);
            QCOMPARE(f.lastResult().dest, value);
            break;
        case Cancelled:
            QCOMPARE(f.cancelled->count(), 1);
            break;
        case ControlsFlipped:
            QCOMPARE(f.window->detectsControls(), !controlsBefore);
            // The flag alone is not enough: the fixture's detector must have been asked at least
            // once.
            QVERIFY(f.detector.hitTests > 0);
            break;
        case CursorMoved:
            QTRY_COMPARE(QCursor::pos(), cursorBefore + point);
            break;
        // A new event starts out accepted, so a cleared flag shows that a handler ignored it. Tool
        // 0 shows that the digit picked nothing.
        case Unhandled:
            QVERIFY(!event.isAccepted());
            QCOMPARE(int(f.window->editor()->tool()), 0);
            break;
        // The counterpart of Unhandled: the key is consumed, while the checks above have already
        // shown that selection, cursor and settings stayed put.
        case NothingChanges:
            QVERIFY(event.isAccepted());
            break;
        case CopiedColour:
            // The expected text is the pixel as # and six upper-case hex digits, taken from the
            // captured image rather than from the screen, where the overlay's dimming would alter
            // it.
            QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                         QColor(f.capture.image.pixel(960, 540)).name().toUpper());
            break;
        }
    }
};

QTEST_MAIN(OverlayKeysTest)
#include "test_overlay_keys.moc"
