// The annotation tool bar: its rows, tool groups and actions, and the
// options row in step with the editor both ways.

#include "AnnotationTestHost.h"

#include "annotation/TextItem.h"
#include "ui/ColorPicker.h"
#include "ui/WidthPicker.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontComboBox>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <algorithm>

using kv::AnnotationToolBar;
using kv::ToolKind;
using kv::test::AnnotationTestHost;

namespace {

// An editor and a tool bar on their own, with no host acting on the bar.
struct Bare {
    // The order matters: the editor keeps to this scene and the bar to the editor, so they are
    // built in this order and destroyed in reverse.
    kv::AnnotationScene scene;
    kv::AnnotationEditor editor{&scene};
    AnnotationToolBar bar{&editor};

    // The background gives the scene an area of 200 by 150, and the mouse positions used in the
    // tests lie inside it. The bar is not shown here, so tests on it ask isVisibleTo() unless they
    // show it themselves.
    Bare()
    {
        const QImage picture = AnnotationTestHost::makePicture({200, 150});
        scene.setBackground(kv::CaptureResult{picture, QRect(0, 0, 200, 150)}, 1.0);
    }
};

// Searches all descendants and returns the first button whose tool tip matches exactly, or null.
// Tests use the result directly, so a changed tool tip text has to be changed in them too.
QAbstractButton* buttonTipped(const QWidget* parent, const QString& toolTip)
{
    for (QAbstractButton* button : parent->findChildren<QAbstractButton*>()) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}

// The names of the options row's controls that are shown, in row order.
QStringList shownOptions(AnnotationToolBar& bar)
{
    QWidget* row = bar.optionsRow();
    // isVisibleTo() tells whether the row would appear if the bar were shown, so this works on a
    // bar that never is. The single entry "hidden" stands for a row that is not shown at all.
    if (!row->isVisibleTo(&bar))
        return {"hidden"};
    QStringList shown;
    QLayout* layout = row->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* w = layout->itemAt(i)->widget();
        // Spacers in the layout have no widget and are passed over, as are controls hidden for the
        // current tool.
        if (!w || !w->isVisibleTo(row))
            continue;
        // The order of the casts counts: QFontComboBox is a QComboBox, so asking for the base
        // class first would report the font list as a size list.
        if (qobject_cast<kv::ui::ColorPicker*>(w))
            shown << "colour";
        else if (qobject_cast<kv::ui::WidthPicker*>(w))
            shown << "width";
        else if (qobject_cast<QFontComboBox*>(w))
            shown << "font list";
        else if (qobject_cast<QComboBox*>(w))
            shown << "size list";
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            shown << button->toolTip();
        else
            shown << "separator";
    }
    return shown;
}

// The font list is a QComboBox as well and has to be skipped; the first other combo box is taken
// as the size list.
QComboBox* sizeList(AnnotationToolBar& bar)
{
    for (QComboBox* combo : bar.findChildren<QComboBox*>()) {
        if (!qobject_cast<QFontComboBox*>(combo))
            return combo;
    }
    return nullptr;
}

} // namespace

// Tests that need just the bar and the editor use Bare. Those that need key events, a shown window
// or the view's cursor use the full host.
class ToolBarTest : public QObject {
    Q_OBJECT
private slots:
    void toolButtonsFollowTheEditor();
    void groupRemembersItsLastMember();
    void toolKeyChecksItsButton();
    void visibleActionsKeepTheirOrder();
    void hidingToolsNarrowsTheBar();
    void undoRedoButtons();

    void optionsPerTool_data();
    void optionsPerTool();
    void currentVariantStaysChecked();
    void fontSizes();
    void loadingNeverWritesBack();
    void boldFromWeight_data();
    void boldFromWeight();
    void colourOfTheEditedText();
    void storedValuesSurviveOtherChanges();
    void squareEraser();
};

void ToolBarTest::toolButtonsFollowTheEditor()
{
    Bare b;
    b.editor.setTool(ToolKind::Pen);
    QVERIFY(b.bar.toolButton(ToolKind::Pen)->isChecked());
    // The link works both ways: setting the tool checked a button above, and clicking a button
    // sets the tool here and unchecks the previous one.
    b.bar.toolButton(ToolKind::Rect)->click();
    QCOMPARE(b.editor.tool(), ToolKind::Rect);
    QVERIFY(b.bar.toolButton(ToolKind::Rect)->isChecked());
    QVERIFY(!b.bar.toolButton(ToolKind::Pen)->isChecked());

    // Clicking the button of the current tool switches the tool off, and then none of the bar's
    // tool buttons may stay checked.
    b.bar.toolButton(ToolKind::Rect)->click();
    QCOMPARE(b.editor.tool(), ToolKind::None);
    for (ToolKind kind : {ToolKind::Rect, ToolKind::Arrow, ToolKind::Pen, ToolKind::Marker, ToolKind::Mosaic,
                          ToolKind::Text, ToolKind::Number, ToolKind::Eraser})
        QVERIFY(!b.bar.toolButton(kind)->isChecked());
}

void ToolBarTest::groupRemembersItsLastMember()
{
    Bare b;
    b.bar.toolButton(ToolKind::Rect)->click();
    // Rectangle and ellipse share one button on the bar. Choosing the ellipse in the options row
    // keeps that button checked and makes it the member the button brings back later.
    b.bar.variantButton(ToolKind::Ellipse)->click();
    QCOMPARE(b.editor.tool(), ToolKind::Ellipse);
    QVERIFY(b.bar.toolButton(ToolKind::Rect)->isChecked());
    b.bar.toolButton(ToolKind::Pen)->click();
    b.bar.toolButton(ToolKind::Rect)->click();
    QCOMPARE(b.editor.tool(), ToolKind::Ellipse);

    b.bar.toolButton(ToolKind::Arrow)->click();
    QCOMPARE(b.editor.tool(), ToolKind::Arrow);
    // The remembered member also follows a tool set through the editor, without any click on the
    // bar.
    b.editor.setTool(ToolKind::DoubleArrow);
    // Switching off first leaves the group's button unchecked, so the next click turns a tool on.
    // It also shows that having no tool does not clear the remembered member.
    b.editor.setTool(ToolKind::None);
    b.bar.toolButton(ToolKind::Arrow)->click();
    QCOMPARE(b.editor.tool(), ToolKind::DoubleArrow);
}

void ToolBarTest::toolKeyChecksItsButton()
{
    AnnotationTestHost host;
    QVERIFY(host.showActive());
    host.key(Qt::Key_1);
    QVERIFY(host.toolBar()->toolButton(ToolKind::Rect)->isChecked());
    // The second key has to move the check mark: Mosaic becomes checked and Rect is released.
    host.key(Qt::Key_5);
    QVERIFY(host.toolBar()->toolButton(ToolKind::Mosaic)->isChecked());
    QVERIFY(!host.toolBar()->toolButton(ToolKind::Rect)->isChecked());
}

void ToolBarTest::visibleActionsKeepTheirOrder()
{
    AnnotationTestHost host;
    QVERIFY(host.showActive());
    AnnotationToolBar* bar = host.toolBar();
    // The numbers are given out of order on purpose: the list decides which actions are visible,
    // not where they stand. 2 and 7 are missing from it and must stay hidden.
    bar->setVisibleActions({4, 5, 1, 0, 3, 6});
    // Lets pending layout events run, since the x positions read below are out of date until then.
    QTest::qWait(0);
    QList<std::pair<int, AnnotationToolBar::Action>> shown;
    for (int a = 0; a <= 7; ++a) {
        auto action = AnnotationToolBar::Action(a);
        // isVisible() is true only in a window that is itself shown, which is why this test uses
        // the shown host.
        if (bar->actionButton(action)->isVisible())
            shown.append({bar->actionButton(action)->x(), action});
    }
    // Pairs compare by their first member, so this puts the actions in order from left to right.
    std::sort(shown.begin(), shown.end());
    QList<AnnotationToolBar::Action> order;
    for (const auto& entry : shown)
        order << entry.second;
    QCOMPARE(order, (QList<AnnotationToolBar::Action>{AnnotationToolBar::Undo, AnnotationToolBar::Redo,
                                                      AnnotationToolBar::Save, AnnotationToolBar::Copy,
                                                      AnnotationToolBar::Ocr, AnnotationToolBar::Cancel}));
}

void ToolBarTest::hidingToolsNarrowsTheBar()
{
    Bare b;
    b.bar.show();
    // The width with all the tools present, kept to compare with the narrowed bar.
    const int full = b.bar.width();
    b.bar.setVisibleActions({0, 1, 2, 3, 6});
    b.bar.setToolsVisible(false);
    // Five buttons of 30, spacing 2 and margins 4 on either side.
    QCOMPARE(b.bar.width(), 5 * 30 + 4 * 2 + 2 * 4);
    QVERIFY(b.bar.width() < full / 2);
    QVERIFY(!b.bar.optionsRow()->isVisible());
    // The options row keeps to the bar's width even while it is hidden.
    QCOMPARE(b.bar.optionsRow()->width(), b.bar.width());
}

void ToolBarTest::undoRedoButtons()
{
    Bare b;
    QAbstractButton* undo = b.bar.actionButton(AnnotationToolBar::Undo);
    QAbstractButton* redo = b.bar.actionButton(AnnotationToolBar::Redo);
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    // Draws a rectangle by calling the editor directly, which pushes the one step the buttons
    // react to.
    b.editor.setTool(ToolKind::Rect);
    b.editor.mousePress({10, 10}, {});
    b.editor.mouseMove({50, 50}, {});
    b.editor.mouseRelease({50, 50}, {});
    QVERIFY(undo->isEnabled());

    QSignalSpy actions(&b.bar, &AnnotationToolBar::actionTriggered);
    // The button only announces the action. With no host to act on the signal the stack index
    // stays at 1, and the undo is then done by hand.
    undo->click();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first().first().value<AnnotationToolBar::Action>(), AnnotationToolBar::Undo);
    QCOMPARE(b.editor.undoStack()->index(), 1);
    b.editor.undo();
    // Both buttons follow the stack: its only step is undone, so there is nothing left to undo and
    // one step to redo.
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());
}

void ToolBarTest::optionsPerTool_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QStringList>("shown");

    // The controls shared by the drawing tools, in row order. The rows below append what their
    // group adds; text and eraser list theirs in full, as text has no width and the eraser no
    // colour.
    const QStringList shape = {"colour", "width", "separator"};
    QTest::newRow("none") << int(ToolKind::None) << QStringList{"hidden"};
    QTest::newRow("select") << int(ToolKind::Select) << QStringList{"hidden"};
    for (ToolKind kind : {ToolKind::Rect, ToolKind::Ellipse})
        QTest::addRow("rect group %d", int(kind)) << int(kind) << shape + QStringList{"Rectangle", "Ellipse", "Filled"};
    for (ToolKind kind : {ToolKind::Line, ToolKind::Arrow, ToolKind::DoubleArrow})
        QTest::addRow("line group %d", int(kind))
            << int(kind) << shape + QStringList{"Line", "Single arrow", "Double arrow"};
    for (ToolKind kind : {ToolKind::Pen, ToolKind::Marker, ToolKind::Number})
        QTest::addRow("plain %d", int(kind)) << int(kind) << shape;
    for (ToolKind kind : {ToolKind::Mosaic, ToolKind::Blur})
        QTest::addRow("effect %d", int(kind)) << int(kind) << shape + QStringList{"Mosaic", "Blur"};
    QTest::newRow("text") << int(ToolKind::Text)
                          << QStringList{"colour", "separator", "Bold", "Italic", "Underline", "font list", "size list"};
    QTest::newRow("eraser") << int(ToolKind::Eraser)
                            << QStringList{"width", "separator", "Round eraser", "Square eraser"};
}

void ToolBarTest::optionsPerTool()
{
    QFETCH(int, tool);
    QFETCH(QStringList, shown);
    Bare b;
    // Starting from Pen means the row really has to change, so the result cannot be what the bar
    // happened to begin with.
    b.editor.setTool(ToolKind::Pen); // start from another row
    b.editor.setTool(ToolKind(tool));
    QCOMPARE(shownOptions(b.bar), shown);
    // Tools without variants, such as Pen, have no such button and get null.
    if (auto* variant = b.bar.variantButton(ToolKind(tool)))
        QVERIFY(variant->isChecked());
}

void ToolBarTest::currentVariantStaysChecked()
{
    Bare b;
    b.editor.setTool(ToolKind::Ellipse);
    QAbstractButton* ellipse = b.bar.variantButton(ToolKind::Ellipse);
    QVERIFY(ellipse->isChecked());
    // Unlike a tool button on the bar, the checked variant does not switch its tool off when
    // clicked again: the tool stays and so does the check mark.
    ellipse->click();
    QCOMPARE(b.editor.tool(), ToolKind::Ellipse);
    QVERIFY(ellipse->isChecked());
    QVERIFY(!b.bar.variantButton(ToolKind::Rect)->isChecked());
    QVERIFY(buttonTipped(b.bar.optionsRow(), "Filled")->isVisibleTo(b.bar.optionsRow()));
}

void ToolBarTest::fontSizes()
{
    Bare b;
    QComboBox* sizes = sizeList(b.bar);
    // The number of sizes offered at first. The counts below build on it, so a change to the
    // built-in list changes them too.
    QCOMPARE(sizes->count(), 23);
    b.editor.setTool(ToolKind::Text);
    QCOMPARE(b.bar.currentFontSize(), 16);

    // A size that is not in the list is inserted in numeric order, here between 12 and 14, and
    // selected. Choosing it a second time finds the entry and adds none.
    b.bar.selectFontSize(13);
    QCOMPARE(sizes->count(), 24);
    QCOMPARE(sizes->currentText(), QString("13"));
    QCOMPARE(sizes->itemText(sizes->currentIndex() - 1), QString("12"));
    QCOMPARE(sizes->itemText(sizes->currentIndex() + 1), QString("14"));
    b.bar.selectFontSize(13);
    QCOMPARE(sizes->count(), 24);
    // The entry is listed as 300, but the size handed out is limited to 200.
    b.bar.selectFontSize(300);
    QCOMPARE(sizes->itemText(sizes->count() - 1), QString("300"));
    QCOMPARE(b.bar.currentFontSize(), 200);

    // The size is read from the entry's data and not from its label. Data that is no number or is
    // 0 falls back to 16, while 500 is limited to 200.
    sizes->setItemData(sizes->currentIndex(), QString("abc"));
    QCOMPARE(b.bar.currentFontSize(), 16);
    sizes->setItemData(sizes->currentIndex(), 500);
    QCOMPARE(b.bar.currentFontSize(), 200);
    sizes->setItemData(sizes->currentIndex(), 0);
    QCOMPARE(b.bar.currentFontSize(), 16);
}

void ToolBarTest::loadingNeverWritesBack()
{
    Bare b;
    b.editor.setTool(ToolKind::Rect);
    b.editor.mousePress({10, 10}, {});
    b.editor.mouseRelease({60, 60}, {});
    b.editor.setTool(ToolKind::Select);
    // Presses on the left edge of the unfilled rectangle drawn from (10, 10) to (60, 60), which
    // selects it. The style set below then applies to it as well.
    b.editor.mousePress({10, 30}, {});
    b.editor.mouseRelease({10, 30}, {});
    QCOMPARE(b.scene.selectedItems().size(), 1);

    QSignalSpy styles(&b.editor, &kv::AnnotationEditor::styleChanged);
    kv::Style style = b.editor.currentStyle();
    style.color = QColor(10, 20, 30);
    style.width = 9;
    style.filled = true;
    b.editor.setStyle(style);
    // Loading the new style into the controls changes their values. If they reported that back to
    // the editor, there would be further signals and steps beyond the adding and the one style
    // change.
    QCOMPARE(styles.size(), 1);
    QCOMPARE(b.editor.undoStack()->count(), 2);

    // Changing tools loads other styles into the same controls, while the rectangle's steps stay
    // at 2.
    b.editor.setTool(ToolKind::Text);
    b.editor.setTool(ToolKind::Pen);
    QCOMPARE(b.editor.undoStack()->count(), 2);
}

void ToolBarTest::boldFromWeight_data()
{
    // The button has just two states for a range of weights: 600 shows as bold, 500 does not.
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("bold");
    QTest::newRow("600") << 600 << true;
    QTest::newRow("500") << 500 << false;
}

void ToolBarTest::boldFromWeight()
{
    QFETCH(int, weight);
    QFETCH(bool, bold);
    Bare b;
    b.editor.setTool(ToolKind::Text);
    kv::Style style = b.editor.currentStyle();
    style.font.setWeight(QFont::Weight(weight));
    // Italic is set and underline is not, so the checks below also show that each button reads its
    // own property.
    style.font.setItalic(true);
    b.editor.setStyle(style);
    QCOMPARE(buttonTipped(b.bar.optionsRow(), "Bold")->isChecked(), bold);
    QVERIFY(buttonTipped(b.bar.optionsRow(), "Italic")->isChecked());
    QVERIFY(!buttonTipped(b.bar.optionsRow(), "Underline")->isChecked());
}

void ToolBarTest::colourOfTheEditedText()
{
    AnnotationTestHost host;
    QVERIFY(host.showActive());
    host.editor()->setTool(ToolKind::Text);
    host.click({50, 50});
    host.type("abc");
    kv::TextItem* text = host.editor()->editingTextItem();
    QVERIFY(text);
    auto* picker = host.toolBar()->findChild<kv::ui::ColorPicker*>();
    picker->setColor(QColor(0, 120, 215));
    // Picking a colour acts on the text while it is being typed. It must not end the edit or touch
    // the font, and it pushes no step yet.
    QCOMPARE(text->style().color, QColor(0, 120, 215));
    QCOMPARE(text->style().font.pointSize(), 16);
    QCOMPARE(text->style().font.family(), host.toolBar()->findChild<QFontComboBox*>()->currentFont().family());
    QVERIFY(text->isEditing());
    QCOMPARE(host.editor()->undoStack()->count(), 0);

    host.toolBar()->selectFontSize(24);
    QCOMPARE(text->style().font.pointSize(), 24);
    host.editor()->finishTextEditing();
    // The typing, the colour and the size all end up in the single step that adds the text.
    QCOMPARE(host.editor()->undoStack()->count(), 1);
}

void ToolBarTest::storedValuesSurviveOtherChanges()
{
    Bare b;
    auto* picker = b.bar.findChild<kv::ui::ColorPicker*>();

    // An outline given by a stored document has no control here.
    b.editor.setTool(ToolKind::Text);
    kv::Style text = b.editor.currentStyle();
    text.textOutline = true;
    text.textOutlineColor = Qt::black;
    b.editor.setStyle(text);
    // The picker may change the colour alone. Building the style afresh from the controls would
    // lose the outline, which none of them shows.
    picker->setColor(Qt::blue);
    QVERIFY(b.editor.currentStyle().textOutline);
    QCOMPARE(b.editor.currentStyle().textOutlineColor, QColor(Qt::black));
    QCOMPARE(b.editor.currentStyle().color, QColor(Qt::blue));

    // A width beyond the picker's range.
    b.editor.setTool(ToolKind::Pen);
    kv::Style pen = b.editor.currentStyle();
    pen.width = 40;
    b.editor.setStyle(pen);
    // The width picker cannot show 40, so a colour change must not write the picker's own value
    // back over it. Choosing a width on purpose, as below, does replace it.
    picker->setColor(Qt::green);
    QCOMPARE(b.editor.currentStyle().width, 40);
    b.bar.findChild<kv::ui::WidthPicker*>()->setWidth(8);
    QCOMPARE(b.editor.currentStyle().width, 8);
}

void ToolBarTest::squareEraser()
{
    AnnotationTestHost host;
    host.editor()->setTool(ToolKind::Eraser);
    // Taken before the switch, because the cursor's picture is replaced when the shape changes.
    const QImage round = host.view()->cursor().pixmap().toImage();
    buttonTipped(host.toolBar()->optionsRow(), "Square eraser")->click();
    QVERIFY(host.editor()->currentStyle().squareBrush);
    QVERIFY(!buttonTipped(host.toolBar()->optionsRow(), "Round eraser")->isChecked());
    const QImage square = host.view()->cursor().pixmap().toImage();
    // The pixel (2, 2) lies near the corner of the cursor picture. A circle leaves it transparent
    // and a square covers it, which tells the two shapes apart.
    QCOMPARE(round.pixelColor(2, 2).alpha(), 0);
    QVERIFY(square.pixelColor(2, 2).alpha() > 100);

    buttonTipped(host.toolBar()->optionsRow(), "Round eraser")->click();
    QVERIFY(!host.editor()->currentStyle().squareBrush);
}

// Runs the slots with a QApplication, which the widgets need. The .moc include has to stay in this
// file because the Q_OBJECT class is defined here.
QTEST_MAIN(ToolBarTest)
#include "test_toolbar.moc"
