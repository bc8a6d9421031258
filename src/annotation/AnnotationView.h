#pragma once

#include <QColor>
#include <QCursor>
#include <QGraphicsView>
#include <QMetaObject>

#include <optional>

namespace kv {

class AnnotationEditor;
class AnnotationScene;

// The widget through which the user draws on an annotation scene: no
// scroll bars or frame, left-button input and keys go to the editor, and
// the cursor previews the brush of the size-based tools. It paints the
// picture itself or, transparent, only the annotations over its host.
class AnnotationView : public QGraphicsView {
    Q_OBJECT
public:
    AnnotationView(AnnotationScene* scene, AnnotationEditor* editor, QWidget* parent = nullptr);

    void setDrawBackground(bool draw);
    // The cursor of the editor's current tool and style.
    void updateCursor();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The brush the outline in the view shows: wide brushes are drawn in
    // the view, since a cursor of their size costs milliseconds to make.
    struct Brush {
        int size = 0; // logical pixels, 0: no outline drawn
        QColor fill;
        double alpha = 1.0;
        bool square = false;
    };
    void setBrush(int size, const QColor& fill, double alpha, bool square);
    // Outlines brush in the view from now on; a brush of size 0 hides it.
    void showBrush(const Brush& brush);
    // Moves the drawn outline to pos (view pixels), or hides it.
    void moveOutline(std::optional<QPoint> pos);
    QRect outlineRect(QPoint pos) const;

    // Under the select tool the tool alone decides the selection; Qt's own
    // item handling (a Ctrl+click toggles on release) must not undo it.
    template <typename Handler>
    void runItemHandling(Handler handler);

    AnnotationEditor* editor_;
    bool drawBackground_ = true;
    Brush brush_;
    std::optional<QPoint> outlineAt_;
    QMetaObject::Connection screenConnection_;
};

// Brushes wider than this many logical pixels are outlined in the view
// under a cross cursor instead of by a cursor of their own.
constexpr int kLargestBrushCursor = 64;

// The outline of a brush of size logical pixels (limited to 6..200),
// filled with fill at alpha when fill is valid, light on dark and dark on
// light; a square or a circle.
QCursor makeBrushCursor(int size, double dpr, const QColor& fill, double alpha, bool square);
// The brush's look, shape being its size: the fill when valid, then a
// light and a dark outline.
void paintBrushShape(QPainter& painter, const QRectF& shape, const QColor& fill, double alpha, bool square);

} // namespace kv
