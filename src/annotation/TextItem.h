#pragma once

#include "annotation/AnnotationItem.h"

#include <QGraphicsTextItem>

#include <functional>

namespace kv {

class TextItem;
class OutlineHighlighter;

// The child of a text annotation that holds the document and does the
// editing. Lines never wrap: the text grows with its longest line.
class TextBody : public QGraphicsTextItem {
public:
    explicit TextBody(TextItem* owner);

    TextItem* owner() const { return owner_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    TextItem* owner_;
};

// A block of editable plain text on the picture. While it is selected or
// edited it shows a frame with three handles: move (top-left), delete
// (top-right) and resize (bottom-right).
class TextItem : public AnnotationItem {
public:
    using Handler = std::function<void(TextItem*)>;

    // Where a point lies on the item, tested in this order.
    enum Zone { Outside = 0, MoveHandle = 1, DeleteHandle = 2, ResizeHandle = 3, Body = 4, Margin = 5 };

    TextItem();
    ~TextItem() override;

    ToolKind kind() const override { return ToolKind::Text; }
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject& object) override;
    void setStyle(const Style& style) override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    QString text() const;
    void setText(const QString& text);
    TextBody* body() const { return body_; }

    bool isEditing() const;
    void startEditing();
    // Leaves edit mode and calls the finish handler, which may delete the
    // item: callers must not touch the item afterwards.
    void finishEditing();
    // Leaves edit mode one event-loop turn later, when the focus really
    // left for another widget of the view's window.
    void finishEditingLater();
    bool focusLeftView() const;
    // A double click: the edit handler takes over, else plain editing.
    void requestEdit();
    void setFinishHandler(Handler handler);
    void setEditHandler(Handler handler);

    // The handles are shown, and only then live, while the text is
    // selected or edited.
    bool handlesShown() const;
    // Whether the scene is rendering an image, which shows no frame,
    // handle, caret or selection.
    bool isRenderingImage() const;
    int hitZone(const QPointF& itemPos) const;
    QRectF handleRect(int zone) const;
    QRectF frameRect() const;
    // Gives every character, typed later ones included, the style's outline.
    void applyOutline();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    void paintHandle(QPainter* painter, int zone) const;
    void contentsChanged();
    // The frame follows the body. It is kept rather than computed, so that
    // the scene hears of every change before it happens: its index must
    // never hold the item under a stale rectangle.
    void updateFrame();

    TextBody* body_;
    OutlineHighlighter* outline_;
    QRectF frame_;
    Handler finishHandler_;
    Handler editHandler_;
    bool notifying_ = false;
    bool applyingOutline_ = false;
};

// The style font's point size; 16 when the font has none (a pixel size).
int fontPointSize(const Style& style);
// The cursor shown over a zone of a text annotation.
Qt::CursorShape zoneCursor(int zone);

} // namespace kv
