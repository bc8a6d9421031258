/*
 * Turns mouse presses, drags and releases into a rectangle and a state. press picks a gesture from
 * the current state and the handle under the point, and startPress remembers where it began; drag
 * and release compute the new rectangle from that start, not from the previous step. Outside
 * reset, changes go through applyRect, which clips to the bounds, and setState, and both signal
 * only a real change. moveBy and adjust work on the current rectangle instead.
 */
#include "snip/SelectionModel.h"

#include <QMetaType>

#include <algorithm>
#include <cstdlib>

namespace kv {

namespace {

bool isEdgeHandle(SelectionModel::Handle h)
{
    // Relies on the enum's order: the corners and sides are 1 to 8, with None (0) and Inside (9)
    // on either side.
    return h >= SelectionModel::TopLeft && h <= SelectionModel::Left;
}

bool movesLeft(SelectionModel::Handle h)
{
    return h == SelectionModel::TopLeft || h == SelectionModel::BottomLeft || h == SelectionModel::Left;
}

bool movesRight(SelectionModel::Handle h)
{
    return h == SelectionModel::TopRight || h == SelectionModel::BottomRight || h == SelectionModel::Right;
}

bool movesTop(SelectionModel::Handle h)
{
    return h == SelectionModel::TopLeft || h == SelectionModel::TopRight || h == SelectionModel::Top;
}

bool movesBottom(SelectionModel::Handle h)
{
    return h == SelectionModel::BottomLeft || h == SelectionModel::BottomRight || h == SelectionModel::Bottom;
}

// One axis of the clamp: a span wider than the bounds starts at their start.
int clampStart(int start, int length, int boundsStart, int boundsLength)
{
    if (length > boundsLength)
        return boundsStart;
    // With bounds from 0 to 1920 and a length of 100, a start of 1825 becomes 1820 and a start of
    // -5 becomes 0.
    return std::max(boundsStart, std::min(boundsStart + boundsLength - length, start));
}

} // namespace

QRect rectFromPoints(QPoint a, QPoint b)
{
    return QRect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

SelectionModel::SelectionModel(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<State>("kv::SelectionModel::State");
    qRegisterMetaType<Handle>("kv::SelectionModel::Handle");
}

SelectionModel::Handle SelectionModel::hitTest(QPoint p, int margin) const
{
    if (rect_.isNull())
        return None;
    const QRect& r = rect_;
    const QPoint c = r.center();
    const struct {
        Handle handle;
        QPoint at;
    } handles[] = {
        {TopLeft, r.topLeft()},           {TopRight, r.topRight()},
        {BottomLeft, r.bottomLeft()},     {BottomRight, r.bottomRight()},
        {Top, {c.x(), r.top()}},          {Bottom, {c.x(), r.bottom()}},
        {Left, {r.left(), c.y()}},        {Right, {r.right(), c.y()}},
    };
    // On a small selection the squares overlap and the first match wins, so a corner beats a side.
    // With a margin of 8, a handle at x = 100 covers 92 to 107.
    for (const auto& h : handles) {
        if (QRect(h.at.x() - margin, h.at.y() - margin, 2 * margin, 2 * margin).contains(p))
            return h.handle;
    }
    return r.contains(p) ? Inside : None;
}

void SelectionModel::setBounds(const QRect& r)
{
    bounds_ = r;
}

void SelectionModel::setHoverRect(const QRect& r)
{
    if (state_ != Idle && state_ != Hovering)
        return;
    // Kept through the drag that follows, so that release can take it for a click.
    hover_ = r;
    setState(r.isNull() ? Idle : Hovering);
}

void SelectionModel::startPress(QPoint p, Handle h, State s)
{
    pressPos_ = p;
    pressRect_ = rect_;
    handle_ = h;
    setState(s);
}

void SelectionModel::press(QPoint p)
{
    switch (state_) {
    case Selected: {
        const Handle h = hitTest(p, kHitMargin);
        // A press outside leaves the state at Selected, so the drag and release that follow do not
        // touch the rectangle.
        startPress(p, h, h == Inside ? Moving : isEdgeHandle(h) ? Resizing : Selected);
        return;
    }
    case Annotating: {
        const Handle h = hitTest(p, kHitMargin);
        if (isEdgeHandle(h)) {
            fromAnnotating_ = true;
            startPress(p, h, Resizing);
        } else if (h == None && rect_.adjusted(-kHitMargin, -kHitMargin, kHitMargin, kHitMargin).contains(p)) {
            // The band of kHitMargin pixels just outside the edge moves the selection; a press
            // inside the selection starts nothing here.
            fromAnnotating_ = true;
            startPress(p, None, Moving);
        }
        return;
    }
    default: // Idle, Hovering, Dragging, and a second press while resizing or moving
        startPress(p, None, Dragging);
        return;
    }
}

void SelectionModel::drag(QPoint p)
{
    switch (state_) {
    case Dragging:
        applyRect(rectFromPoints(pressPos_, p));
        break;
    case Resizing:
        applyRect(resizedTo(p));
        break;
    case Moving:
        applyRect(movedTo(p));
        break;
    default:
        break;
    }
}

void SelectionModel::release(QPoint p)
{
    switch (state_) {
    case Dragging: {
        const int distance = (p - pressPos_).manhattanLength();
        // With a hover rectangle, (10,10) to (11,11) is distance 2 and takes that rectangle;
        // (10,10) to (12,11) is distance 3 and gives a drawn one of 2 x 1.
        applyRect(distance <= kClickDistance && !hover_.isNull() ? hover_ : rectFromPoints(pressPos_, p));
        setState(rect_.isEmpty() ? Idle : Selected);
        break;
    }
    case Resizing:
        applyRect(resizedTo(p));
        setState(rect_.isEmpty() ? Idle : fromAnnotating_ ? Annotating : Selected);
        break;
    case Moving:
        applyRect(movedTo(p));
        setState(fromAnnotating_ ? Annotating : Selected);
        break;
    default:
        break;
    }
    // Cleared after the gesture, else a later resize of a plain selection would end in Annotating.
    fromAnnotating_ = false;
    handle_ = None;
}

void SelectionModel::reset()
{
    rect_ = QRect();
    hover_ = QRect();
    pressPos_ = QPoint();
    pressRect_ = QRect();
    state_ = Idle;
    handle_ = None;
    fromAnnotating_ = false;
    // Sent directly, since applyRect and setState skip unchanged values; the fields are cleared
    // first, so receivers see the finished reset. bounds_ stays.
    Q_EMIT rectChanged(rect_);
    Q_EMIT stateChanged(state_);
}

void SelectionModel::setSelection(const QRect& r)
{
    if (state_ == Annotating)
        return;
    applyRect(r.normalized());
    setState(rect_.isEmpty() ? Idle : Selected);
}

void SelectionModel::moveBy(QPoint delta)
{
    if (state_ != Selected && state_ != Annotating)
        return;
    // Clamped before applyRect, whose clipping would otherwise cut the selection smaller at the
    // edge of the bounds.
    applyRect(clampedIntoBounds(rect_.translated(delta)));
}

void SelectionModel::adjust(int dLeft, int dTop, int dRight, int dBottom)
{
    if (state_ != Selected && state_ != Annotating)
        return;
    const QRect r = rect_.adjusted(dLeft, dTop, dRight, dBottom);
    if (r.width() >= 1 && r.height() >= 1)
        applyRect(r);
}

void SelectionModel::beginAnnotating()
{
    if (state_ == Selected)
        setState(Annotating);
}

void SelectionModel::endAnnotating()
{
    if (state_ == Annotating)
        setState(rect_.isEmpty() ? Idle : Selected);
}

void SelectionModel::applyRect(const QRect& r)
{
    const QRect clipped = bounds_.isNull() ? r : r.intersected(bounds_);
    if (clipped == rect_)
        return;
    rect_ = clipped;
    Q_EMIT rectChanged(rect_);
}

void SelectionModel::setState(State s)
{
    if (s == state_)
        return;
    state_ = s;
    Q_EMIT stateChanged(state_);
}

// The press rectangle as four edges (right and bottom exclusive); the grabbed
// handle's edges move as far as the mouse has moved since the press, so a
// click on a handle changes nothing wherever in its square it landed.
// Crossing the opposite edge flips the rectangle. A selection being annotated
// never collapses (its annotations and undo history live on it): a moved edge
// stops one pixel short of the opposite one, and the release returns to
// Annotating.
QRect SelectionModel::resizedTo(QPoint p) const
{
    // A left edge at 100 that is grabbed at 103 and dragged to 98 goes to 95.
    const QPoint d = p - pressPos_;
    int l = pressRect_.left();
    int t = pressRect_.top();
    int r = l + pressRect_.width();
    int b = t + pressRect_.height();
    if (movesLeft(handle_))
        l += d.x();
    if (movesRight(handle_))
        r += d.x();
    if (movesTop(handle_))
        t += d.y();
    if (movesBottom(handle_))
        b += d.y();
    if (fromAnnotating_) {
        // The moved edge stays on its own side: a left edge dragged onto a right one at 200 ends
        // at 199, a right edge dragged onto a left one at 100 ends at 101.
        if (l == r && movesLeft(handle_))
            --l;
        else if (l == r)
            ++r;
        if (t == b && movesTop(handle_))
            --t;
        else if (t == b)
            ++b;
    }
    return rectFromPoints({l, t}, {r, b});
}

QRect SelectionModel::movedTo(QPoint p) const
{
    // Measured from the press, so after a drag past the bounds and back the selection sits under
    // the mouse as before.
    return clampedIntoBounds(pressRect_.translated(p - pressPos_));
}

QRect SelectionModel::clampedIntoBounds(const QRect& r) const
{
    // A selection larger than the bounds keeps its size here and is cut by applyRect.
    if (bounds_.isNull() || bounds_.contains(r))
        return r;
    return QRect(clampStart(r.left(), r.width(), bounds_.left(), bounds_.width()),
                 clampStart(r.top(), r.height(), bounds_.top(), bounds_.height()), r.width(), r.height());
}

} // namespace kv

#include "moc_SelectionModel.cpp"
