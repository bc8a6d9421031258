// Text annotations and the text tool: typing through real key events,
// committing one undo step per edit, the handles, the focus rules and the
// outline, on a real window.

#include "AnnotationTestHost.h"
#include "ExternalTool.h"

#include "annotation/TextItem.h"
#include "annotation/tools/TextTool.h"
#include "ui/ColorPicker.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

using kv::TextItem;
using kv::ToolKind;
using kv::test::AnnotationTestHost;

namespace {

// Tests every pixel in turn and returns how many the predicate accepts. An image without pixels
// gives 0.
int countColour(const QImage& image, const std::function<bool(const QColor&)>& match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// Matches a colour whose red, green and blue are each less than 20 away from 30, 144 and 255, so
// slightly blended pixels still count. Red 49 passes and red 50 does not. Alpha is ignored.
bool isAccent(const QColor& c)
{
    return std::abs(c.red() - 30) < 20 && std::abs(c.green() - 144) < 20 && std::abs(c.blue() - 255) < 20;
}

// White has full green and blue and so fails, which lets the outline test count a red outline
// around white letters without counting the letters.
bool isPureRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 40 && c.blue() < 40;
}

} // namespace

// QtTest runs init() before and cleanup() after each test function, and again for each data row,
// so no text, style or undo step carries over from one row to the next.
class TextTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void typedTextIsOneStep();
    void whitespaceOnlyLeavesNothing();
    void editingAnExistingText_data();
    void editingAnExistingText();
    void resizeHandle_data();
    void resizeHandle();
    void hiddenHandlesAreNotLive_data();
    void hiddenHandlesAreNotLive();
    void deleteHandle_data();
    void deleteHandle();
    void dragByTheMoveHandle();
    void doubleClickEditsUnderAnotherTool();
    void focus_data();
    void focus();
    void controlZUndoesTyping();
    void outlineCoversLaterTyping();
    void renderingLeavesOutFrameAndHandles();
    void renderingLeavesOutCaretAndSelection();
    void jsonRoundTrip();
    void realKeyboardNonAscii();

private:
    // A committed text "abc" at (50, 50), not being edited.
    TextItem* committedText();
    // Takes the handle's rectangle in item coordinates and returns its centre in scene
    // coordinates, ready for click() and drag(). The result is a snapshot: ask again once the text
    // has moved or changed size.
    QPointF handleCentre(TextItem* text, int zone) const
    {
        return text->mapToScene(text->handleRect(zone).center());
    }

    // Owns the window under test. The item and editor pointers used in the tests belong to this
    // host and must not be kept beyond cleanup().
    std::unique_ptr<AnnotationTestHost> host_;
};

// A failed check in here makes QtTest skip the test function that would follow. The text tool is
// chosen last, so the first click of a test on an empty spot starts a new text.
void TextTest::init()
{
    host_ = std::make_unique<AnnotationTestHost>();
    QVERIFY(host_->showActive());
    host_->editor()->setTool(ToolKind::Text);
}

void TextTest::cleanup()
{
    // Destroys the window before the next init() builds another, also after a test that failed
    // half way.
    host_.reset();
}

// Goes the way a user would: click, type, Escape. It therefore leaves one step on the undo stack,
// which the callers include in their counts. It gives null if no annotation came out, so that the
// caller can check it. The cast is unchecked and relies on the last annotation being a text.
TextItem* TextTest::committedText()
{
    host_->click({50, 50});
    host_->type("abc");
    host_->key(Qt::Key_Escape);
    const auto items = host_->scene()->annotationItems();
    return items.isEmpty() ? nullptr : static_cast<TextItem*>(items.last());
}

void TextTest::typedTextIsOneStep()
{
    AnnotationTestHost& host = *host_;
    host.click({50, 50});
    TextItem* text = host.editor()->editingTextItem();
    QVERIFY(text);
    QCOMPARE(text->pos(), QPointF(50, 50));
    host.type("abc");
    QCOMPARE(text->text(), QString("abc"));
    // The text is already in the scene, but while it is being edited nothing has reached the undo
    // stack.
    QCOMPARE(host.editor()->undoStack()->count(), 0);

    // A click well away from the text ends the edit. It must not begin a second text, which the
    // annotation count of 1 below confirms.
    host.click({300, 250});
    QUndoStack* stack = host.editor()->undoStack();
    // Three typed letters make one step, because the step is pushed when the edit ends and not per
    // key.
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->text(0), QString("Add annotation"));
    QCOMPARE(host.annotationCount(), 1);
    host.editor()->undo();
    QCOMPARE(host.annotationCount(), 0);
    host.editor()->redo();
    QCOMPARE(host.annotationCount(), 1);
    QCOMPARE(static_cast<TextItem*>(host.scene()->annotationItems().first())->text(), QString("abc"));
}

void TextTest::whitespaceOnlyLeavesNothing()
{
    host_->click({50, 50});
    // Spaces alone count as empty: when the edit ends the text is dropped and no step is pushed,
    // so there is nothing to undo.
    host_->type("   ");
    host_->click({300, 250});
    QCOMPARE(host_->annotationCount(), 0);
    QCOMPARE(host_->editor()->undoStack()->count(), 0);
}

void TextTest::editingAnExistingText_data()
{
    // The words are split at spaces and played in order. A word is either the name of a key or, if
    // it is not one of the four known names, letters to type.
    QTest::addColumn<QString>("edit"); // keys typed after clicking into the text
    QTest::addColumn<int>("commands");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("annotations");
    QTest::newRow("a letter appended") << "end x" << 2 << "Change annotation" << 1;
    // The text ends as it began, so closing the edit pushes nothing and the step that added it
    // stays the last one.
    QTest::newRow("a letter typed and erased") << "x backspace" << 1 << "Add annotation" << 1;
    // Emptying a committed text removes it as a step of its own: one for adding and one for
    // deleting make 2.
    QTest::newRow("everything deleted") << "selectall delete" << 2 << "Delete annotation" << 0;
}

void TextTest::editingAnExistingText()
{
    QFETCH(QString, edit);
    QFETCH(int, commands);
    QFETCH(QString, last);
    QFETCH(int, annotations);

    AnnotationTestHost& host = *host_;
    TextItem* text = committedText();
    QVERIFY(text);
    // Clicking inside an existing text must reopen that same item and not place a new one on top
    // of it.
    host.click(text->mapToScene(text->body()->boundingRect().center()));
    QCOMPARE(host.editor()->editingTextItem(), text);
    for (const QString& word : edit.split(' ')) {
        if (word == "end")
            host.key(Qt::Key_End);
        else if (word == "backspace")
            host.key(Qt::Key_Backspace);
        else if (word == "selectall")
            host.key(Qt::Key_A, Qt::ControlModifier);
        else if (word == "delete")
            host.key(Qt::Key_Delete);
        else
            host.type(word);
    }
    host.click({300, 250});
    QUndoStack* stack = host.editor()->undoStack();
    QCOMPARE(stack->count(), commands);
    QCOMPARE(stack->text(stack->count() - 1), last);
    QCOMPARE(host.annotationCount(), annotations);
    // Where the edit pushed a second step, one undo takes the whole edit back. The text reads
    // "abc" again, even after it had been deleted.
    if (commands == 2) {
        host.editor()->undo();
        QCOMPARE(host.annotationCount(), 1);
        QCOMPARE(static_cast<TextItem*>(host.scene()->annotationItems().first())->text(), QString("abc"));
    }
}

void TextTest::resizeHandle_data()
{
    QTest::addColumn<bool>("pixelFont"); // the style font has only a pixel size
    // The new size is the old one times this factor, kept within 6 to 200. From 16 points, 2.0
    // gives 32, 20.0 would give 320 and stops at 200, and 0.1 would give 1.6 and stops at 6.
    QTest::addColumn<double>("factor");  // of the distance from the frame's top-left corner
    QTest::addColumn<int>("points");
    QTest::newRow("twice the distance") << false << 2.0 << 32;
    QTest::newRow("limited to 200") << false << 20.0 << 200;
    QTest::newRow("limited to 6") << false << 0.1 << 6;
    QTest::newRow("a pixel-size font counts as 16") << true << 2.0 << 32;
}

void TextTest::resizeHandle()
{
    QFETCH(bool, pixelFont);
    QFETCH(double, factor);
    QFETCH(int, points);

    AnnotationTestHost& host = *host_;
    // The style has to be set before the text is created, since the new text takes its font from
    // the current style.
    if (pixelFont) {
        kv::Style style = host.editor()->currentStyle();
        style.font.setPixelSize(20);
        host.editor()->setStyle(style);
    }
    TextItem* text = committedText();
    QVERIFY(text);
    // Both kinds of font start from 16 here, which is what the expected sizes in the rows are
    // worked out from.
    QCOMPARE(kv::fontPointSize(text->style()), 16);
    host.editor()->setTool(ToolKind::Select);
    host.click(text->mapToScene(text->body()->boundingRect().center()));
    host.editor()->setTool(ToolKind::Text);
    host.click(text->mapToScene(text->body()->boundingRect().center())); // edit: handles shown
    QVERIFY(text->isEditing());

    // Scaling is measured from this corner. Moving the handle along the line from the corner
    // through its centre makes the ratio of the distances exactly the factor.
    const QPointF anchor = text->mapToScene(text->frameRect().topLeft());
    const QPointF handle = handleCentre(text, TextItem::ResizeHandle);
    host.drag(handle, anchor + (handle - anchor) * factor);
    QCOMPARE(text->style().font.pointSize(), points);
    // The editor's current style follows the resized text, so the tool bar and the text agree.
    QCOMPARE(host.editor()->currentStyle().font.pointSize(), points);
    host.key(Qt::Key_Escape);
    // The resize belongs to the open edit and is committed with it at Escape: one step for adding
    // the text, one for the change.
    QCOMPARE(host.editor()->undoStack()->count(), 2);
    QCOMPARE(host.editor()->undoStack()->text(1), QString("Change annotation"));
}

void TextTest::hiddenHandlesAreNotLive_data()
{
    QTest::addColumn<int>("zone");
    QTest::newRow("delete corner") << int(TextItem::DeleteHandle);
    QTest::newRow("resize corner") << int(TextItem::ResizeHandle);
}

void TextTest::hiddenHandlesAreNotLive()
{
    QFETCH(int, zone);
    TextItem* text = committedText();
    QVERIFY(text);
    // The text has been committed and is not being edited, so its handles are not drawn. The rest
    // of the test depends on this state.
    QVERIFY(!text->handlesShown());
    const QPointF corner = handleCentre(text, zone);
    const QFont before = text->style().font;
    // One pixel is too short to count as a drag, so this acts as a click. A live delete handle
    // would remove the text here, and a live resize handle could alter the font.
    host_->drag(corner, corner + QPointF(1, 1));

    QCOMPARE(host_->annotationCount(), 1);
    QCOMPARE(host_->editor()->undoStack()->count(), 1);
    QCOMPARE(text->style().font, before);
    // A click on the frame of a text edits it.
    QVERIFY(text->isEditing());
}

void TextTest::deleteHandle_data()
{
    QTest::addColumn<bool>("fresh"); // a text created by this edit
    QTest::addColumn<int>("commands");
    // A text that was never committed disappears without a trace on the undo stack. A committed
    // one leaves two steps, its adding and its deletion.
    QTest::newRow("new text: no step") << true << 0;
    QTest::newRow("existing text: one step") << false << 2;
}

void TextTest::deleteHandle()
{
    QFETCH(bool, fresh);
    QFETCH(int, commands);
    AnnotationTestHost& host = *host_;
    TextItem* text = nullptr;
    if (fresh) {
        host.click({50, 50});
        host.type("abc");
        text = host.editor()->editingTextItem();
    } else {
        text = committedText();
        host.click(text->mapToScene(text->body()->boundingRect().center()));
    }
    QVERIFY(text && text->isEditing());
    // The handle reacts because the text is being edited; the same spot on a text at rest would
    // only open the edit.
    host.click(handleCentre(text, TextItem::DeleteHandle));
    QCOMPARE(host.annotationCount(), 0);
    QCOMPARE(host.editor()->undoStack()->count(), commands);
    if (commands) {
        QCOMPARE(host.editor()->undoStack()->text(1), QString("Delete annotation"));
        host.editor()->undo();
        QCOMPARE(host.annotationCount(), 1);
    }
}

void TextTest::dragByTheMoveHandle()
{
    AnnotationTestHost& host = *host_;
    TextItem* text = committedText();
    QVERIFY(text);
    const QPointF start = text->pos();
    // Still valid for the second drag, because the first one leaves the text where it was.
    const QPointF frameCorner = handleCentre(text, TextItem::MoveHandle);

    host.drag(frameCorner, frameCorner + QPointF(1, 1)); // below the drag threshold: edits
    QVERIFY(text->isEditing());
    QCOMPARE(text->pos(), start);
    host.drag(frameCorner, frameCorner + QPointF(40, 20)); // the edited text moves with its edit
    QCOMPARE(text->pos(), start + QPointF(40, 20));
    // The text has moved by (40, 20), but the move waits in the open edit, so the stack still
    // holds just the adding. Escape then commits it as the second step.
    QCOMPARE(host.editor()->undoStack()->count(), 1);
    host.key(Qt::Key_Escape);
    QCOMPARE(host.editor()->undoStack()->count(), 2);

    // The handle has moved along with the text, so its position is taken again.
    const QPointF corner = handleCentre(text, TextItem::MoveHandle);
    host.drag(corner, corner + QPointF(0, 30)); // not edited: a step of its own
    QCOMPARE(host.editor()->undoStack()->count(), 3);
    // Takes back just the last drag of 30 downwards. The earlier move by (40, 20) is a separate
    // step and stays.
    host.editor()->undo();
    QCOMPARE(text->pos(), start + QPointF(40, 20));
}

void TextTest::doubleClickEditsUnderAnotherTool()
{
    AnnotationTestHost& host = *host_;
    kv::AnnotationEditor* editor = host.editor();
    TextItem* text = committedText();
    QVERIFY(text);
    editor->setTool(ToolKind::Rect);
    // Gives the rectangle tool a style unlike the text's, so that a mix-up of the two shows in the
    // colours compared below.
    kv::Style rect = editor->currentStyle();
    rect.color = Qt::blue;
    rect.width = 8;
    editor->setStyle(rect);

    host.doubleClick(text->mapToScene(text->body()->boundingRect().center()));
    QVERIFY(text->isEditing());
    host.key(Qt::Key_End);
    host.type("d");
    QCOMPARE(text->text(), QString("abcd"));
    // The tool bar shows and changes the edited text's style meanwhile.
    auto* picker = host.toolBar()->findChild<kv::ui::ColorPicker*>();
    // Red is the text's own colour. Blue here would mean that the bar still showed the rectangle's
    // style.
    QCOMPARE(picker->color(), QColor(Qt::red));
    picker->setColor(QColor(0, 120, 215));
    QCOMPARE(text->style().color, QColor(0, 120, 215));
    QCOMPARE(text->style().font.pointSize(), 16);

    editor->finishTextEditing();
    // The typed letter and the picked colour are committed together as one step, after the one
    // that added the text.
    QCOMPARE(editor->undoStack()->count(), 2);
    QCOMPARE(editor->undoStack()->text(1), QString("Change annotation"));
    QCOMPARE(editor->tool(), ToolKind::Rect);
    // The rectangle's own style survived the edit, and the bar shows it again.
    QCOMPARE(editor->currentStyle(), rect);
    QCOMPARE(picker->color(), QColor(Qt::blue));
    // Draws a rectangle to show that the colour picked for the text has not leaked into what the
    // rectangle tool draws next.
    host.drag({200, 200}, {260, 260});
    const auto items = host.scene()->annotationItems();
    QCOMPARE(static_cast<kv::AnnotationItem*>(items.last())->style().color, QColor(Qt::blue));
}

void TextTest::focus_data()
{
    QTest::addColumn<QString>("where");
    // Whether the edit should still be open afterwards. Losing the focus to a menu or another
    // window keeps it; losing it to a widget of the same window ends it.
    QTest::addColumn<bool>("editing");
    QTest::newRow("a menu opens") << "menu" << true;
    QTest::newRow("another top-level window") << "window" << true;
    QTest::newRow("a field of the same window") << "field" << false;
}

void TextTest::focus()
{
    QFETCH(QString, where);
    QFETCH(bool, editing);

    AnnotationTestHost& host = *host_;
    auto* field = new QLineEdit(&host);
    field->setGeometry(300, 200, 80, 24);
    // The host window is already visible, and a child added to a visible parent stays hidden until
    // it is shown.
    field->show();
    host.click({50, 50});
    host.type("abc");
    TextItem* text = host.editor()->editingTextItem();
    QVERIFY(text);

    // Declared outside the branches so that the window is still open and active when the edit is
    // checked at the end.
    QWidget other;
    if (where == "menu") {
        QMenu menu(&host);
        menu.addAction("one");
        // exec() blocks in an event loop of its own, so the menu has to be closed from a timer
        // that fires inside that loop.
        QTimer::singleShot(100, &menu, [&menu] {
            QTest::qWait(50);
            menu.close();
        });
        menu.exec(host.mapToGlobal(QPoint(20, 20)));
    } else if (where == "window") {
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    } else {
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(field->hasFocus());
        QVERIFY(text->isEditing()); // ends one event-loop turn later
    }
    QTest::qWait(20);
    QCOMPARE(text->isEditing(), editing);
    // An open edit has pushed nothing yet; one ended by the focus change has committed its text as
    // one step.
    QCOMPARE(host.editor()->undoStack()->count(), editing ? 0 : 1);
}

void TextTest::controlZUndoesTyping()
{
    AnnotationTestHost& host = *host_;
    kv::Style outlined = host.editor()->currentStyle();
    // Outlined letters carry extra formatting. If Ctrl+Z took back formatting alone, all 7
    // characters would remain and the size check below would fail.
    outlined.textOutline = true;
    host.editor()->setStyle(outlined);
    host.click({50, 50});
    host.type("abc");
    host.key(Qt::Key_Space);
    host.type("def");
    TextItem* text = host.editor()->editingTextItem();
    QVERIFY(text);
    host.key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(text->isEditing());
    // "abc", a space and "def" make 7 characters. How many of them one Ctrl+Z removes is left
    // open; it has to be at least one.
    QVERIFY2(text->text().size() < 7, qPrintable(text->text()));
    // Ctrl+Z went to the text being edited and not to the editor's stack, which is still empty.
    QCOMPARE(host.editor()->undoStack()->count(), 0);
}

void TextTest::outlineCoversLaterTyping()
{
    AnnotationTestHost& host = *host_;
    kv::Style style = host.editor()->currentStyle();
    // White letters with a red outline: any pure red in the rendered image then comes from the
    // outline.
    style.color = Qt::white;
    style.textOutline = true;
    style.textOutlineColor = Qt::red;
    style.font.setPointSize(28);
    host.editor()->setStyle(style);
    host.click({20, 20});
    host.type("Hello");
    // Fetched while the edit is open, because the editor has no edited text to return once it is
    // finished.
    TextItem* text = host.editor()->editingTextItem();
    host.editor()->finishTextEditing();
    const QRect first = text->mapRectToScene(text->body()->boundingRect()).toAlignedRect();
    const int redFirst = countColour(host.scene()->renderImage(first), isPureRed);
    QVERIFY2(redFirst > 50, qPrintable(QString::number(redFirst)));

    // Text typed into it later is outlined too.
    host.click(text->mapToScene(text->body()->boundingRect().center()));
    host.key(Qt::Key_End);
    host.type("WWW");
    host.editor()->finishTextEditing();
    const QRect grown = text->mapRectToScene(text->body()->boundingRect()).toAlignedRect();
    // Covers the part gained by the new letters. If the first rectangle ends at x 119 and the
    // grown one at 199, this starts at 119 and is 80 wide, so it shares a single column with the
    // old text.
    const QRect tail(first.right(), grown.top(), grown.right() - first.right(), grown.height());
    QVERIFY(countColour(host.scene()->renderImage(tail), isPureRed) > 50);

    style.textOutline = false;
    text->setStyle(style);
    // With the outline off no red is left, which also shows that the background under the text
    // adds none to the counts above.
    QCOMPARE(countColour(host.scene()->renderImage(grown), isPureRed), 0);
}

void TextTest::renderingLeavesOutFrameAndHandles()
{
    AnnotationTestHost& host = *host_;
    TextItem* text = committedText();
    // Selecting the text and then editing it brings up the frame and handles, the worst case for
    // an image that must not contain them.
    host.editor()->setTool(ToolKind::Select);
    host.click(text->mapToScene(text->body()->boundingRect().center()));
    QVERIFY(text->isSelected());
    host.editor()->setTool(ToolKind::Text);
    host.click(text->mapToScene(text->body()->boundingRect().center()));
    QVERIFY(text->isEditing());
    const QRect area = text->sceneBoundingRect().toAlignedRect();
    QCOMPARE(countColour(host.scene()->renderImage(area), isAccent), 0);
    // The same area grabbed from the screen proves that the accent colour is there to be found, so
    // the 0 above means something. The scene rectangle is used as view coordinates, so one scene
    // unit has to be one view pixel with no scrolling.
    QVERIFY(countColour(host.view()->grab(area).toImage(), isAccent) > 20); // on screen they show
}

void TextTest::renderingLeavesOutCaretAndSelection()
{
    AnnotationTestHost& host = *host_;
    host.click({50, 50});
    host.type("abc");
    host.key(Qt::Key_A, Qt::ControlModifier);
    TextItem* text = host.editor()->editingTextItem();
    QVERIFY(text);
    QVERIFY(text->body()->textCursor().hasSelection());
    // Fixed before the edit ends, so both images cover the same area and can be compared pixel by
    // pixel.
    const QRect area = text->sceneBoundingRect().toAlignedRect();
    const QImage whileEditing = host.scene()->renderImage(area);
    host.editor()->finishTextEditing();
    QCOMPARE(whileEditing, host.scene()->renderImage(area));
}

void TextTest::jsonRoundTrip()
{
    // Needs no scene or editor. The values differ from one another and include a line break, a
    // letter outside ASCII and a fractional position.
    TextItem text;
    kv::Style style;
    style.color = Qt::blue;
    style.textOutline = true;
    style.textOutlineColor = Qt::yellow;
    style.font.setPointSize(22);
    style.font.setBold(true);
    text.setStyle(style);
    text.setText(QString::fromUtf8("two\nlines ü"));
    text.setPos(12.5, 40);

    TextItem copy;
    copy.fromJson(text.toJson());
    // Equal JSON alone would not notice a property that toJson() leaves out, so text, position and
    // style are compared one by one as well.
    QCOMPARE(copy.toJson(), text.toJson());
    QCOMPARE(copy.text(), text.text());
    QCOMPARE(copy.pos(), text.pos());
    QCOMPARE(copy.style(), text.style());
    QCOMPARE(text.toJson().value("kind").toString(), QString("text"));
}

void TextTest::realKeyboardNonAscii()
{
    if (!kv::test::hasTool("xdotool"))
        QSKIP("xdotool is not installed");
    // A German layout has keys of its own for ü and ß; without them xdotool
    // remaps a spare key for each character, which races with the
    // application reading the new keymap. setxkbmap syncs with the server
    // before it exits, so the notice of the new layout reaches this program
    // ahead of every key xdotool sends.
    if (kv::test::hasTool("setxkbmap")) {
        const kv::test::ToolRun layout = kv::test::runTool("setxkbmap", {"de"});
        QVERIFY2(layout.ok(), qPrintable(layout.describe()));
    }
    AnnotationTestHost& host = *host_;
    host.click({50, 50});
    TextItem* text = host.editor()->editingTextItem();
    QVERIFY(text);
    QVERIFY(kv::test::xdotool({"type", "--delay", "20", QString::fromUtf8("Grüße 1")}));
    // The keys come from another process through the window system, so the text fills up over
    // several event-loop turns and is polled for up to 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(text->text(), QString::fromUtf8("Grüße 1"), 5000);
    QCOMPARE(host.editor()->tool(), ToolKind::Text); // the digit went into the text
    host.click({300, 250});
    QCOMPARE(host.editor()->undoStack()->count(), 1);
}

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TextTest)
#include "test_text.moc"
