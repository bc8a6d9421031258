#pragma once

#include "annotation/AnnotationStyle.h"
#include "annotation/AnnotationTypes.h"

#include <QPointF>
#include <Qt>

namespace kv {

class AnnotationEditor;
class AnnotationItem;
class AnnotationScene;

// Turns the left-button input the editor receives, in scene coordinates,
// into annotations. The editor owns one object per tool class and hands
// each press, move and release to the one serving its current kind.
class ITool {
public:
    explicit ITool(AnnotationEditor* editor);
    virtual ~ITool();

    ITool(const ITool&) = delete;
    ITool& operator=(const ITool&) = delete;

    virtual ToolKind kind() const = 0;
    virtual void press(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) = 0;
    virtual void move(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) = 0;
    virtual void release(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) = 0;
    // Drops a gesture in progress.
    virtual void cancel() {}
    virtual Qt::CursorShape cursor() const { return Qt::CrossCursor; }

    AnnotationScene* scene() const;
    Style currentStyle() const;
    // The topmost annotation at scenePos; a press on a text's body finds
    // the text. The picture and eraser strokes are never found.
    AnnotationItem* itemAt(const QPointF& scenePos) const;
    // Records an item that is already in the scene as one undo step.
    void pushAdd(AnnotationItem* item);

protected:
    AnnotationEditor* editor;
};

} // namespace kv
