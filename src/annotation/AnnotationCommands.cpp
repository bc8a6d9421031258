#include "annotation/AnnotationCommands.h"

#include "annotation/AnnotationItem.h"
#include "annotation/AnnotationScene.h"

#include <QCoreApplication>

namespace kv {

// An item belongs to the scene while it is in it, and otherwise to the one
// command that took it out (or, for an add, was handed it outside any
// scene). A command whose item is out of the scene but not its own
// (another command or scene holds it) leaves the item alone, so no item is
// ever deleted twice.

AddItemCommand::AddItemCommand(AnnotationScene* scene, AnnotationItem* item, QUndoCommand* parent)
    : QUndoCommand(parent)
    , scene_(scene)
    , item_(item)
    , owned_(item && !item->scene())
{
    setText(QCoreApplication::translate("kv::AnnotationCommand", "Add annotation"));
}

AddItemCommand::~AddItemCommand()
{
    if (owned_)
        delete item_;
}

void AddItemCommand::redo()
{
    if (!item_ || !owned_)
        return;
    scene_->addItem(item_);
    owned_ = false;
}

void AddItemCommand::undo()
{
    if (!item_ || item_->scene() != scene_)
        return;
    scene_->removeItem(item_);
    owned_ = true;
}

RemoveItemCommand::RemoveItemCommand(AnnotationScene* scene, AnnotationItem* item, QUndoCommand* parent)
    : QUndoCommand(parent)
    , scene_(scene)
    , item_(item)
{
    setText(QCoreApplication::translate("kv::AnnotationCommand", "Delete annotation"));
}

RemoveItemCommand::~RemoveItemCommand()
{
    if (owned_)
        delete item_;
}

void RemoveItemCommand::redo()
{
    if (!item_ || item_->scene() != scene_)
        return;
    scene_->removeItem(item_);
    owned_ = true;
}

void RemoveItemCommand::undo()
{
    if (!item_ || !owned_)
        return;
    scene_->addItem(item_);
    owned_ = false;
}

ModifyItemCommand::ModifyItemCommand(AnnotationItem* item, QJsonObject before, QJsonObject after,
                                     QUndoCommand* parent)
    : QUndoCommand(parent)
    , item_(item)
    , before_(std::move(before))
    , after_(std::move(after))
{
    setText(QCoreApplication::translate("kv::AnnotationCommand", "Change annotation"));
}

void ModifyItemCommand::redo()
{
    if (item_)
        item_->fromJson(after_);
}

void ModifyItemCommand::undo()
{
    if (item_)
        item_->fromJson(before_);
}

} // namespace kv
