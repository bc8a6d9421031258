#pragma once

#include <QJsonObject>
#include <QUndoCommand>

namespace kv {

class AnnotationItem;
class AnnotationScene;

// Adds an item to the scene. Callers push it for an item already in the
// scene, so the first redo changes nothing. While undone the command owns
// the item it took out and deletes it with itself.
class AddItemCommand : public QUndoCommand {
public:
    AddItemCommand(AnnotationScene* scene, AnnotationItem* item, QUndoCommand* parent = nullptr);
    ~AddItemCommand() override;

    void redo() override;
    void undo() override;

private:
    AnnotationScene* scene_;
    AnnotationItem* item_;
    bool owned_;
};

// Takes an item out of the scene; undo puts the same object back on top.
// While done the command owns the item it took out.
class RemoveItemCommand : public QUndoCommand {
public:
    RemoveItemCommand(AnnotationScene* scene, AnnotationItem* item, QUndoCommand* parent = nullptr);
    ~RemoveItemCommand() override;

    void redo() override;
    void undo() override;

private:
    AnnotationScene* scene_;
    AnnotationItem* item_;
    bool owned_ = false;
};

// Any change of one item, kept as its JSON object before and after.
// Never owns the item.
class ModifyItemCommand : public QUndoCommand {
public:
    ModifyItemCommand(AnnotationItem* item, QJsonObject before, QJsonObject after,
                      QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;

private:
    AnnotationItem* item_;
    QJsonObject before_;
    QJsonObject after_;
};

} // namespace kv
