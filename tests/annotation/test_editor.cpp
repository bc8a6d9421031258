// The annotation editor and its drawing and selection tools, driven through
// a real view on a real window, so that Qt's own item handling takes part.

#include "AnnotationTestHost.h"

#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"
#include "annotation/TextItem.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <cmath>

using kv::ToolKind;
using kv::test::AnnotationTestHost;

// Lets a Qt::Key be stored in a QVariant. The macro has to stand at global scope, outside the
// namespace below.
Q_DECLARE_METATYPE(Qt::Key)

namespace {

// Keeps the order of annotationItems(), which the tests use to tell the first drawn item from the
// second. The static_cast relies on that list holding AnnotationItem objects; the dynamic_cast
// then picks those of class T or derived from it. The pointers are borrowed and last only as long
// as the items do.
template <typename T>
QList<T*> itemsOf(kv::AnnotationScene* scene)
{
    QList<T*> found;
    for (QGraphicsItem* item : scene->annotationItems()) {
        if (auto* typed = dynamic_cast<T*>(static_cast<kv::AnnotationItem*>(item)))
            found.append(typed);
    }
    return found;
}

// Two rectangles at (10, 10) and (100, 10), 50 x 50, picked on their left edges.
void drawTwoRects(AnnotationTestHost& host)
{
    // The Rect tool stays set afterwards, so callers that want to select must switch tools
    // themselves. Each drag records one undo step, so the stack counts in the callers start from
    // two.
    host.editor()->setTool(ToolKind::Rect);
    host.drag({10, 10}, {60, 60});
    host.drag({100, 10}, {150, 60});
}

// Both points lie halfway along nothing special, just on the left side between y 10 and y 60. The
// rectangles are drawn unfilled, so a click has to hit the outline;
// pressOnEraserFindsTheItemBelow() fills its rectangle to click inside it.
const QPointF kFirstEdge(10, 30);
const QPointF kSecondEdge(100, 30);

} // namespace

// Qt Test runs init() before and cleanup() after each test slot, and for a slot with a table
// around each row. A row therefore starts with a new host: no tool set, an empty undo stack and no
// annotations.
class EditorTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void toolAndStyleSignals();
    void setStyleUnderSelect_data();
    void setStyleUnderSelect();
    void setStyleWhileTextIsEdited();
    void pressOutsideEditedTextOnlyEndsIt();
    void leavingSelectDeselects();
    void clearKeepsThePicture();

    void shiftConstraints_data();
    void shiftConstraints();
    void gesturesBelowThreshold_data();
    void gesturesBelowThreshold();
    void numbersContinueAfterLargest();
    void dragMovesTheWholeSelection_data();
    void dragMovesTheWholeSelection();
    void deleteInTheMiddleOfADrag();
    void controlClickTogglesOnRelease();
    void pressOnEraserFindsTheItemBelow();

private:
    // Holds a host only between init() and cleanup(). Pointers to its editor, scene or items must
    // not outlive a test.
    std::unique_ptr<AnnotationTestHost> host_;
};

void EditorTest::init()
{
    host_ = std::make_unique<AnnotationTestHost>();
    // A failed check in init() makes Qt Test skip the test itself, so no test runs on a window
    // that did not come up.
    QVERIFY(host_->showActive());
}

void EditorTest::cleanup()
{
    host_.reset();
}

// The state names are understood by keys(), which builds each one by real gestures. A tool of 0 is
// what the editor has before one is set. The index counts the steps that are done, so an undone
// step lowers it while it stays on the stack. An empty lastCommand is not checked.
void EditorTest::keys_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("tool");        // after the key
    QTest::addColumn<int>("index");       // of the undo stack after the key
    QTest::addColumn<int>("annotations"); // after the key
    QTest::addColumn<QString>("lastCommand");

    const int none = int(Qt::NoModifier);
    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    const int sel = int(ToolKind::Select);
    // Digits pick a tool with no modifier or with Shift, but not with Control, as the next rows
    // show.
    QTest::newRow("6 picks Text") << "idle" << int(Qt::Key_6) << none << true << int(ToolKind::Text) << 0 << 0 << "";
    QTest::newRow("1 with Shift picks Rect") << "idle" << int(Qt::Key_1) << int(Qt::ShiftModifier) << true
                                             << int(ToolKind::Rect) << 0 << 0 << "";
    QTest::newRow("8 picks the eraser") << "idle" << int(Qt::Key_8) << none << true << int(ToolKind::Eraser) << 0 << 0
                                        << "";
    // A key that is not handled returns false and changes neither tool, stack nor annotations.
    QTest::newRow("9 is not a tool") << "idle" << int(Qt::Key_9) << none << false << 0 << 0 << 0 << "";
    QTest::newRow("Ctrl+1 is not a tool") << "idle" << int(Qt::Key_1) << ctrl << false << 0 << 0 << 0 << "";
    QTest::newRow("Z alone") << "idle" << int(Qt::Key_Z) << none << false << 0 << 0 << 0 << "";
    QTest::newRow("Ctrl+Z undoes") << "one rect" << int(Qt::Key_Z) << ctrl << true << int(ToolKind::Rect) << 0 << 0
                                   << "";
    // The state has one undone rectangle, so index and annotations go from 0 back to 1.
    QTest::newRow("Ctrl+Shift+Z redoes") << "after undo" << int(Qt::Key_Z) << ctrlShift << true
                                         << int(ToolKind::Rect) << 1 << 1 << "";
    QTest::newRow("Ctrl+Y redoes") << "after undo" << int(Qt::Key_Y) << ctrl << true << int(ToolKind::Rect) << 1 << 1
                                   << "";
    // Still handled, although nothing changes: the shortcut belongs to the editor even when the
    // stack is empty.
    QTest::newRow("Ctrl+Z with nothing to undo") << "idle" << int(Qt::Key_Z) << ctrl << true << 0 << 0 << 0 << "";
    QTest::newRow("Ctrl+other") << "one rect" << int(Qt::Key_C) << ctrl << false << int(ToolKind::Rect) << 1 << 1
                                << "";
    // Ending the edit is what records the text, so the index goes from 0 to 1 while the annotation
    // was there before.
    QTest::newRow("Escape ends a text edit") << "editing" << int(Qt::Key_Escape) << none << true
                                             << int(ToolKind::Text) << 1 << 1 << "Add annotation";
    // Not handled, so that the key can reach the text instead of picking the Rect tool. The item
    // is in the scene while it is typed, hence one annotation, but no step is recorded yet, hence
    // index 0.
    QTest::newRow("digits go into an edited text") << "editing" << int(Qt::Key_1) << none << false
                                                   << int(ToolKind::Text) << 0 << 1 << "";
    QTest::newRow("Escape when idle") << "idle" << int(Qt::Key_Escape) << none << false << 0 << 0 << 0 << "";
    QTest::newRow("Delete with nothing selected") << "two rects" << int(Qt::Key_Delete) << none << false << sel << 2
                                                  << 2 << "Add annotation";
    QTest::newRow("Delete with one selected") << "one selected" << int(Qt::Key_Delete) << none << true << sel << 3
                                              << 1 << "Delete annotation";
    QTest::newRow("Backspace with one selected") << "one selected" << int(Qt::Key_Backspace) << none << true << sel
                                                 << 3 << 1 << "Delete annotation";
    // Two items go in one step: the index moves from 2 to 3, not to 4, and the title is in the
    // plural.
    QTest::newRow("Delete with two selected") << "two selected" << int(Qt::Key_Delete) << none << true << sel << 3
                                              << 0 << "Delete annotations";
}

void EditorTest::keys()
{
    QFETCH(QString, state);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, handled);
    QFETCH(int, tool);
    QFETCH(int, index);
    QFETCH(int, annotations);
    QFETCH(QString, lastCommand);

    AnnotationTestHost& host = *host_;
    kv::AnnotationEditor* editor = host.editor();
    if (state == "one rect" || state == "after undo") {
        editor->setTool(ToolKind::Rect);
        host.drag({10, 10}, {60, 60});
        if (state == "after undo")
            editor->undo();
    } else if (state == "editing") {
        editor->setTool(ToolKind::Text);
        host.click({50, 50});
        host.type("ab");
    } else if (state != "idle") {
        // Shared by "two rects", "one selected" and "two selected", which differ in the clicks
        // that follow. A misspelt state name would end up here as well.
        drawTwoRects(host);
        editor->setTool(ToolKind::Select);
        if (state != "two rects")
            host.click(kFirstEdge);
        // Control adds the second rectangle to the selection and keeps the first.
        if (state == "two selected")
            host.click(kSecondEdge, Qt::ControlModifier);
    }

    // The event goes straight to keyPress(), since a key sent through the window would not show
    // the return value.
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor->keyPress(&event), handled);
    QCOMPARE(int(editor->tool()), tool);
    QCOMPARE(editor->undoStack()->index(), index);
    QCOMPARE(host.annotationCount(), annotations);
    QUndoStack* stack = editor->undoStack();
    // The text is read by position, so it is the newest command on the stack even if that one is
    // undone; undoText() would skip it.
    const QString last = stack->count() ? stack->text(stack->count() - 1) : QString();
    if (!lastCommand.isEmpty())
        QCOMPARE(last, lastCommand);
    // Of the keys tried while editing, Escape alone ends the edit.
    if (state == "editing")
        QCOMPARE(editor->isEditingText(), key != Qt::Key_Escape);
}

void EditorTest::toolAndStyleSignals()
{
    kv::AnnotationEditor* editor = host_->editor();
    QSignalSpy tools(editor, &kv::AnnotationEditor::toolChanged);
    QSignalSpy styles(editor, &kv::AnnotationEditor::styleChanged);
    // Two spies each count one signal but cannot show which came first, so both signals also write
    // into one list.
    QList<QString> order;
    connect(editor, &kv::AnnotationEditor::toolChanged, this, [&order] { order << "tool"; });
    connect(editor, &kv::AnnotationEditor::styleChanged, this, [&order] { order << "style"; });

    editor->setTool(ToolKind::Rect);
    const kv::Style rect = editor->currentStyle();
    QCOMPARE(rect.color, QColor(Qt::red));
    QCOMPARE(rect.width, 3);
    QVERIFY(!rect.filled);

    editor->setTool(ToolKind::Pen);
    // Forgets the signals of the setup, so that what follows counts the single change from Pen to
    // Marker.
    order.clear();
    tools.clear();
    styles.clear();
    editor->setTool(ToolKind::Marker);
    // The tool is announced before the style that comes with it.
    QCOMPARE(order, (QList<QString>{"tool", "style"}));
    QCOMPARE(tools.first().first().value<ToolKind>(), ToolKind::Marker);
    // The marker's own width of 6 arrives with the signal, not the 3 seen for the rectangle: the
    // style follows the tool.
    QCOMPARE(styles.first().first().value<kv::Style>().width, 6);

    // Setting the tool that is already set emits nothing, so both counts stay at 1.
    editor->setTool(ToolKind::Marker);
    QCOMPARE(tools.size(), 1);
    QCOMPARE(styles.size(), 1);

    // Seeded styles per kind.
    const QList<std::pair<ToolKind, int>> widths = {
        {ToolKind::Eraser, 6}, {ToolKind::Mosaic, 24}, {ToolKind::Blur, 24}, {ToolKind::Text, 3}};
    for (const auto& [kind, width] : widths) {
        editor->setTool(kind);
        QCOMPARE(editor->currentStyle().width, width);
    }
    // Reads the style of the last entry in the list, which has to stay Text for this check to mean
    // its font size.
    QCOMPARE(editor->currentStyle().font.pointSize(), 16);
}

// A single item gets a plain command without children. Several get one macro with a child for each
// item and a title in the plural.
void EditorTest::setStyleUnderSelect_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("children");
    QTest::newRow("one") << 1 << "Change annotation" << 0;
    QTest::newRow("three") << 3 << "Change annotations" << 3;
}

void EditorTest::setStyleUnderSelect()
{
    QFETCH(int, selected);
    QFETCH(QString, title);
    QFETCH(int, children);

    AnnotationTestHost& host = *host_;
    kv::AnnotationEditor* editor = host.editor();
    drawTwoRects(host);
    host.drag({200, 10}, {250, 60});
    editor->setTool(ToolKind::Select);
    const QList<QPointF> edges = {kFirstEdge, kSecondEdge, {200, 30}};
    // The first click replaces the selection, and the later ones add to it with Control.
    for (int i = 0; i < selected; ++i)
        host.click(edges[i], i ? Qt::ControlModifier : Qt::NoModifier);

    // Starts from the current style and changes the colour alone, so the other fields keep their
    // values.
    kv::Style blue = editor->currentStyle();
    blue.color = Qt::blue;
    editor->setStyle(blue);
    QUndoStack* stack = editor->undoStack();
    // Three drawn rectangles and one style change make four steps, so the change is at position 3.
    QCOMPARE(stack->count(), 4);
    QCOMPARE(stack->text(3), title);
    QCOMPARE(stack->command(3)->childCount(), children);
    const QList<kv::RectItem*> rects = itemsOf<kv::RectItem>(host.scene());
    // Counting the blue rectangles shows that the unselected ones were left alone: one of three in
    // the first row.
    QCOMPARE(std::count_if(rects.begin(), rects.end(), [](kv::RectItem* r) { return r->style().color == Qt::blue; }),
             selected);

    // One undo must turn all of them back to red, which separate commands would not do.
    editor->undo();
    for (kv::RectItem* rect : rects)
        QCOMPARE(rect->style().color, QColor(Qt::red));
}

// A style set during an edit reaches the text at once but records nothing, because the text's own
// add is recorded when the edit ends. That one step then covers the typed text together with its
// colour.
void EditorTest::setStyleWhileTextIsEdited()
{
    AnnotationTestHost& host = *host_;
    kv::AnnotationEditor* editor = host.editor();
    editor->setTool(ToolKind::Text);
    host.click({50, 50});
    host.type("abc");
    kv::TextItem* text = editor->editingTextItem();
    QVERIFY(text);

    kv::Style green = editor->currentStyle();
    green.color = Qt::green;
    editor->setStyle(green);
    QCOMPARE(text->style().color, QColor(Qt::green));
    // The body draws the letters with a colour of its own, so the item's style and the body must
    // both change.
    QCOMPARE(text->body()->defaultTextColor(), QColor(Qt::green));
    QCOMPARE(editor->undoStack()->count(), 0);

    editor->finishTextEditing();
    QCOMPARE(editor->undoStack()->count(), 1);
    QCOMPARE(editor->undoStack()->text(0), QString("Add annotation"));
}

// The first click outside ends the edit and does nothing more, although the Text tool is still
// set. The second click at the same place begins a new text. Otherwise each click meant to finish
// a text would leave another one behind.
void EditorTest::pressOutsideEditedTextOnlyEndsIt()
{
    AnnotationTestHost& host = *host_;
    kv::AnnotationEditor* editor = host.editor();
    editor->setTool(ToolKind::Text);
    host.click({50, 50});
    host.type("abc");
    host.click({250, 200});
    QVERIFY(!editor->isEditingText());
    QCOMPARE(host.annotationCount(), 1);
    QCOMPARE(editor->undoStack()->count(), 1);

    host.click({250, 200});
    QVERIFY(editor->isEditingText());
    // The new text counts as an annotation while it is still empty and being edited.
    QCOMPARE(host.annotationCount(), 2);
}

void EditorTest::leavingSelectDeselects()
{
    AnnotationTestHost& host = *host_;
    kv::AnnotationEditor* editor = host.editor();
    drawTwoRects(host);
    editor->setTool(ToolKind::Select);
    host.click(kFirstEdge);
    QCOMPARE(host.scene()->selectedItems().size(), 1);

    // Leaving Select clears the selection and also takes the selectable flag off the items. With
    // the flag left on, Qt's own mouse handling could select them while a drawing tool is in use.
    editor->setTool(ToolKind::Pen);
    QVERIFY(host.scene()->selectedItems().isEmpty());
    for (QGraphicsItem* item : host.scene()->annotationItems())
        QVERIFY(!(item->flags() & QGraphicsItem::ItemIsSelectable));
}

void EditorTest::clearKeepsThePicture()
{
    AnnotationTestHost& host = *host_;
    kv::AnnotationEditor* editor = host.editor();
    drawTwoRects(host);
    // The undo leaves one rectangle in the scene and one held by its undone command, so clear()
    // has to deal with both.
    editor->undo();
    QSignalSpy modified(editor, &kv::AnnotationEditor::modified);
    editor->clear();
    // How often the signal comes is left open; at least once is required.
    QVERIFY(modified.size() >= 1);
    QCOMPARE(host.annotationCount(), 0);
    QCOMPARE(editor->undoStack()->count(), 0);
    // The point (30, 10) lies on the top edge of the first rectangle, so a leftover would show
    // there. The picture is made anew with the host's size and compared at the same pixel.
    QCOMPARE(host.scene()->renderImage().pixelColor(30, 10).rgb(),
             AnnotationTestHost::makePicture({400, 300}).pixelColor(30, 10).rgb());
}

// A row fills the columns of its own shape and leaves the others empty: "rect" for rectangles,
// "end" and "length" for lines.
void EditorTest::shiftConstraints_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QRectF>("rect"); // for rectangles
    QTest::addColumn<QPointF>("end"); // for lines
    QTest::addColumn<double>("length");

    const int rect = int(ToolKind::Rect);
    const int line = int(ToolKind::Line);
    // The drag covers 30 by 10, and the larger side counts for both: 30 by 30.
    QTest::newRow("rect wider than high") << rect << QPointF(110, 110) << QPointF(140, 120)
                                          << QRectF(110, 110, 30, 30) << QPointF() << 0.0;
    // The drag goes 10 left and 30 down. The side is 30 and each direction is kept, so the square
    // spans x from 80 to 110 and y from 110 to 140.
    QTest::newRow("rect up and left") << rect << QPointF(110, 110) << QPointF(100, 140) << QRectF(80, 110, 30, 30)
                                      << QPointF() << 0.0;
    // The angle snaps and the length stays: 100 across and 10 down is sqrt(10100), about 100.5
    // long, so the line ends at x 200.5 and not at 200.
    QTest::newRow("line snaps horizontal") << line << QPointF(100, 100) << QPointF(200, 110) << QRectF()
                                           << QPointF(100 + std::sqrt(10100.0), 100) << std::sqrt(10100.0);
    // 100 across and 90 down is about 42 degrees and snaps to 45. The length sqrt(18100) is split
    // evenly, sqrt(18100 / 2) = sqrt(9050), about 95.1 each way.
    QTest::newRow("line snaps diagonal") << line << QPointF(100, 100) << QPointF(200, 190) << QRectF()
                                         << QPointF(100 + std::sqrt(9050.0), 100 + std::sqrt(9050.0))
                                         << std::sqrt(18100.0);
}

void EditorTest::shiftConstraints()
{
    QFETCH(int, tool);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QRectF, rect);
    QFETCH(QPointF, end);
    QFETCH(double, length);

    AnnotationTestHost& host = *host_;
    host.editor()->setTool(ToolKind(tool));
    host.drag(from, to, Qt::ShiftModifier);
    QCOMPARE(host.annotationCount(), 1);
    if (tool == int(ToolKind::Rect)) {
        QCOMPARE(itemsOf<kv::RectItem>(host.scene()).first()->rect(), rect);
        return;
    }
    const QLineF drawn = itemsOf<kv::LineItem>(host.scene()).first()->line();
    QCOMPARE(drawn.p1(), from);
    // Snapped ends come from rounded arithmetic, so they are compared by distance with a small
    // tolerance. The start point is not touched by the snapping and is compared directly.
    QVERIFY2(QLineF(drawn.p2(), end).length() < 1e-6, qPrintable(QString("end %1,%2").arg(drawn.p2().x()).arg(drawn.p2().y())));
    QVERIFY(std::abs(drawn.length() - length) < 1e-6);
}

void EditorTest::gesturesBelowThreshold_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QList<QPointF>>("path"); // press, moves, release
    QTest::addColumn<int>("annotations");

    const QList<QPointF> still = {{100, 100}, {100, 100}};
    // Ends where it began: the distance between the ends is 0, but the way travelled is 1 + 1 = 2.
    // Strokes are judged by the way travelled, so this path leaves a pen or eraser stroke.
    const QList<QPointF> outAndBack = {{100, 100}, {101, 100}, {100, 100}};
    QTest::newRow("rect click") << int(ToolKind::Rect) << still << 0;
    QTest::newRow("rect of 1") << int(ToolKind::Rect) << QList<QPointF>{{100, 100}, {101, 101}} << 0;
    QTest::newRow("line click") << int(ToolKind::Arrow) << still << 0;
    QTest::newRow("pen click") << int(ToolKind::Pen) << still << 0;
    QTest::newRow("pen out and back travels 2") << int(ToolKind::Pen) << outAndBack << 1;
    QTest::newRow("eraser out and back") << int(ToolKind::Eraser) << outAndBack << 1;
    QTest::newRow("mosaic click") << int(ToolKind::Mosaic) << still << 0;
}

void EditorTest::gesturesBelowThreshold()
{
    QFETCH(int, tool);
    QFETCH(QList<QPointF>, path);
    QFETCH(int, annotations);

    AnnotationTestHost& host = *host_;
    host.editor()->setTool(ToolKind(tool));
    host.press(path.first());
    // Runs over the points between the first and the last; a path of two points has none and goes
    // straight from press to release.
    for (int i = 1; i < path.size() - 1; ++i)
        host.moveTo(path[i]);
    host.release(path.last());
    QCOMPARE(host.annotationCount(), annotations);
    // A gesture that leaves no annotation must leave no undo step either, so one expected number
    // serves for both.
    QCOMPARE(host.editor()->undoStack()->count(), annotations);
}

void EditorTest::numbersContinueAfterLargest()
{
    AnnotationTestHost& host = *host_;
    host.editor()->setTool(ToolKind::Number);
    for (int i = 0; i < 3; ++i)
        host.click({50.0 + 40 * i, 50});
    QList<int> numbers;
    for (kv::NumberItem* number : itemsOf<kv::NumberItem>(host.scene()))
        numbers << number->number();
    QCOMPARE(numbers, (QList<int>{1, 2, 3}));

    // Takes number 3 out of the scene. The next number is one more than the largest still there, 2
    // + 1 = 3, where a running counter would give 4.
    host.editor()->undo();
    host.click({200, 200});
    QCOMPARE(itemsOf<kv::NumberItem>(host.scene()).last()->number(), 3);
    // The new step replaces the undone one: two done steps and one new make 3.
    QCOMPARE(host.editor()->undoStack()->count(), 3);
}

void EditorTest::dragMovesTheWholeSelection_data()
{
    QTest::addColumn<bool>("both");
    QTest::addColumn<QString>("title");
    QTest::newRow("two selected") << true << "Move annotations";
    // The drag begins on the second rectangle while the first is selected. The press moves the
    // selection over to the second, so one item moves and a single change is recorded.
    QTest::newRow("one selected") << false << "Change annotation";
}

void EditorTest::dragMovesTheWholeSelection()
{
    QFETCH(bool, both);
    QFETCH(QString, title);

    AnnotationTestHost& host = *host_;
    drawTwoRects(host);
    host.editor()->setTool(ToolKind::Select);
    host.click(kFirstEdge);
    if (both)
        host.click(kSecondEdge, Qt::ControlModifier);
    host.drag(kSecondEdge, kSecondEdge + QPointF(20, 30));

    const QList<kv::RectItem*> rects = itemsOf<kv::RectItem>(host.scene());
    // A drag changes pos() and leaves rect() as drawn. Items start at (0, 0), so the position
    // equals the distance dragged.
    QCOMPARE(rects[0]->pos(), both ? QPointF(20, 30) : QPointF(0, 0));
    QCOMPARE(rects[1]->pos(), QPointF(20, 30));
    QUndoStack* stack = host.editor()->undoStack();
    // Two drawn rectangles and one step for the whole drag, however many items moved.
    QCOMPARE(stack->count(), 3);
    QCOMPARE(stack->text(2), title);

    host.editor()->undo();
    QCOMPARE(rects[0]->pos(), QPointF(0, 0));
    QCOMPARE(rects[1]->pos(), QPointF(0, 0));
}

void EditorTest::deleteInTheMiddleOfADrag()
{
    AnnotationTestHost& host = *host_;
    drawTwoRects(host);
    host.editor()->setTool(ToolKind::Select);
    // The pointer is used again after the delete and its undo, which works because undo brings
    // back the same object.
    kv::RectItem* first = itemsOf<kv::RectItem>(host.scene()).first();
    host.click(kFirstEdge);
    host.press(kFirstEdge);
    // The drag is under way and not yet recorded when Delete arrives.
    host.moveTo(kFirstEdge + QPointF(20, 20));
    host.key(Qt::Key_Delete);
    QCOMPARE(host.annotationCount(), 1);
    host.moveTo(kFirstEdge + QPointF(50, 50));
    host.release(kFirstEdge + QPointF(50, 50));

    // The deleted rectangle comes back where it was deleted; the rest of
    // the drag neither moved it nor recorded a step.
    QUndoStack* stack = host.editor()->undoStack();
    // Two adds and the delete; a fourth step would be a move recorded by the release.
    QCOMPARE(stack->count(), 3);
    QCOMPARE(stack->text(2), QString("Delete annotation"));
    host.editor()->undo();
    QCOMPARE(host.annotationCount(), 2);
    // The item comes back at (20, 20), as far as the drag had taken it, neither at its start nor
    // at the (50, 50) of the later move.
    QCOMPARE(first->pos(), QPointF(20, 20));
}

void EditorTest::controlClickTogglesOnRelease()
{
    AnnotationTestHost& host = *host_;
    drawTwoRects(host);
    host.editor()->setTool(ToolKind::Select);
    const QList<kv::RectItem*> rects = itemsOf<kv::RectItem>(host.scene());
    host.click(kFirstEdge);
    host.click(kSecondEdge, Qt::ControlModifier);
    QVERIFY(rects[0]->isSelected());
    QVERIFY(rects[1]->isSelected());

    // Qt's own release handling would select it again.
    host.press(kSecondEdge, Qt::ControlModifier);
    host.release(kSecondEdge, Qt::ControlModifier);
    // The click on a selected item with Control must take it out of the selection and leave the
    // first one in.
    QVERIFY(!rects[1]->isSelected());
    QVERIFY(rects[0]->isSelected());

    // A plain click on one of several selected keeps the others.
    host.click(kSecondEdge, Qt::ControlModifier);
    host.click(kFirstEdge);
    QVERIFY(rects[0]->isSelected());
    QVERIFY(rects[1]->isSelected());

    // Control on a selected one deselects it and starts no drag.
    host.drag(kFirstEdge, kFirstEdge + QPointF(30, 30), Qt::ControlModifier);
    QVERIFY(!rects[0]->isSelected());
    QCOMPARE(rects[0]->pos(), QPointF(0, 0));
    QCOMPARE(rects[1]->pos(), QPointF(0, 0));
    // The two steps are those of drawing: changes of the selection are not recorded.
    QCOMPARE(host.editor()->undoStack()->count(), 2);

    // An empty place: a plain click there clears the selection.
    host.click({300, 250});
    QVERIFY(host.scene()->selectedItems().isEmpty());
}

void EditorTest::pressOnEraserFindsTheItemBelow()
{
    AnnotationTestHost& host = *host_;
    host.editor()->setTool(ToolKind::Rect);
    kv::Style filled = host.editor()->currentStyle();
    // The fill makes the inside of the rectangle pickable. The style is set before the drag
    // because it applies to what is drawn next.
    filled.filled = true;
    host.editor()->setStyle(filled);
    host.drag({50, 50}, {150, 150});
    host.editor()->setTool(ToolKind::Eraser);
    // The stroke crosses the rectangle at y 100 and lies above it, so it covers the point (100,
    // 100) clicked below. An eraser stroke is an item too, which makes two annotations.
    host.drag({40, 100}, {160, 100});
    QCOMPARE(host.annotationCount(), 2);

    host.editor()->setTool(ToolKind::Select);
    host.click({100, 100});
    const QList<QGraphicsItem*> selected = host.scene()->selectedItems();
    // One item, the rectangle: the press passes over the eraser stroke on top and goes on to what
    // lies beneath.
    QCOMPARE(selected.size(), 1);
    QCOMPARE(static_cast<kv::AnnotationItem*>(selected.first())->kind(), ToolKind::Rect);
}

// Creates the QApplication before the test object, which the host's window needs.
QTEST_MAIN(EditorTest)
#include "test_editor.moc"
