#pragma once

#include "annotation/tools/ITool.h"

#include <QJsonObject>
#include <QPointer>

namespace kv {

class TextBody;
class TextItem;

// Places and edits text annotations: a click on empty picture creates a
// text, a click on a text edits it, its handles move, delete and resize it.
// Each edit, however long, becomes exactly one undo step when it ends.
class TextTool : public ITool {
public:
    explicit TextTool(AnnotationEditor* editor);
    ~TextTool() override;

    ToolKind kind() const override { return ToolKind::Text; }
    void press(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void move(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void release(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    // Ends a pending drag or resize and any edit (which commits it).
    void cancel() override;
    Qt::CursorShape cursor() const override { return Qt::IBeamCursor; }

    // Takes over editing of an existing text (a double click under any tool).
    void editItem(TextItem* item);
    // The finish handler of texts edited by this tool.
    void commitItem(TextItem* item);
    // The delete handle.
    void deleteItem(TextItem* item);
    void startDrag(TextItem* item, const QPointF& scenePos);
    void startResize(TextItem* item, const QPointF& scenePos);
    void forgetItem(TextItem* item);

    TextItem* currentItem() const;
    // After an undo or redo: lets go of texts it took out of the scene.
    // Such a text now belongs to its undo command, so it is neither
    // committed nor touched again.
    void dropRemovedItems();

private:
    TextItem* textAt(const QPointF& scenePos) const;
    void setCurrent(TextItem* item, bool isNew);
    TextItem* takeCurrent();
    bool inScene(const TextItem* item) const;

    TextItem* current_ = nullptr;
    QPointer<TextBody> currentBody_; // null once the current text is deleted
    bool isNew_ = false;
    QJsonObject beforeJson_;

    TextItem* dragItem_ = nullptr;
    QPointF pressPos_;
    QPointF dragStartPos_;
    QJsonObject dragJson_;
    bool dragged_ = false;

    TextItem* resizeItem_ = nullptr;
    QPointF resizeAnchor_;
    double resizeStartDistance_ = 1;
    int resizeStartSize_ = 16;
    QJsonObject resizeJson_;
};

} // namespace kv
