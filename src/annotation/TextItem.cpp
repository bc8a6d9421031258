/*
 * Shows an editable block of text with a frame and three corner handles. TextItem owns the style,
 * the frame and the handles, while its child TextBody holds the document and takes typing. Changes
 * to the text, the style or the layout size lead to updateFrame, which keeps the cached frame in
 * step with the body. The highlighter adds the outline without touching the document. An edit
 * starts through requestEdit or startEditing and ends in finishEditing, either called directly or
 * queued when the body loses focus, and that notifies the finish handler.
 */
#include "annotation/TextItem.h"

#include "annotation/AnnotationDocument.h"
#include "annotation/AnnotationScene.h"
#include "ui/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QSyntaxHighlighter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace kv {

namespace {

// The frame lies 6 outside the body, and the 12-wide handles are centred on its corners. A body of
// 100 by 20 gets a frame of 112 by 32 and a bounding rectangle of 124 by 44.
constexpr double kFrameMargin = 6.0;
constexpr double kHandleSize = 12.0;

QPen outlinePen(const Style& style)
{
    if (!style.textOutline)
        return QPen(Qt::NoPen);
    return QPen(style.textOutlineColor, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

// Lays the outline over every block as an extra layout format. The
// document itself is never changed, so its undo history (Ctrl+Z while
// typing) stays intact and typed text is outlined as it appears.
class OutlineHighlighter : public QSyntaxHighlighter {
public:
    explicit OutlineHighlighter(QTextDocument* document)
        : QSyntaxHighlighter(document)
    {
    }

    // Re-highlights only when the pen really changed.
    void setPen(const QPen& pen)
    {
        if (pen == pen_)
            return;
        pen_ = pen;
        rehighlight();
    }

protected:
    void highlightBlock(const QString& text) override
    {
        // The highlighter drops a block's earlier extra formats before this call, so returning
        // without setting one removes the outline.
        if (pen_.style() == Qt::NoPen)
            return;
        QTextCharFormat format;
        format.setTextOutline(pen_);
        setFormat(0, int(text.size()), format);
    }

private:
    QPen pen_ = QPen(Qt::NoPen);
};

// --- TextBody ---------------------------------------------------------------

TextBody::TextBody(TextItem* owner)
    : QGraphicsTextItem(owner)
    , owner_(owner)
{
    // Other buttons are not accepted here, so the body does not swallow them.
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
}

void TextBody::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    if (owner_->isRenderingImage()) {
        // An image gets the text alone: the edit's caret and selection
        // highlight stay on screen.
        QAbstractTextDocumentLayout::PaintContext context;
        // Drawing straight through the layout bypasses the text item, so its colour has to be
        // passed in the palette.
        context.palette.setColor(QPalette::Text, defaultTextColor());
        context.clip = option->exposedRect;
        document()->documentLayout()->draw(painter, context);
        return;
    }
    // Without these two states the base class leaves out its own dashed border; TextItem::paint
    // draws the frame instead.
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QGraphicsTextItem::paint(painter, &plain, widget);
}

void TextBody::focusOutEvent(QFocusEvent* event)
{
    QGraphicsTextItem::focusOutEvent(event);
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return; // another window, a popup or a menu: the edit goes on
    default:
        break;
    }
    // The end is queued, not immediate: focus may still be moving, and the finish handler may
    // delete the item whose body is handling this event.
    if (owner_->isEditing())
        owner_->finishEditingLater();
}

void TextBody::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    // The cursor is set on the owner, where TextItem's own hover events also set and clear it, so
    // there is one cursor to keep track of.
    owner_->setCursor(Qt::IBeamCursor);
    QGraphicsTextItem::hoverEnterEvent(event);
}

void TextBody::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    owner_->setCursor(Qt::IBeamCursor);
    QGraphicsTextItem::hoverMoveEvent(event);
}

void TextBody::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (owner_->isEditing()) {
        QGraphicsTextItem::mouseDoubleClickEvent(event);
        return;
    }
    owner_->requestEdit();
    event->accept();
}

// --- TextItem ---------------------------------------------------------------

TextItem::TextItem()
    : body_(new TextBody(this))
    , outline_(new OutlineHighlighter(body_->document()))
{
    body_->setPos(0, 0);
    setAcceptedMouseButtons(Qt::LeftButton);
    setFlag(QGraphicsItem::ItemIsFocusable);
    setAcceptHoverEvents(true);
    QObject::connect(body_->document(), &QTextDocument::contentsChanged, body_,
                     [this] { contentsChanged(); });
    // The layout can change size without a text edit, for example after a font change, so the
    // frame listens to it separately.
    QObject::connect(body_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, body_,
                     [this] { updateFrame(); });
    setStyle(Style());
}

TextItem::~TextItem()
{
    // The body is a child, destroyed by the base class after this destructor has run. Signals sent
    // by its document at that point would call lambdas on a half-destroyed item.
    QObject::disconnect(body_->document(), nullptr, body_, nullptr);
    QObject::disconnect(body_->document()->documentLayout(), nullptr, body_, nullptr);
}

void TextItem::contentsChanged()
{
    // The frame follows the text while the user types.
    updateFrame();
    applyOutline();
    update();
}

void TextItem::updateFrame()
{
    const double m = kFrameMargin;
    const QRectF frame = body_->boundingRect().adjusted(-m, -m, m, m);
    if (frame == frame_)
        return;
    // The scene must be told before frame_ changes, because boundingRect is computed from it. The
    // cached shape is built from the same rectangle and has to go too.
    prepareGeometryChange();
    frame_ = frame;
    invalidateShape();
}

QJsonObject TextItem::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"), kindName(ToolKind::Text));
    object.insert(QStringLiteral("pos"), pointToJson(pos()));
    object.insert(QStringLiteral("text"), text());
    object.insert(QStringLiteral("style"), styleToJson(style_));
    return object;
}

void TextItem::fromJson(const QJsonObject& object)
{
    setPos(pointFromJson(object.value(QStringLiteral("pos")), QPointF(0, 0)));
    setStyle(styleFromJson(object.value(QStringLiteral("style")), style_));
    setText(object.value(QStringLiteral("text")).toString());
}

void TextItem::setStyle(const Style& style)
{
    style_ = style;
    body_->setFont(style.font);
    body_->setDefaultTextColor(style.color);
    updateFrame();
    applyOutline();
    update();
}

QString TextItem::text() const
{
    return body_->toPlainText();
}

void TextItem::setText(const QString& text)
{
    // Replacing the plain text this way also resets the document's undo history.
    body_->setPlainText(text);
    updateFrame();
    applyOutline();
    update();
}

void TextItem::applyOutline()
{
    // contentsChanged calls this too, so a call that arrives while setPen is rehighlighting
    // returns at once instead of recursing.
    if (applyingOutline_)
        return;
    applyingOutline_ = true;
    outline_->setPen(outlinePen(style_));
    applyingOutline_ = false;
}

QRectF TextItem::frameRect() const
{
    return frame_;
}

QRectF TextItem::boundingRect() const
{
    const double m = kHandleSize / 2;
    return frameRect().adjusted(-m, -m, m, m);
}

QPainterPath TextItem::shape() const
{
    return cachedShape([this] {
        QPainterPath path;
        path.addRect(boundingRect());
        return path;
    });
}

QRectF TextItem::handleRect(int zone) const
{
    const QRectF frame = frameRect();
    QPointF centre;
    switch (zone) {
    case MoveHandle:
        centre = frame.topLeft();
        break;
    case DeleteHandle:
        centre = frame.topRight();
        break;
    case ResizeHandle:
        centre = frame.bottomRight();
        break;
    default:
        return QRectF();
    }
    const double half = kHandleSize / 2;
    return QRectF(centre.x() - half, centre.y() - half, kHandleSize, kHandleSize);
}

// Handles are tested before the body and whether or not they are shown; callers must check
// handlesShown themselves. With a 100 by 20 body, (103, -3) is DeleteHandle, (50, -3) is Margin
// and (50, 10) is Body. The body's rectangle needs no mapping because the body sits at (0, 0).
int TextItem::hitZone(const QPointF& itemPos) const
{
    if (!boundingRect().contains(itemPos))
        return Outside;
    for (int zone : {MoveHandle, DeleteHandle, ResizeHandle}) {
        if (handleRect(zone).contains(itemPos))
            return zone;
    }
    if (body_->boundingRect().contains(itemPos))
        return Body;
    return Margin;
}

bool TextItem::handlesShown() const
{
    return isSelected() || isEditing();
}

bool TextItem::isRenderingImage() const
{
    auto* annotationScene = qobject_cast<AnnotationScene*>(scene());
    return annotationScene && annotationScene->isRendering();
}

void TextItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!handlesShown() || isRenderingImage())
        return;
    paintSelectionFrame(painter, frameRect());
    for (int zone : {MoveHandle, DeleteHandle, ResizeHandle})
        paintHandle(painter, zone);
}

void TextItem::paintHandle(QPainter* painter, int zone) const
{
    const QRectF r = handleRect(zone);
    if (r.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen border(theme::accent(), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // A cosmetic pen stays one device pixel wide at any zoom.
    border.setCosmetic(true);
    painter->setPen(border);
    painter->setBrush(Qt::white);
    painter->drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));

    const QRectF g = r.adjusted(3, 3, -3, -3);
    painter->setPen(QPen(theme::accent(), 1.2, Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(Qt::NoBrush);
    const QPointF c = g.center();
    switch (zone) {
    case MoveHandle:
        painter->drawLine(QPointF(c.x(), g.top()), QPointF(c.x(), g.bottom()));
        painter->drawLine(QPointF(g.left(), c.y()), QPointF(g.right(), c.y()));
        break;
    case DeleteHandle:
        painter->drawLine(g.topLeft(), g.bottomRight());
        painter->drawLine(g.topRight(), g.bottomLeft());
        break;
    case ResizeHandle:
        painter->drawLine(g.topLeft(), g.bottomRight());
        painter->drawLine(g.bottomRight(), QPointF(g.right(), c.y()));
        painter->drawLine(g.bottomRight(), QPointF(c.x(), g.bottom()));
        break;
    default:
        break;
    }
    painter->restore();
}

bool TextItem::isEditing() const
{
    // The body's interaction flags are the only record of the editing state.
    return body_->textInteractionFlags() == Qt::TextEditorInteraction;
}

void TextItem::startEditing()
{
    body_->setTextInteractionFlags(Qt::TextEditorInteraction);
    // Focus comes after the flags, since a text item without interaction does not accept focus.
    body_->setFocus(Qt::MouseFocusReason);
    update();
}

void TextItem::finishEditing()
{
    // A queued finish may arrive after the edit has already ended; this keeps the handler from
    // being told twice.
    if (!isEditing())
        return;
    body_->setTextInteractionFlags(Qt::NoTextInteraction);
    QTextCursor cursor = body_->textCursor();
    cursor.clearSelection();
    body_->setTextCursor(cursor);
    body_->clearFocus();
    update();
    if (notifying_ || !finishHandler_)
        return;
    // The handler may delete this item; the body dies with it.
    QPointer<TextBody> alive(body_);
    // The handler runs from a copy, as it may replace finishHandler_ or destroy it along with the
    // item. notifying_ stops a nested finish from calling it again, and is reset only if the item
    // survived.
    Handler handler = finishHandler_;
    notifying_ = true;
    handler(this);
    if (alive)
        notifying_ = false;
}

void TextItem::finishEditingLater()
{
    QGraphicsScene* itemScene = scene();
    if (!itemScene) {
        finishEditing();
        return;
    }
    // The scene is the timer's context: the check never runs on a
    // destroyed scene, and the item is only looked up, never dereferenced,
    // until it is found among the scene's items.
    QTimer::singleShot(0, itemScene, [itemScene, item = this] {
        if (!itemScene->items().contains(item))
            return;
        // By now the focus has settled; if it came back to the body or stayed with the view, the
        // edit goes on.
        if (item->body()->hasFocus() || !item->focusLeftView())
            return;
        item->finishEditing();
    });
}

// True when the focus went to another widget in the same window as the views, such as a text field
// beside them. A popup, no focus widget at all, the view itself or a different window gives false,
// so the edit stays open.
bool TextItem::focusLeftView() const
{
    QGraphicsScene* itemScene = scene();
    if (!itemScene)
        return true;
    QWidget* focus = QApplication::focusWidget();
    if (QApplication::activePopupWidget() || !focus)
        return false;
    for (QGraphicsView* view : itemScene->views()) {
        if (focus == view || focus == view->viewport() || focus == view->window())
            return false;
        if (view->window() != focus->window())
            return false;
    }
    return true;
}

void TextItem::requestEdit()
{
    if (editHandler_)
        editHandler_(this);
    else
        startEditing();
}

void TextItem::setFinishHandler(Handler handler)
{
    finishHandler_ = std::move(handler);
}

void TextItem::setEditHandler(Handler handler)
{
    editHandler_ = std::move(handler);
}

void TextItem::focusInEvent(QFocusEvent* event)
{
    QGraphicsItem::focusInEvent(event);
    // The frame item can take focus itself; during an edit it passes it on so that typing still
    // reaches the text.
    if (isEditing())
        body_->setFocus(Qt::OtherFocusReason);
}

void TextItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    int zone = hitZone(event->pos());
    // Hidden handles are not live, so they show the frame's cursor.
    if ((zone == DeleteHandle || zone == ResizeHandle) && !handlesShown())
        zone = Margin;
    if (zone == Outside)
        unsetCursor();
    else
        setCursor(zoneCursor(zone));
}

void TextItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    unsetCursor();
}

int fontPointSize(const Style& style)
{
    // A font sized in pixels reports a point size of -1, which becomes 16 here.
    const int size = style.font.pointSize();
    return size > 0 ? size : 16;
}

Qt::CursorShape zoneCursor(int zone)
{
    switch (zone) {
    case TextItem::MoveHandle:
    case TextItem::Margin:
        return Qt::SizeAllCursor;
    case TextItem::DeleteHandle:
        return Qt::PointingHandCursor;
    case TextItem::ResizeHandle:
        return Qt::SizeFDiagCursor;
    case TextItem::Body:
        return Qt::IBeamCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace kv
