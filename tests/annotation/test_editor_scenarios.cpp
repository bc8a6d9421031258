// Mixed sequences of drawing, selecting, moving, deleting, undo, redo,
// clear and text editing, driven through a real window. The same table
// also runs in a build with AddressSanitizer, where a dangling item or a
// double delete fails the run.

#include "AnnotationTestHost.h"

#include "annotation/TextItem.h"

#include <QAbstractButton>
#include <QTest>
#include <QUndoStack>

using kv::ToolKind;
using kv::test::AnnotationTestHost;

namespace {

// Turns a table word into a tool. A word outside the map gives ToolKind::None, the same as "none",
// so a tool word in a scenario has to match a key exactly.
ToolKind toolNamed(const QString& name)
{
    static const QMap<QString, ToolKind> tools = {
        {"none", ToolKind::None},     {"select", ToolKind::Select}, {"rect", ToolKind::Rect},
        {"ellipse", ToolKind::Ellipse}, {"line", ToolKind::Line},   {"arrow", ToolKind::Arrow},
        {"double", ToolKind::DoubleArrow}, {"pen", ToolKind::Pen},  {"marker", ToolKind::Marker},
        {"mosaic", ToolKind::Mosaic}, {"blur", ToolKind::Blur},     {"text", ToolKind::Text},
        {"number", ToolKind::Number}, {"eraser", ToolKind::Eraser},
    };
    return tools.value(name, ToolKind::None);
}

// Looks through all the words of a step, so the modifier may stand anywhere and both may be
// combined. "click 100 30 ctrl" gives ControlModifier, and a step without either word gives no
// modifiers.
Qt::KeyboardModifiers modifiersIn(const QStringList& words)
{
    Qt::KeyboardModifiers modifiers;
    if (words.contains("ctrl"))
        modifiers |= Qt::ControlModifier;
    if (words.contains("shift"))
        modifiers |= Qt::ShiftModifier;
    return modifiers;
}

// Runs one step of a scenario; a step is a word and its arguments:
//   tool K | drag x1 y1 x2 y2 [ctrl|shift] | press x y | move x y |
//   release x y | click x y [ctrl] | dclick x y | type TEXT |
//   key del|esc|ctrl+z|ctrl+y|selectall | undo | redo | rawundo |
//   clear | bar-undo | bar-redo
void runStep(AnnotationTestHost& host, const QString& step)
{
    // Empty parts are dropped so that a doubled space doesn't shift the argument indexes used
    // below.
    const QStringList w = step.split(' ', Qt::SkipEmptyParts);
    const QString verb = w.value(0);
    // Reads a point from two neighbouring words. In "drag 10 10 60 50", at(1) is (10, 10) and
    // at(3) is (60, 50). A missing or non-numeric word reads as 0.
    const auto at = [&w](int i) { return QPointF(w.value(i).toDouble(), w.value(i + 1).toDouble()); };
    // Undo can be reached by four routes: the editor's method, the tool bar button, Ctrl+Z, and
    // "rawundo", which goes straight to the stack without passing through the editor's undo().
    // "type" takes its text from the whole step rather than from w, so inner spaces are kept.
    if (verb == "tool")
        host.editor()->setTool(toolNamed(w.value(1)));
    else if (verb == "drag")
        host.drag(at(1), at(3), modifiersIn(w));
    else if (verb == "press")
        host.press(at(1));
    else if (verb == "move")
        host.moveTo(at(1));
    else if (verb == "release")
        host.release(at(1));
    else if (verb == "click")
        host.click(at(1), modifiersIn(w));
    else if (verb == "dclick")
        host.doubleClick(at(1));
    else if (verb == "type")
        host.type(step.section(' ', 1));
    else if (verb == "key") {
        const QString k = w.value(1);
        if (k == "del")
            host.key(Qt::Key_Delete);
        else if (k == "esc")
            host.key(Qt::Key_Escape);
        else if (k == "ctrl+z")
            host.key(Qt::Key_Z, Qt::ControlModifier);
        else if (k == "ctrl+y")
            host.key(Qt::Key_Y, Qt::ControlModifier);
        else if (k == "selectall")
            host.key(Qt::Key_A, Qt::ControlModifier);
        else
            QFAIL(qPrintable("unknown key " + k));
    } else if (verb == "undo")
        host.editor()->undo();
    else if (verb == "redo")
        host.editor()->redo();
    else if (verb == "rawundo")
        host.editor()->undoStack()->undo();
    else if (verb == "clear")
        host.editor()->clear();
    else if (verb == "bar-undo")
        host.toolBar()->actionButton(kv::AnnotationToolBar::Undo)->click();
    else if (verb == "bar-redo")
        host.toolBar()->actionButton(kv::AnnotationToolBar::Redo)->click();
    else
        QFAIL(qPrintable("unknown step " + step));
    // Deferred work (a text's focus check) runs between user actions.
    QCoreApplication::processEvents();
}

} // namespace

// Each table row is a scenario of its own, played from an empty editor.
class EditorScenarios : public QObject {
    Q_OBJECT
private slots:
    void scenarios_data();
    void scenarios();
};

// Qt Test calls this before scenarios(), which then runs once per row. The column names and types
// must match the QFETCH lines there, and the values of a row follow the column order.
void EditorScenarios::scenarios_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("annotations"); // on the scene at the end
    // Undone commands still count while they can be redone, so this can be higher than the index.
    QTest::addColumn<int>("commands");    // on the undo stack
    QTest::addColumn<int>("index");       // of the undo stack

    // Nine drags, a number, an eraser stroke and a text make twelve. The eraser adds an annotation
    // of its own and doesn't remove the rectangle. Each string piece ends in a semicolon, since
    // adjoining literals are joined without a separator.
    QTest::newRow("every kind drawn")
        << "tool rect; drag 10 10 60 50; tool ellipse; drag 70 10 120 50; tool line; drag 10 60 60 90;"
           "tool arrow; drag 70 60 120 90; tool double; drag 130 60 180 90; tool pen; drag 10 100 60 140;"
           "tool marker; drag 70 100 120 140; tool mosaic; drag 130 100 180 140; tool blur; drag 190 100 240 140;"
           "tool number; click 250 30; tool eraser; drag 10 10 60 60; tool text; click 200 200; type Hi; key esc"
        << 12 << 12 << 12;
    // Two drawings, one joint move and one joint delete are four commands. From index 4, two undos
    // and a redo lead to 3, where both moved rectangles are back.
    QTest::newRow("select, move together, delete, undo and redo")
        << "tool rect; drag 10 10 60 60; drag 100 10 150 60; tool select; click 10 30; click 100 30 ctrl;"
           "drag 10 30 40 60; key del; undo; undo; redo"
        << 2 << 4 << 3;
    // The second rectangle goes on, off and on again, so the delete takes both. If a click toggled
    // twice, it would never be selected and one annotation would remain.
    QTest::newRow("ctrl+click toggles exactly once")
        << "tool rect; drag 10 10 60 60; drag 100 10 150 60; tool select; click 10 30; click 100 30 ctrl;"
           "click 100 30 ctrl; click 100 30 ctrl; key del"
        << 0 << 3 << 3;
    // The first bar-undo has to commit "two" before undoing it. The index then runs 3, 2, 1, 2,
    // and the pen stroke replaces the undone "two", leaving "one", the rectangle and the stroke.
    QTest::newRow("undo and redo through the tool bar between texts")
        << "tool text; click 20 20; type one; tool rect; drag 100 100 150 150; tool text; click 20 200; type two;"
           "bar-undo; bar-undo; bar-redo; tool pen; drag 200 20 250 60"
        << 3 << 3 << 3;
    QTest::newRow("undo while a new text is typed")
        << "tool text; click 50 50; type abc; undo" << 0 << 1 << 0;
    QTest::newRow("redo after undoing a typed text")
        << "tool text; click 50 50; type abc; undo; redo" << 1 << 1 << 1;
    // The stack undo removes the text under the open edit. The next click must start a fresh text,
    // whose command replaces the undone one.
    QTest::newRow("stack undo while an existing text is edited, then a click")
        << "tool text; click 50 50; type abc; key esc; click 55 58; type d; rawundo; click 300 250; type x; key esc"
        << 1 << 1 << 1;
    // The index is the telling value here. A late push at index 0 would drop the undone command
    // and still leave a count of 1, but with index 1.
    QTest::newRow("stack undo while an existing text is edited records nothing more")
        << "tool text; click 50 50; type abc; key esc; click 55 58; type d; rawundo" << 0 << 1 << 0;
    QTest::newRow("stack undo while an existing text is emptied records nothing more")
        << "tool text; click 50 50; type abc; key esc; click 55 58; key selectall; key del; rawundo"
        << 0 << 1 << 0;
    QTest::newRow("stack undo while an existing text is emptied, then a new push")
        << "tool text; click 50 50; type abc; key esc; click 55 58; key selectall; key del; rawundo;"
           "tool rect; drag 200 200 260 260"
        << 1 << 1 << 1;
    // A double click opens the text although the rectangle tool is active. Clearing drops that
    // text and its history, so only "new" is counted.
    QTest::newRow("clear while a text is edited under another tool")
        << "tool text; click 50 50; type abc; key esc; tool rect; dclick 55 58; type d; clear; tool text;"
           "click 100 100; type new; key esc"
        << 1 << 1 << 1;
    // Clearing empties the stack and isn't itself a command, so neither the remaining nor the
    // undone rectangle can come back.
    QTest::newRow("clear, then undo does nothing")
        << "tool rect; drag 10 10 60 60; drag 70 70 120 120; undo; clear; undo" << 0 << 0 << 0;
    // Ctrl+Z takes away the rectangle being dragged. The rest of the drag must record nothing, or
    // the last drawing would make a third command.
    QTest::newRow("undo in the middle of a select drag")
        << "tool rect; drag 10 10 60 60; drag 100 100 150 150; tool select; press 100 125; move 120 140;"
           "key ctrl+z; move 130 150; release 130 150; tool rect; drag 200 10 250 60"
        << 2 << 2 << 2;
    QTest::newRow("delete in the middle of a select drag")
        << "tool rect; drag 10 10 60 60; drag 100 10 150 60; tool select; click 10 30; press 10 30; move 30 50;"
           "key del; move 60 80; release 60 80; undo; redo"
        << 1 << 3 << 3;
    // Ctrl+Z drops the half-drawn rectangle and also undoes the finished one. The later release
    // adds nothing.
    QTest::newRow("undo in the middle of a rectangle")
        << "tool rect; drag 10 10 60 60; press 100 100; move 130 130; key ctrl+z; move 140 140; release 140 140"
        << 0 << 1 << 0;
    QTest::newRow("a new drawing after an undo discards the undone one")
        << "tool rect; drag 10 10 60 60; undo; drag 100 100 150 150; tool pen; drag 20 20 80 80; undo; redo"
        << 2 << 2 << 2;
    QTest::newRow("a text selected and deleted, undo, redo")
        << "tool text; click 50 50; type abc; key esc; tool select; click 55 58; key del; undo; redo"
        << 0 << 2 << 2;
    QTest::newRow("escape, delete and undo with nothing to do")
        << "key esc; key del; undo; redo; key ctrl+y; clear" << 0 << 0 << 0;
}

void EditorScenarios::scenarios()
{
    QFETCH(QString, steps);
    QFETCH(int, annotations);
    QFETCH(int, commands);
    QFETCH(int, index);

    AnnotationTestHost host;
    QVERIFY(host.showActive());
    // Trimming matters for "type": with a leading space, " type Hi" would be cut after that space
    // and "type Hi" would be typed. Text in a scenario can't contain a semicolon.
    for (const QString& step : steps.split(';', Qt::SkipEmptyParts)) {
        runStep(host, step.trimmed());
        // QFAIL in runStep() returns only from that function, so the failure has to be checked
        // here to stop the row.
        if (QTest::currentTestFailed())
            return;
    }
    // A row may end with a text still open. Closing it first lets a pending command reach the
    // stack before the counts are compared.
    host.editor()->finishTextEditing();
    QCOMPARE(host.annotationCount(), annotations);
    QCOMPARE(host.editor()->undoStack()->count(), commands);
    QCOMPARE(host.editor()->undoStack()->index(), index);

    // Walking the whole history both ways and back must hold up too.
    QUndoStack* stack = host.editor()->undoStack();
    while (stack->canUndo())
        host.editor()->undo();
    while (stack->canRedo())
        host.editor()->redo();
    // The redo loop ends at the command count, which may lie past the row's index. With 4 commands
    // and index 3, the walk goes to 0, up to 4 and one step back to 3.
    while (stack->index() > index)
        host.editor()->undo();
    QCOMPARE(host.annotationCount(), annotations);
    QVERIFY(!host.scene()->renderImage().isNull());
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(EditorScenarios)
#include "test_editor_scenarios.moc"
