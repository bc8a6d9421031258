#pragma once

#include <QColor>
#include <QCursor>
#include <QGraphicsView>
#include <QMetaObject>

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

private:
    // Under the select tool the tool alone decides the selection; Qt's own
    // item handling (a Ctrl+click toggles on release) must not undo it.
    template <typename Handler>
    void runItemHandling(Handler handler);

    AnnotationEditor* editor_;
    bool drawBackground_ = true;
    QMetaObject::Connection screenConnection_;
};

// The outline of a brush of size logical pixels (limited to 6..200),
// filled with fill at alpha when fill is valid, light on dark and dark on
// light; a square or a circle.
QCursor makeBrushCursor(int size, double dpr, const QColor& fill, double alpha, bool square);

} // namespace kv
