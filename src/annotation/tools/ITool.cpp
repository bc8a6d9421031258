/*
 * Gives the tools their shared access to the editor: its scene, its current style, hit testing and
 * the undo stack.
 */
#include "annotation/tools/ITool.h"

#include "annotation/AnnotationCommands.h"
#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationItem.h"
#include "annotation/AnnotationScene.h"

#include <QTransform>
#include <QUndoStack>

namespace kv {

ITool::ITool(AnnotationEditor* editor)
    : editor(editor)
{
}

ITool::~ITool() = default;

AnnotationScene* ITool::scene() const
{
    return editor->scene();
}

Style ITool::currentStyle() const
{
    return editor->currentStyle();
}

AnnotationItem* ITool::itemAt(const QPointF& scenePos) const
{
    const auto hits = scene()->items(scenePos, Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform());
    for (QGraphicsItem* hit : hits) {
        // A hit may be a child of an annotation, so its parents are tried too; a hit with no
        // annotation above it gives way to the next one below.
        for (QGraphicsItem* item = hit; item; item = item->parentItem()) {
            if (item->type() == AnnotationItem::Type)
                return static_cast<AnnotationItem*>(item);
        }
    }
    return nullptr;
}

void ITool::pushAdd(AnnotationItem* item)
{
    editor->undoStack()->push(new AddItemCommand(scene(), item));
}

} // namespace kv
