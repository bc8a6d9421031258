/*
 * Turns presses, moves and releases on the picture into edits, drags and resizes of texts, and
 * records the results on the undo stack. The press picks the gesture from the zone it hits, moves
 * apply it live, and the release records it or, when the pointer hardly moved, opens the text for
 * editing. One text at most is edited at a time; when its edit ends, the finish handler leads to a
 * commit that adds, modifies, removes or leaves things alone. A drag or resize of the text being
 * edited pushes no command of its own, because the state saved at the start of the edit already
 * covers it.
 */
#include "annotation/tools/TextTool.h"

#include "annotation/AnnotationCommands.h"
#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "annotation/TextItem.h"

#include <QLineF>
#include <QUndoStack>

#include <cmath>

namespace kv {

namespace {

// Scene distance below which a press and release still count as a click. A move by (1, 1) is about
// 1.41 long and stays a click; one by (2, 0) is a drag.
constexpr double kDragThreshold = 2.0;
constexpr int kMinPointSize = 6;
constexpr int kMaxPointSize = 200;

} // namespace

TextTool::TextTool(AnnotationEditor* editor)
    : ITool(editor)
{
}

TextTool::~TextTool()
{
    // The text must never call back into a destroyed tool.
    if (currentBody_)
        current_->setFinishHandler({});
}

// current_ may point to a deleted text, so it is read through here: the guarded body pointer turns
// null with the text and tells whether current_ can still be used.
TextItem* TextTool::currentItem() const
{
    return currentBody_ ? current_ : nullptr;
}

bool TextTool::inScene(const TextItem* item) const
{
    // Compares pointers only: the item may already be deleted.
    return item && scene()->items().contains(const_cast<TextItem*>(item));
}

TextItem* TextTool::textAt(const QPointF& scenePos) const
{
    AnnotationItem* hit = itemAt(scenePos);
    // The kind check is what permits the cast. A hit on another kind of annotation counts as no
    // text, so a press there can start a new text on top of it.
    return hit && hit->kind() == ToolKind::Text ? static_cast<TextItem*>(hit) : nullptr;
}

// Any earlier edit must have ended before this call, since its saved state is overwritten here.
// The JSON is taken before editing starts, and it is what commitItem compares with and restores.
void TextTool::setCurrent(TextItem* item, bool isNew)
{
    current_ = item;
    currentBody_ = item->body();
    isNew_ = isNew;
    beforeJson_ = item->toJson();
    item->setFinishHandler([this](TextItem* text) { commitItem(text); });
    item->startEditing();
    // Brings the text's settings into the tool bar.
    editor->setStyle(item->style());
}

// Leaves the editing state without committing. The members are cleared first, so currentItem() is
// already null when the editor hears of the end, and the handler is removed so that a later
// finishEditing() does not commit again. Returns null if the text was deleted meanwhile.
TextItem* TextTool::takeCurrent()
{
    TextItem* item = currentItem();
    current_ = nullptr;
    currentBody_ = nullptr;
    if (item) {
        item->setFinishHandler({});
        editor->textEditEnded();
    }
    return item;
}

void TextTool::press(const QPointF& scenePos, Qt::KeyboardModifiers)
{
    TextItem* current = currentItem();
    TextItem* hit = textAt(scenePos);
    // During an edit only the edited text takes the press; with no edit open, whichever text is
    // hit does.
    if (hit && (!current || hit == current)) {
        int zone = hit->hitZone(hit->mapFromScene(scenePos));
        // Handles that are not shown are not live either.
        if ((zone == TextItem::DeleteHandle || zone == TextItem::ResizeHandle) && !hit->handlesShown())
            zone = TextItem::Margin;
        // A press on the body of a text that is not being edited starts a drag as well; release()
        // turns it into an edit if the pointer stayed within the threshold.
        if (zone == TextItem::DeleteHandle)
            deleteItem(hit);
        else if (zone == TextItem::ResizeHandle)
            startResize(hit, scenePos);
        else if (zone != TextItem::Body || hit != current)
            startDrag(hit, scenePos);
        // A press into the edited body is the body's own: caret or selection.
        return;
    }
    if (current) {
        // A press on another text or on the picture only ends the edit.
        current->finishEditing();
        return;
    }
    // The new text is in the scene but not yet on the undo stack. commitItem pushes the add when
    // the edit ends, or deletes the text if it is still blank.
    auto* item = new TextItem();
    item->setStyle(currentStyle());
    item->setPos(scenePos);
    scene()->addItem(item);
    setCurrent(item, true);
}

void TextTool::move(const QPointF& scenePos, Qt::KeyboardModifiers)
{
    if (resizeItem_) {
        const double distance = QLineF(resizeAnchor_, scenePos).length();
        // The size scales with the distance from the top left corner. Starting at 16 points and
        // distance 100, a pointer at 150 gives 24; at 20 it gives 3.2, rounded to 3 and raised to
        // 6.
        const int size = std::clamp(int(std::lround(resizeStartSize_ * distance / resizeStartDistance_)),
                                    kMinPointSize, kMaxPointSize);
        if (size == fontPointSize(resizeItem_->style()))
            return;
        Style style = resizeItem_->style();
        style.font.setPointSize(size);
        resizeItem_->setStyle(style);
        editor->setStyle(style);
        return;
    }
    if (!dragItem_)
        return;
    // Measured from the press and not from the last move, so the moves skipped below the threshold
    // are not lost from the position.
    const QPointF delta = scenePos - pressPos_;
    if (!dragged_ && QLineF(QPointF(), delta).length() < kDragThreshold)
        return;
    // Stays set until the next drag starts: bringing the pointer back to where it was pressed does
    // not turn the drag into a click.
    dragged_ = true;
    dragItem_->setPos(dragStartPos_ + delta);
}

void TextTool::release(const QPointF&, Qt::KeyboardModifiers)
{
    QUndoStack* stack = editor->undoStack();
    if (TextItem* item = std::exchange(resizeItem_, nullptr)) {
        if (item == currentItem())
            return; // the edit's own step records it
        // A resize that ends at the size it began with leaves no undo step.
        const QJsonObject after = item->toJson();
        if (after != resizeJson_)
            stack->push(new ModifyItemCommand(item, resizeJson_, after));
        return;
    }
    TextItem* item = std::exchange(dragItem_, nullptr);
    if (!item)
        return;
    if (dragged_) {
        if (item != currentItem())
            stack->push(new ModifyItemCommand(item, dragJson_, item->toJson()));
        return;
    }
    if (item != currentItem())
        editItem(item);
}

void TextTool::startDrag(TextItem* item, const QPointF& scenePos)
{
    dragItem_ = item;
    pressPos_ = scenePos;
    dragStartPos_ = item->pos();
    dragJson_ = item->toJson();
    dragged_ = false;
}

void TextTool::startResize(TextItem* item, const QPointF& scenePos)
{
    resizeItem_ = item;
    resizeAnchor_ = item->mapToScene(item->frameRect().topLeft());
    // At least 1, because move() divides by this distance.
    resizeStartDistance_ = std::max(QLineF(resizeAnchor_, scenePos).length(), 1.0);
    resizeStartSize_ = fontPointSize(item->style());
    resizeJson_ = item->toJson();
}

// Compares pointers only. commitItem and deleteItem call it first, so that a later move or release
// does not reach a text that has been deleted or handed to a command.
void TextTool::forgetItem(TextItem* item)
{
    if (dragItem_ == item)
        dragItem_ = nullptr;
    if (resizeItem_ == item)
        resizeItem_ = nullptr;
}

void TextTool::editItem(TextItem* item)
{
    if (!item || item == currentItem())
        return;
    // Finishing the previous edit runs its handler, so its undo step is pushed before setCurrent
    // overwrites isNew_ and beforeJson_.
    cancel();
    setCurrent(item, false);
}

void TextTool::commitItem(TextItem* item)
{
    forgetItem(item);
    if (!item || item != currentItem())
        return;
    const bool isNew = isNew_;
    takeCurrent();
    // An undo took the text out while it was edited: the command that did
    // so owns it now, and a command pushed for it would dangle.
    if (!inScene(item))
        return;
    // Text made of spaces or line breaks alone counts as empty.
    const bool empty = item->text().trimmed().isEmpty();
    QUndoStack* stack = editor->undoStack();
    if (isNew) {
        if (empty) {
            // No command knows this text yet, so it is deleted here and leaves no undo step.
            scene()->removeItem(item);
            delete item;
        } else {
            pushAdd(item);
        }
        return;
    }
    if (empty) {
        // Undoing the removal brings back the text as it was before this
        // edit, not the emptied one.
        item->fromJson(beforeJson_);
        stack->push(new RemoveItemCommand(scene(), item));
        return;
    }
    const QJsonObject after = item->toJson();
    if (after != beforeJson_)
        stack->push(new ModifyItemCommand(item, beforeJson_, after));
}

void TextTool::deleteItem(TextItem* item)
{
    forgetItem(item);
    if (item == currentItem()) {
        const bool isNew = isNew_;
        // The handler goes before finishEditing(), which then only leaves edit mode; otherwise
        // commitItem would push a step for a text that is about to go.
        takeCurrent();
        item->finishEditing();
        if (isNew) {
            scene()->removeItem(item);
            delete item;
            return;
        }
    }
    editor->undoStack()->push(new RemoveItemCommand(scene(), item));
}

void TextTool::cancel()
{
    dragItem_ = nullptr;
    resizeItem_ = nullptr;
    if (TextItem* item = currentItem())
        item->finishEditing();
}

void TextTool::dropRemovedItems()
{
    if (!inScene(dragItem_))
        dragItem_ = nullptr;
    if (!inScene(resizeItem_))
        resizeItem_ = nullptr;
    // currentItem() rules out a deleted text first, so takeCurrent() below returns a live one.
    if (currentItem() && !inScene(current_)) {
        TextItem* item = takeCurrent();
        item->finishEditing(); // no handler left: it only leaves edit mode
    }
}

} // namespace kv
