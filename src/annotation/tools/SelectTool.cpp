/*
 * Selects and drags annotations. A press settles the selection, then records each selected item's
 * position and JSON; moves shift those items, and the release turns the ones that moved into undo
 * commands. entries_ and dragging_ carry the gesture from one call to the next, so a press on
 * empty space, or a Control+click that deselects, leaves them cleared and starts no drag.
 */
#include "annotation/tools/SelectTool.h"

#include "annotation/AnnotationCommands.h"
#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationItem.h"
#include "annotation/AnnotationScene.h"

#include <QCoreApplication>
#include <QUndoStack>

namespace kv {

SelectTool::SelectTool(AnnotationEditor* editor)
    : ITool(editor)
{
}

void SelectTool::press(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    entries_.clear();
    dragging_ = false;
    pressPos_ = scenePos;

    AnnotationItem* hit = itemAt(scenePos);
    if (!hit) {
        scene()->clearSelection();
        return;
    }
    const bool control = modifiers & Qt::ControlModifier;
    // A plain press on an already selected item keeps the whole selection, so that a group can be
    // dragged together.
    if (!hit->isSelected()) {
        if (!control)
            scene()->clearSelection();
        hit->setSelected(true);
    } else if (control) {
        hit->setSelected(false);
        return;
    }
    for (QGraphicsItem* item : scene()->annotationItems()) {
        if (item->isSelected()) {
            auto* annotation = static_cast<AnnotationItem*>(item);
            entries_.append({item, item->pos(), annotation->toJson()});
        }
    }
    dragging_ = !entries_.isEmpty();
}

void SelectTool::move(const QPointF& scenePos, Qt::KeyboardModifiers)
{
    if (!dragging_)
        return;
    // Measured from the press and added to startPos, so repeated moves do not add up.
    const QPointF delta = scenePos - pressPos_;
    for (const DragEntry& entry : std::as_const(entries_))
        entry.item->setPos(entry.startPos + delta);
}

void SelectTool::release(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    if (!dragging_) {
        entries_.clear();
        return;
    }
    // Must run while dragging_ is still set, or move() would ignore the release position.
    move(scenePos, modifiers);
    dragging_ = false;
    // An undo in the middle of the drag may have taken items out; they
    // belong to their commands now and get no step of their own.
    const QList<QGraphicsItem*> present = scene()->annotationItems();
    QList<DragEntry> moved;
    for (const DragEntry& entry : std::as_const(entries_)) {
        if (present.contains(entry.item) && entry.item->pos() != entry.startPos)
            moved.append(entry);
    }
    entries_.clear();
    if (moved.isEmpty())
        return;

    QUndoStack* stack = editor->undoStack();
    const bool macro = moved.size() > 1;
    if (macro)
        stack->beginMacro(QCoreApplication::translate("kv::AnnotationCommand", "Move annotations"));
    for (const DragEntry& entry : std::as_const(moved)) {
        auto* item = static_cast<AnnotationItem*>(entry.item);
        // The old state was taken at the press; the new one is read here, after the final move.
        stack->push(new ModifyItemCommand(item, entry.before, item->toJson()));
    }
    if (macro)
        stack->endMacro();
}

void SelectTool::cancel()
{
    entries_.clear();
    dragging_ = false;
}

} // namespace kv
