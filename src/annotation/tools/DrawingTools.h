#pragma once

#include "annotation/tools/ITool.h"

#include <QLineF>
#include <QRectF>

namespace kv {

class LineItem;
class PathItem;
class RectItem;

// A tool that draws one item between a press and a release. The item
// belongs to the scene while it is drawn; the tool then drops it or hands
// it to an undo command. Shared tools are told their kind by the editor.
class DrawingTool : public ITool {
public:
    DrawingTool(AnnotationEditor* editor, ToolKind kind);

    ToolKind kind() const override { return kind_; }
    void setKind(ToolKind kind) { kind_ = kind; }
    // Removes and deletes an unfinished item.
    void cancel() override;

protected:
    // Starts drawing item: it takes the current style and joins the scene.
    void beginItem(AnnotationItem* item, const QPointF& pos);
    // Lets go of the item: recorded as one undo step when kept, else
    // removed and deleted.
    void endItem(bool keep);
    template <typename T>
    T* drawn() const { return static_cast<T*>(item_); }

    ToolKind kind_;
    AnnotationItem* item_ = nullptr;
    QPointF start_;
};

// Rectangles and ellipses; Shift makes a square.
class RectTool : public DrawingTool {
public:
    explicit RectTool(AnnotationEditor* editor);

    void press(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void move(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void release(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;

    QRectF rectFor(const QPointF& pos, Qt::KeyboardModifiers modifiers) const;
};

// Lines, arrows and double arrows; Shift snaps to 45-degree steps.
class LineTool : public DrawingTool {
public:
    explicit LineTool(AnnotationEditor* editor);

    void press(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void move(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void release(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;

    QLineF lineFor(const QPointF& pos, Qt::KeyboardModifiers modifiers) const;
};

// Pen, marker, mosaic and blur strokes.
class StrokeTool : public DrawingTool {
public:
    explicit StrokeTool(AnnotationEditor* editor, ToolKind kind = ToolKind::Pen);

    void press(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void move(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void release(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;

private:
    double length_ = 0;
    QPointF lastPos_;
};

class EraserTool : public StrokeTool {
public:
    explicit EraserTool(AnnotationEditor* editor);
};

// One click, one numbered disc, numbered after the largest present.
class NumberTool : public ITool {
public:
    explicit NumberTool(AnnotationEditor* editor);

    ToolKind kind() const override { return ToolKind::Number; }
    void press(const QPointF& scenePos, Qt::KeyboardModifiers modifiers) override;
    void move(const QPointF&, Qt::KeyboardModifiers) override {}
    void release(const QPointF&, Qt::KeyboardModifiers) override {}
};

} // namespace kv
