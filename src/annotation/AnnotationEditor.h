#pragma once

#include "annotation/AnnotationStyle.h"
#include "annotation/AnnotationTypes.h"

#include <QMap>
#include <QObject>
#include <QPointF>
#include <QUndoStack>

#include <memory>

class QGraphicsItem;
class QKeyEvent;

namespace kv {

class AnnotationScene;
class EraserTool;
class ITool;
class LineTool;
class NumberTool;
class RectTool;
class SelectTool;
class StrokeTool;
class TextItem;
class TextTool;

// The non-visual controller of one annotation scene: the current tool, a
// style per tool kind, the tools and the undo stack every change lands on.
// Hosts undo, redo and clear through it, never through the stack: it first
// ends a text edit or a gesture in progress.
class AnnotationEditor : public QObject {
    Q_OBJECT
public:
    explicit AnnotationEditor(AnnotationScene* scene, QObject* parent = nullptr);
    ~AnnotationEditor() override;

    AnnotationScene* scene() const { return scene_; }
    ToolKind tool() const { return tool_; }
    void setTool(ToolKind kind);
    // The style of the current kind (the default style when it has none);
    // the text style while a double click edits a text under another tool.
    Style currentStyle() const;
    // Stores style for the current kind and applies it to the edited text,
    // or, under Select, to the selected annotations as one undo step.
    void setStyle(const Style& style);
    // The text tool's edit under another tool ended: observers reload that
    // tool's own style.
    void textEditEnded();

    // For tools to push on and for observers (the tool bar) to watch.
    QUndoStack* undoStack() { return &undo_; }
    void undo();
    void redo();

    // The editing shortcuts; true when handled.
    bool keyPress(QKeyEvent* event);
    // Left-button input in scene coordinates.
    void mousePress(const QPointF& scenePos, Qt::KeyboardModifiers modifiers);
    void mouseMove(const QPointF& scenePos, Qt::KeyboardModifiers modifiers);
    void mouseRelease(const QPointF& scenePos, Qt::KeyboardModifiers modifiers);
    // Drops every annotation and the history; the picture stays.
    void clear();

    TextItem* editingTextItem() const;
    bool isEditingText() const;
    void finishTextEditing();
    void focusEditedText();
    // Selectable only under Select; texts hand a double click to the text tool.
    void refreshItems();

signals:
    void toolChanged(kv::ToolKind tool);
    void styleChanged(kv::Style style);
    void modified();

private:
    ITool* toolFor(ToolKind kind) const;
    // The kind whose style the tool bar shows and changes: Text while the
    // text tool edits a text, so that the edit never overwrites the
    // current drawing tool's style.
    ToolKind styleKind() const;
    QList<QGraphicsItem*> selectedAnnotations() const;
    // Ends a text edit and any gesture in progress, so that no tool holds
    // an item the coming undo, redo or clear takes away.
    void settle();
    void removeSelected();
    void onIndexChanged();

    AnnotationScene* scene_;
    ToolKind tool_ = ToolKind::None;
    QMap<ToolKind, Style> styles_;
    QUndoStack undo_;
    std::unique_ptr<RectTool> rectTool_;
    std::unique_ptr<LineTool> lineTool_;
    std::unique_ptr<StrokeTool> strokeTool_;
    std::unique_ptr<TextTool> textTool_;
    std::unique_ptr<NumberTool> numberTool_;
    std::unique_ptr<EraserTool> eraserTool_;
    std::unique_ptr<SelectTool> selectTool_;
};

} // namespace kv
