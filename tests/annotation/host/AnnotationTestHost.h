#pragma once

// A small annotation host: a window with a picture, the annotation view over
// it and the tool bar below, built by an AnnotationHost as the snip overlay
// and the pinned image build theirs. The editor tests drive it with real
// input; the demo program shows it to a person.

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationHost.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationToolBar.h"
#include "annotation/AnnotationView.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <memory>

namespace kv::test {

class AnnotationTestHost : public QWidget {
public:
    explicit AnnotationTestHost(const QSize& pictureSize = QSize(400, 300), QWidget* parent = nullptr);
    ~AnnotationTestHost() override;

    AnnotationHost* annotation() const { return annotation_.get(); }
    AnnotationScene* scene() const { return annotation_->scene(); }
    AnnotationEditor* editor() const { return annotation_->editor(); }
    AnnotationView* view() const { return annotation_->view(); }
    AnnotationToolBar* toolBar() const { return annotation_->toolBar(); }
    QWidget* viewport() const;

    // A colourful picture whose pixels differ from their neighbours.
    static QImage makePicture(const QSize& size);

    // Shows the window and waits until it is the active window.
    bool showActive();

    // Real mouse input on the viewport, in scene coordinates.
    QPoint viewPos(const QPointF& scenePos) const;
    void press(const QPointF& at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton);
    void moveTo(const QPointF& at, Qt::KeyboardModifiers modifiers = {});
    void release(const QPointF& at, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton);
    void click(const QPointF& at, Qt::KeyboardModifiers modifiers = {});
    void doubleClick(const QPointF& at);
    // Press, a few moves along the way, release.
    void drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers modifiers = {},
              Qt::MouseButton button = Qt::LeftButton);
    // Keys through the view, as the host's keyboard would deliver them.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    void type(const QString& text);

    int annotationCount() const { return int(scene()->annotationItems().size()); }

private:
    void onAction(AnnotationToolBar::Action action);

    std::unique_ptr<AnnotationHost> annotation_;
    Qt::MouseButtons held_;
};

} // namespace kv::test
