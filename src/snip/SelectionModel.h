#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

namespace kv {

// The snip overlay's selection state machine. It knows nothing of widgets,
// screens or pixel ratios: every point and rectangle is in physical desktop
// pixels, and so are its margins. Rectangles follow QRect's rules (right()
// is the last covered pixel). Within one command the rectangle is applied
// before the state changes, so stateChanged receivers see the new rect.
class SelectionModel : public QObject {
    Q_OBJECT

public:
    enum State { Idle = 0, Hovering = 1, Dragging = 2, Selected = 3, Resizing = 4, Moving = 5, Annotating = 6 };
    Q_ENUM(State)

    enum Handle {
        None = 0,
        TopLeft = 1,
        Top = 2,
        TopRight = 3,
        Right = 4,
        BottomRight = 5,
        Bottom = 6,
        BottomLeft = 7,
        Left = 8,
        Inside = 9,
    };
    Q_ENUM(Handle)

    static constexpr int kHitMargin = 8;     // handle squares and the band around an annotated selection
    static constexpr int kClickDistance = 2; // Manhattan distance of a press and release that still click

    explicit SelectionModel(QObject* parent = nullptr);

    State state() const { return state_; }
    QRect rect() const { return rect_; }
    QRect bounds() const { return bounds_; }

    // The handle whose square (top-left c - margin, size 2 margin) holds p,
    // corners first; else Inside or None. None without a selection.
    Handle hitTest(QPoint p, int margin) const;

    // Null bounds leave the selection unconfined. The current selection is
    // not re-clipped and nothing is emitted.
    void setBounds(const QRect& r);
    // Only while Idle or Hovering: a detected window or control to offer.
    void setHoverRect(const QRect& r);

    // The left button, in physical desktop pixels.
    void press(QPoint p);
    void drag(QPoint p);
    void release(QPoint p);

    // Back to Idle with nothing; emits both signals even when nothing changed.
    void reset();
    // Normalised, clipped and Selected (Idle when empty); ignored while annotating.
    void setSelection(const QRect& r);
    // Only while Selected or Annotating; the size is kept inside the bounds.
    void moveBy(QPoint delta);
    // Only while Selected or Annotating; ignored when a side would become < 1.
    void adjust(int dLeft, int dTop, int dRight, int dBottom);
    void beginAnnotating();
    void endAnnotating();

Q_SIGNALS:
    void stateChanged(kv::SelectionModel::State state);
    void rectChanged(const QRect& rect);

private:
    void applyRect(const QRect& r);
    void setState(State s);
    void startPress(QPoint p, Handle h, State s);
    QRect resizedTo(QPoint p) const;
    QRect movedTo(QPoint p) const;
    QRect clampedIntoBounds(const QRect& r) const;

    QRect bounds_;
    QRect rect_;
    QRect hover_;
    State state_ = Idle;
    Handle handle_ = None;
    bool fromAnnotating_ = false;
    QPoint pressPos_;
    QRect pressRect_;
};

// The rectangle spanned by two points, the far one exclusive: (10,10) and
// (20,15) give 10 x 5 at (10,10); one point twice gives a null rectangle.
QRect rectFromPoints(QPoint a, QPoint b);

} // namespace kv
