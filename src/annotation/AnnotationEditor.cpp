/*
 * Routes mouse and key input to the tool for the current kind, and keeps a style per kind and the
 * undo stack. A press goes through toolFor to a tool; steps pushed on the stack come back through
 * onIndexChanged, which refreshes the items and emits modified. undo, redo and clear call settle
 * first, so that no gesture or text edit is still working on an item they take away. Item flags
 * and double-click handlers are set by refreshItems, which therefore runs after tool changes,
 * presses, releases and stack changes.
 */
#include "annotation/AnnotationEditor.h"

#include "annotation/AnnotationCommands.h"
#include "annotation/AnnotationItem.h"
#include "annotation/AnnotationScene.h"
#include "annotation/TextItem.h"
#include "annotation/tools/DrawingTools.h"
#include "annotation/tools/SelectTool.h"
#include "annotation/tools/TextTool.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <array>

namespace kv {

namespace {

Style seededStyle(int width)
{
    Style style;
    style.width = width;
    return style;
}

QString commandText(const char* text)
{
    return QCoreApplication::translate("kv::AnnotationCommand", text);
}

// Takes only items from annotationItems(), whose type check makes the first cast valid; kind()
// then decides the second.
TextItem* asText(QGraphicsItem* item)
{
    auto* annotation = static_cast<AnnotationItem*>(item);
    return annotation->kind() == ToolKind::Text ? static_cast<TextItem*>(annotation) : nullptr;
}

// The tools behind the digit keys 1 to 8.
constexpr std::array<ToolKind, 8> kDigitTools = {
    ToolKind::Rect, ToolKind::Arrow, ToolKind::Pen,    ToolKind::Marker,
    ToolKind::Mosaic, ToolKind::Text, ToolKind::Number, ToolKind::Eraser,
};

} // namespace

AnnotationEditor::AnnotationEditor(AnnotationScene* scene, QObject* parent)
    : QObject(parent)
    , scene_(scene)
{
    styles_.insert(ToolKind::Marker, seededStyle(6));
    styles_.insert(ToolKind::Eraser, seededStyle(6));
    styles_.insert(ToolKind::Mosaic, seededStyle(24));
    styles_.insert(ToolKind::Blur, seededStyle(24));
    Style text;
    text.font.setPointSize(16);
    styles_.insert(ToolKind::Text, text);

    rectTool_ = std::make_unique<RectTool>(this);
    lineTool_ = std::make_unique<LineTool>(this);
    strokeTool_ = std::make_unique<StrokeTool>(this);
    textTool_ = std::make_unique<TextTool>(this);
    numberTool_ = std::make_unique<NumberTool>(this);
    eraserTool_ = std::make_unique<EraserTool>(this);
    selectTool_ = std::make_unique<SelectTool>(this);

    connect(&undo_, &QUndoStack::indexChanged, this, &AnnotationEditor::onIndexChanged);
}

AnnotationEditor::~AnnotationEditor()
{
    // The stack clears itself when it dies, after the tools are gone.
    undo_.disconnect(this);
    // The items can outlive the editor, and their handlers hold a raw pointer to the text tool
    // that dies with it.
    for (QGraphicsItem* item : scene_->annotationItems()) {
        if (TextItem* text = asText(item))
            text->setEditHandler({});
    }
}

// Tools shared by several kinds are told the kind during the lookup, so this changes the tool
// although the method is const. It runs on mouse moves too, and so repeats setKind throughout a
// gesture.
ITool* AnnotationEditor::toolFor(ToolKind kind) const
{
    switch (kind) {
    case ToolKind::Select:
        return selectTool_.get();
    case ToolKind::Rect:
    case ToolKind::Ellipse:
        rectTool_->setKind(kind);
        return rectTool_.get();
    case ToolKind::Line:
    case ToolKind::Arrow:
    case ToolKind::DoubleArrow:
        lineTool_->setKind(kind);
        return lineTool_.get();
    case ToolKind::Pen:
    case ToolKind::Marker:
    case ToolKind::Mosaic:
    case ToolKind::Blur:
        strokeTool_->setKind(kind);
        return strokeTool_.get();
    case ToolKind::Text:
        return textTool_.get();
    case ToolKind::Number:
        return numberTool_.get();
    case ToolKind::Eraser:
        return eraserTool_.get();
    default:
        return nullptr;
    }
}

void AnnotationEditor::setTool(ToolKind kind)
{
    if (kind == tool_)
        return;
    // The old tool is cancelled before anything looks up the new kind: Rect and Ellipse share one
    // object, and toolFor would already have switched its kind.
    if (ITool* current = toolFor(tool_))
        current->cancel();
    tool_ = kind;
    refreshItems();
    emit toolChanged(kind);
    emit styleChanged(currentStyle());
}

ToolKind AnnotationEditor::styleKind() const
{
    return textTool_ && textTool_->currentItem() ? ToolKind::Text : tool_;
}

Style AnnotationEditor::currentStyle() const
{
    return styles_.value(styleKind(), Style());
}

// Under the Text tool the style kind is the same before and after the edit. Otherwise the text
// tool must have let go of its current item before this call, or currentStyle would return the
// text style once more.
void AnnotationEditor::textEditEnded()
{
    if (tool_ != ToolKind::Text)
        emit styleChanged(currentStyle());
}

void AnnotationEditor::setStyle(const Style& style)
{
    styles_.insert(styleKind(), style);
    if (TextItem* text = editingTextItem()) {
        // The text tool records the whole edit, style included, when it ends.
        text->setStyle(style);
    } else if (tool_ == ToolKind::Select) {
        // A macro makes several changes one undo step. One item needs just a plain command, and
        // with none selected nothing is pushed, so no empty step appears.
        const QList<QGraphicsItem*> selected = selectedAnnotations();
        const bool macro = selected.size() > 1;
        if (macro)
            undo_.beginMacro(commandText("Change annotations"));
        for (QGraphicsItem* item : selected) {
            auto* annotation = static_cast<AnnotationItem*>(item);
            // Taken before setStyle, since the command needs both states. push calls redo at once,
            // which meets an item already in its new state.
            const QJsonObject before = annotation->toJson();
            annotation->setStyle(style);
            undo_.push(new ModifyItemCommand(annotation, before, annotation->toJson()));
        }
        if (macro)
            undo_.endMacro();
    }
    emit styleChanged(style);
}

void AnnotationEditor::settle()
{
    // Finishing comes before cancel, so typed text ends as a regular edit. The loop includes the
    // text tool whatever tool_ is, since a double click can start an edit under another tool.
    finishTextEditing();
    for (ITool* tool : {static_cast<ITool*>(rectTool_.get()), static_cast<ITool*>(lineTool_.get()),
                        static_cast<ITool*>(strokeTool_.get()), static_cast<ITool*>(textTool_.get()),
                        static_cast<ITool*>(eraserTool_.get()), static_cast<ITool*>(selectTool_.get())})
        tool->cancel();
}

void AnnotationEditor::undo()
{
    // If settling pushes a step, that step is the one undone here.
    settle();
    undo_.undo();
}

void AnnotationEditor::redo()
{
    settle();
    undo_.redo();
}

bool AnnotationEditor::keyPress(QKeyEvent* event)
{
    if (!event)
        return false;
    const int key = event->key();
    if (TextItem* text = editingTextItem()) {
        // Every other key belongs to the text, Ctrl+Z included.
        if (key != Qt::Key_Escape)
            return false;
        text->finishEditing();
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // With Ctrl held nothing below this block is reached, so Ctrl+1 picks no tool. Ctrl+Shift+Z
    // and Ctrl+Y both redo.
    if (modifiers & Qt::ControlModifier) {
        const bool shift = modifiers & Qt::ShiftModifier;
        if (key == Qt::Key_Z && !shift) {
            undo();
            return true;
        }
        if (key == Qt::Key_Z || key == Qt::Key_Y) {
            redo();
            return true;
        }
        return false;
    }
    if (key >= Qt::Key_1 && key <= Qt::Key_8) {
        // The key codes are consecutive: Key_4 gives index 3, the Marker. The range test above
        // must match the array's size.
        setTool(kDigitTools[std::size_t(key - Qt::Key_1)]);
        return true;
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        if (selectedAnnotations().isEmpty())
            return false; // the host may use the key
        // A drag in progress ends here: the rest of it must not move the
        // removed items, whose undo brings them back as they are now.
        settle();
        removeSelected();
        return true;
    }
    return false;
}

void AnnotationEditor::removeSelected()
{
    const QList<QGraphicsItem*> selected = selectedAnnotations();
    const bool macro = selected.size() > 1;
    if (macro)
        undo_.beginMacro(commandText("Delete annotations"));
    for (QGraphicsItem* item : selected)
        undo_.push(new RemoveItemCommand(scene_, static_cast<AnnotationItem*>(item)));
    if (macro)
        undo_.endMacro();
}

QList<QGraphicsItem*> AnnotationEditor::selectedAnnotations() const
{
    QList<QGraphicsItem*> selected;
    for (QGraphicsItem* item : scene_->annotationItems()) {
        if (item->isSelected())
            selected.append(item);
    }
    return selected;
}

void AnnotationEditor::mousePress(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    // Items added straight to the scene, as AnnotationScene::fromJson does, have not been given
    // their flag and handler yet.
    refreshItems();
    if (TextItem* text = editingTextItem()) {
        if (!text->sceneBoundingRect().contains(scenePos)) {
            // This press only ends the edit.
            text->finishEditing();
            return;
        }
    }
    if (ITool* tool = toolFor(tool_))
        tool->press(scenePos, modifiers);
    refreshItems();
}

void AnnotationEditor::mouseMove(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    if (ITool* tool = toolFor(tool_))
        tool->move(scenePos, modifiers);
}

void AnnotationEditor::mouseRelease(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    if (ITool* tool = toolFor(tool_))
        tool->release(scenePos, modifiers);
    refreshItems();
}

void AnnotationEditor::clear()
{
    settle();
    // The commands go first: they hold raw pointers and delete the items they own, while those
    // still in the scene are deleted below.
    undo_.clear();
    for (QGraphicsItem* item : scene_->annotationItems()) {
        scene_->removeItem(item);
        delete item;
    }
    // Any signal from the stack came while the items were still there; this one tells of the empty
    // scene.
    emit modified();
}

TextItem* AnnotationEditor::editingTextItem() const
{
    for (QGraphicsItem* item : scene_->annotationItems()) {
        TextItem* text = asText(item);
        if (text && text->isEditing())
            return text;
    }
    return nullptr;
}

bool AnnotationEditor::isEditingText() const
{
    return editingTextItem() != nullptr;
}

void AnnotationEditor::finishTextEditing()
{
    if (TextItem* text = editingTextItem())
        text->finishEditing();
}

void AnnotationEditor::focusEditedText()
{
    if (TextItem* text = editingTextItem())
        text->startEditing();
}

void AnnotationEditor::refreshItems()
{
    const bool selecting = tool_ == ToolKind::Select;
    TextTool* textTool = textTool_.get();
    for (QGraphicsItem* item : scene_->annotationItems()) {
        item->setFlag(QGraphicsItem::ItemIsSelectable, selecting);
        if (!selecting && item->isSelected())
            item->setSelected(false);
        // The lambda copies the raw pointer, so it does not depend on this call's locals; the
        // destructor takes the handlers away before the tool dies.
        if (TextItem* text = asText(item))
            text->setEditHandler([textTool](TextItem* edited) { textTool->editItem(edited); });
    }
}

void AnnotationEditor::onIndexChanged()
{
    // Runs after a push, an undo and a redo alike. The text tool comes before modified is emitted,
    // because observers may then ask for the current style, which depends on its current item.
    textTool_->dropRemovedItems();
    refreshItems();
    emit modified();
}

} // namespace kv

#include "moc_AnnotationEditor.cpp"
