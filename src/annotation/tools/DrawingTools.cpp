/*
 * Turns pointer gestures into rectangles, lines, freehand strokes and numbered discs. For the
 * drawn shapes, a press creates the item, styles it and adds it to the scene, moves reshape it,
 * and the release records it as one undo step or deletes it when the gesture was too short. These
 * calls share item_, and while it is null, move and release do nothing. A numbered disc needs no
 * drag and is recorded on the press.
 */
#include "annotation/tools/DrawingTools.h"

#include "annotation/AnnotationScene.h"
#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"

#include <cmath>
#include <utility>

namespace kv {

namespace {

// Gestures shorter than this leave nothing behind.
constexpr double kMinGesture = 2.0;

// A zero difference counts as positive, so a Shift drag straight left also grows downwards.
double signedExtent(double difference, double extent)
{
    return difference < 0 ? -extent : extent;
}

} // namespace

// --- DrawingTool ------------------------------------------------------------

DrawingTool::DrawingTool(AnnotationEditor* editor, ToolKind kind)
    : ITool(editor)
    , kind_(kind)
{
}

// Drops an unfinished item first, so at most one is being drawn. The item joins the scene in the
// caller, after this returns.
void DrawingTool::beginItem(AnnotationItem* item, const QPointF& pos)
{
    cancel();
    start_ = pos;
    item_ = item;
    item_->setStyle(currentStyle());
}

void DrawingTool::endItem(bool keep)
{
    // item_ is emptied before the item is handed on, so a later cancel() cannot delete an item
    // that an undo step holds.
    AnnotationItem* item = std::exchange(item_, nullptr);
    if (keep) {
        pushAdd(item);
        return;
    }
    scene()->removeItem(item);
    delete item;
}

void DrawingTool::cancel()
{
    if (item_)
        endItem(false);
}

// --- RectTool ---------------------------------------------------------------

RectTool::RectTool(AnnotationEditor* editor)
    : DrawingTool(editor, ToolKind::Rect)
{
}

QRectF RectTool::rectFor(const QPointF& pos, Qt::KeyboardModifiers modifiers) const
{
    QPointF end = pos;
    if (modifiers & Qt::ShiftModifier) {
        const double dx = pos.x() - start_.x();
        const double dy = pos.y() - start_.y();
        // The longer side sets both: from (0, 0) a pointer at (30, -10) gives m = 30 and the end
        // (30, -30).
        const double m = std::max(std::abs(dx), std::abs(dy));
        end = QPointF(start_.x() + signedExtent(dx, m), start_.y() + signedExtent(dy, m));
    }
    // Dragging up or left puts end before start_; normalized() keeps the width and height from
    // being negative.
    return QRectF(start_, end).normalized();
}

void RectTool::press(const QPointF& scenePos, Qt::KeyboardModifiers)
{
    auto* item = new RectItem(kind_);
    beginItem(item, scenePos);
    item->setRect(QRectF(scenePos, scenePos));
    scene()->addItem(item);
}

void RectTool::move(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    if (item_)
        drawn<RectItem>()->setRect(rectFor(scenePos, modifiers));
}

void RectTool::release(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    if (!item_)
        return;
    const QRectF r = rectFor(scenePos, modifiers);
    // The pointer's travel decides, not the constrained corner.
    const bool keep = QLineF(start_, scenePos).length() >= kMinGesture;
    if (keep)
        drawn<RectItem>()->setRect(r);
    endItem(keep);
}

// --- LineTool ---------------------------------------------------------------

LineTool::LineTool(AnnotationEditor* editor)
    : DrawingTool(editor, ToolKind::Arrow)
{
}

QLineF LineTool::lineFor(const QPointF& pos, Qt::KeyboardModifiers modifiers) const
{
    QLineF line(start_, pos);
    // Rounds to the nearest multiple of 45, so 50 degrees becomes 45 and 70 becomes 90. setAngle()
    // keeps the start point and the length.
    if (modifiers & Qt::ShiftModifier)
        line.setAngle(std::round(line.angle() / 45.0) * 45.0);
    return line;
}

void LineTool::press(const QPointF& scenePos, Qt::KeyboardModifiers)
{
    auto* item = new LineItem(kind_);
    beginItem(item, scenePos);
    item->setLine(QLineF(scenePos, scenePos));
    scene()->addItem(item);
}

void LineTool::move(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    if (item_)
        drawn<LineItem>()->setLine(lineFor(scenePos, modifiers));
}

void LineTool::release(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    if (!item_)
        return;
    const QLineF line = lineFor(scenePos, modifiers);
    const bool keep = line.length() >= kMinGesture;
    if (keep)
        drawn<LineItem>()->setLine(line);
    endItem(keep);
}

// --- StrokeTool -------------------------------------------------------------

StrokeTool::StrokeTool(AnnotationEditor* editor, ToolKind kind)
    : DrawingTool(editor, kind)
{
}

void StrokeTool::press(const QPointF& scenePos, Qt::KeyboardModifiers)
{
    const bool effect = kind_ == ToolKind::Mosaic || kind_ == ToolKind::Blur;
    PathItem* item = effect ? new PixelateItem(kind_) : new PathItem(kind_);
    beginItem(item, scenePos);
    lastPos_ = scenePos;
    length_ = 0;
    scene()->addItem(item);
    item->addPoint(scenePos);
}

void StrokeTool::move(const QPointF& scenePos, Qt::KeyboardModifiers)
{
    if (!item_)
        return;
    // Sums the path instead of measuring start to end, so a loop that closes on its start is kept.
    length_ += QLineF(lastPos_, scenePos).length();
    lastPos_ = scenePos;
    drawn<PathItem>()->addPoint(scenePos);
}

void StrokeTool::release(const QPointF& scenePos, Qt::KeyboardModifiers modifiers)
{
    if (!item_)
        return;
    // Takes in the release point and its distance before the stroke is finished and its length
    // tested.
    move(scenePos, modifiers);
    drawn<PathItem>()->finishStroke();
    // A plain click leaves no stroke.
    endItem(length_ >= kMinGesture);
}

EraserTool::EraserTool(AnnotationEditor* editor)
    : StrokeTool(editor, ToolKind::Eraser)
{
}

// --- NumberTool -------------------------------------------------------------

NumberTool::NumberTool(AnnotationEditor* editor)
    : ITool(editor)
{
}

void NumberTool::press(const QPointF& scenePos, Qt::KeyboardModifiers)
{
    // The number is taken before the item joins the scene, so the disc does not count itself.
    auto* item = new NumberItem(nextNumber(scene()));
    item->setStyle(currentStyle());
    item->setPos(scenePos);
    scene()->addItem(item);
    pushAdd(item);
}

} // namespace kv
