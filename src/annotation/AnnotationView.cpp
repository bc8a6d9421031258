/*
 * Passes mouse and key input to an editor, positions in scene coordinates, and previews the brush
 * at the pointer. Presses and releases reach the editor first and QGraphicsView second, with
 * runItemHandling guarding the selection. Tool and style changes arrive in updateCursor. From
 * there setBrush either makes a cursor or, for wide brushes, has paintEvent draw an outline over
 * the scene. That outline lives in brush_ and outlineAt_, which change through showBrush and
 * moveOutline so that the old and the new area are both repainted.
 */
#include "annotation/AnnotationView.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationItem.h"
#include "annotation/AnnotationScene.h"

#include <QCache>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSet>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace kv {

AnnotationView::AnnotationView(AnnotationScene* scene, AnnotationEditor* editor, QWidget* parent)
    : QGraphicsView(scene, parent)
    , editor_(editor)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::NoFrame);
    setRenderHint(QPainter::Antialiasing);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    setDragMode(QGraphicsView::NoDrag);
    // Without an anchor, a change of the transform does not scroll the scene by itself.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setOptimizationFlag(QGraphicsView::IndirectPainting);
    updateCursor();
    connect(editor, &AnnotationEditor::toolChanged, this, &AnnotationView::updateCursor);
    connect(editor, &AnnotationEditor::styleChanged, this, &AnnotationView::updateCursor);
}

// Under the select tool, takes the selection as the editor left it, lets Qt handle the event and
// then restores what differs. It must therefore run after the editor's own handler. If Qt's
// release of a Ctrl+click deselects an item the editor had selected, the loop selects it again.
template <typename Handler>
void AnnotationView::runItemHandling(Handler handler)
{
    if (editor_->tool() != ToolKind::Select) {
        handler();
        return;
    }
    const QList<QGraphicsItem*> chosen = scene()->selectedItems();
    handler();
    // Pointers are only compared, never followed.
    const QSet<QGraphicsItem*> keep(chosen.cbegin(), chosen.cend());
    // Walks the items the editor's scene has now, not the earlier list, so an item deleted by the
    // handler is not touched.
    for (QGraphicsItem* item : editor_->scene()->annotationItems()) {
        const bool selected = keep.contains(item);
        if (item->isSelected() != selected)
            item->setSelected(selected);
    }
}

void AnnotationView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        editor_->mousePress(mapToScene(event->position().toPoint()), event->modifiers());
    // The scene still delivers the press to its items: clicks into an
    // edited text place its caret.
    runItemHandling([this, event] { QGraphicsView::mousePressEvent(event); });
    event->accept();
}

void AnnotationView::mouseMoveEvent(QMouseEvent* event)
{
    moveOutline(event->position().toPoint());
    // A move event's button() is always NoButton; the held buttons are in buttons(). The outline
    // above follows the pointer with or without a button.
    if (event->buttons() & Qt::LeftButton)
        editor_->mouseMove(mapToScene(event->position().toPoint()), event->modifiers());
    QGraphicsView::mouseMoveEvent(event);
    event->accept();
}

void AnnotationView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        editor_->mouseRelease(mapToScene(event->position().toPoint()), event->modifiers());
    runItemHandling([this, event] { QGraphicsView::mouseReleaseEvent(event); });
    event->accept();
}

// Offers the key to the editor first. If it declines, the key goes to the text being edited, or,
// with no edit under way, is ignored so that it passes on to the parent widget.
void AnnotationView::keyPressEvent(QKeyEvent* event)
{
    if (editor_->keyPress(event)) {
        event->accept();
        return;
    }
    if (!editor_->isEditingText()) {
        event->ignore(); // the host's: Escape, Enter, arrows, Delete
        return;
    }
    // The scene delivers keys to its focus item only, so without one the typed characters would be
    // lost.
    if (scene() && !scene()->focusItem())
        editor_->focusEditedText();
    QGraphicsView::keyPressEvent(event);
    event->accept();
}

void AnnotationView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    // A window moved to a screen of another pixel ratio needs a new cursor.
    if (QWindow* handle = window()->windowHandle()) {
        // The native window may not exist before the first show, so the connection is made here.
        // Each show replaces the last connection; otherwise they would pile up. Disconnecting the
        // initial empty one does nothing.
        disconnect(screenConnection_);
        screenConnection_ = connect(handle, &QWindow::screenChanged, this, &AnnotationView::updateCursor);
    }
    updateCursor();
}

// The brush tools return early because setBrush settles both cursor and outline. The other tools
// break out of the switch to the final showBrush, which removes an outline left by the previous
// tool.
void AnnotationView::updateCursor()
{
    const Style style = editor_->currentStyle();
    const int width = std::max(style.width, 1);
    switch (editor_->tool()) {
    case ToolKind::Mosaic:
    case ToolKind::Blur:
        setBrush(style.width, QColor(), 1.0, false);
        return;
    case ToolKind::Eraser:
        // The eraser is three times the style width: 20 gives 60, still a cursor, and 25 gives 75,
        // drawn as an outline.
        setBrush(3 * width, QColor(), 1.0, style.squareBrush);
        return;
    case ToolKind::Pen:
        setBrush(width, style.color, 1.0, false);
        return;
    case ToolKind::Marker: {
        // NaN has to be caught first, since clamp would return it unchanged.
        const double alpha = std::isnan(style.markerAlpha) ? 0.0 : std::clamp(style.markerAlpha, 0.0, 1.0);
        setBrush(3 * width, style.color, alpha, false);
        return;
    }
    case ToolKind::Text:
        setCursor(Qt::IBeamCursor);
        break;
    case ToolKind::None:
    case ToolKind::Select:
        setCursor(Qt::ArrowCursor);
        break;
    default:
        setCursor(Qt::CrossCursor);
        break;
    }
    showBrush({});
}

void AnnotationView::setBrush(int size, const QColor& fill, double alpha, bool square)
{
    // The same limits as in makeBrushCursor, so a pen of width 2 previews as 6 on either path.
    const int d = std::clamp(size, 6, 200);
    if (d <= kLargestBrushCursor) {
        setCursor(makeBrushCursor(d, devicePixelRatioF(), fill, alpha, square));
        showBrush({});
        return;
    }
    setCursor(Qt::CrossCursor);
    showBrush({d, fill, alpha, square});
}

void AnnotationView::showBrush(const Brush& brush)
{
    // Copied because hiding the outline clears outlineAt_, and the new brush should appear at the
    // same place.
    std::optional<QPoint> at = outlineAt_;
    moveOutline(std::nullopt); // the old outline's rect, at its old size
    brush_ = brush;
    // A width changed by key or wheel shows at once where the mouse is.
    if (!at && viewport()->underMouse())
        at = viewport()->mapFromGlobal(QCursor::pos());
    moveOutline(at);
}

QRect AnnotationView::outlineRect(QPoint pos) const
{
    // Where a cursor of the brush would cover, its antialiased edge
    // included.
    const int side = brush_.size + 4;
    // For size 100, side is 104 and hot 52. The result starts 53 pixels left of and above pos and
    // is 106 wide, one extra pixel on each side.
    const int hot = side / 2;
    return QRect(pos - QPoint(hot, hot), QSize(side, side)).adjusted(-1, -1, 1, 1);
}

// Marks the old and the new area for repainting; without the first the old outline would stay
// behind. With a brush of size 0 the position is dropped, so paintEvent draws nothing extra.
void AnnotationView::moveOutline(std::optional<QPoint> pos)
{
    if (outlineAt_)
        viewport()->update(outlineRect(*outlineAt_));
    outlineAt_ = brush_.size > 0 ? pos : std::nullopt;
    if (outlineAt_)
        viewport()->update(outlineRect(*outlineAt_));
}

void AnnotationView::paintEvent(QPaintEvent* event)
{
    // The scene is painted first so that the outline lies on top.
    QGraphicsView::paintEvent(event);
    if (!outlineAt_)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // Takes back the margins of outlineRect, one pixel here and two below, which centres the shape
    // on the pointer: for size 100 it starts 50 pixels before it.
    const QPoint corner = outlineRect(*outlineAt_).topLeft() + QPoint(1, 1);
    paintBrushShape(painter, QRectF(corner + QPoint(2, 2), QSizeF(brush_.size, brush_.size)), brush_.fill,
                    brush_.alpha, brush_.square);
}

// No more moves arrive once the pointer is outside, so the outline would otherwise remain at its
// last place.
void AnnotationView::leaveEvent(QEvent* event)
{
    moveOutline(std::nullopt);
    QGraphicsView::leaveEvent(event);
}

void AnnotationView::setDrawBackground(bool draw)
{
    drawBackground_ = draw;
    setBackgroundBrush(Qt::NoBrush);
    for (QWidget* widget : {static_cast<QWidget*>(this), viewport()}) {
        widget->setAttribute(Qt::WA_NoSystemBackground, !draw);
        // Promises Qt that the widget covers all its pixels, which holds only when the background
        // is drawn.
        widget->setAttribute(Qt::WA_OpaquePaintEvent, draw);
        widget->setAttribute(Qt::WA_StyledBackground, false);
        widget->setAutoFillBackground(draw);
    }
    // The style sheet's selector uses this name, which limits the transparent background to the
    // viewport.
    viewport()->setObjectName(QStringLiteral("annotationViewport"));
    viewport()->setStyleSheet(draw ? QString() : QStringLiteral("#annotationViewport { background: transparent; }"));
    viewport()->setProperty("kv_skipBackground", !draw);
    viewport()->update();
}

void paintBrushShape(QPainter& painter, const QRectF& shape, const QColor& fill, double alpha, bool square)
{
    const auto draw = [&] {
        if (square)
            painter.drawRect(shape);
        else
            painter.drawEllipse(shape);
    };
    // An invalid colour means outline only, as for the mosaic and eraser brushes. Otherwise alpha
    // replaces the colour's own.
    if (fill.isValid()) {
        QColor colour = fill;
        colour.setAlphaF(float(alpha));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        draw();
    }
    painter.setBrush(Qt::NoBrush);
    // The wide light line goes first and the narrow dark one over its middle, so a light rim stays
    // visible on both sides.
    painter.setPen(QPen(QColor(255, 255, 255, 230), 2, Qt::SolidLine));
    draw();
    painter.setPen(QPen(QColor(0, 0, 0, 200), 1, Qt::SolidLine));
    draw();
}

namespace {

QCursor buildBrushCursor(int d, double dpr, const QColor& fill, double alpha, bool square)
{
    // The pixmap is in device pixels, while drawing and hot spot use logical ones. For d = 20 at a
    // ratio of 1.5 it is 36 pixels wide, and the hot spot is 12: the margin of 2 plus the radius
    // of 10.
    const int side = int(std::lround((d + 4) * dpr));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBrushShape(painter, QRectF(2, 2, d, d), fill, alpha, square);
    // The painter must let go of the pixmap before the cursor takes it.
    painter.end();

    const int hot = (d + 4) / 2;
    return QCursor(pixmap, hot, hot);
}

} // namespace

QCursor makeBrushCursor(int size, double dpr, const QColor& fill, double alpha, bool square)
{
    const int d = std::clamp(size, 6, 200);
    // A tool change asks for the same cursor twice (tool, then style), and
    // switching back and forth asks for recent ones again; a big cursor
    // costs milliseconds to build.
    static QCache<QString, QCursor> recent(16);
    // Every argument that affects the look must be part of the key. The size enters after
    // clamping, so 2 and 6 share one cursor.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(d)
                            .arg(dpr)
                            .arg(fill.isValid() ? fill.name(QColor::HexArgb) : QStringLiteral("-"))
                            .arg(alpha)
                            .arg(square);
    if (const QCursor* cursor = recent.object(key))
        return *cursor;
    const QCursor cursor = buildBrushCursor(d, dpr, fill, alpha, square);
    // The cache owns the new object and may delete it at a later insert, so callers get a copy,
    // not a pointer into the cache.
    recent.insert(key, new QCursor(cursor));
    return cursor;
}

} // namespace kv

#include "moc_AnnotationView.cpp"
