#pragma once

#include "annotation/tools/ITool.h"

#include <QJsonObject>
#include <QList>

class QGraphicsItem;

namespace kv {

// Picks, multi-selects (Control+click) and drags annotations; a drag is
// one undo step however many annotations moved.
class SelectTool : public ITool {
public:
    struct DragEntry {
        QGraphicsItem* item;
        QPointF startPos;
        QJsonObject before;
    };

    explicit SelectTool(AnnotationEditor* editor);

    ToolKind kind() const override { return ToolKind::Select; }
    void press(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void move(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void release(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    // Items keep where they were dragged to; nothing is recorded.
    void cancel() override;
    Qt::CursorShape cursor() const override { return Qt::ArrowCursor; }

private:
    QList<DragEntry> entries_;
    QPointF pressPos_;
    bool dragging_ = false;
};

} // namespace kv
