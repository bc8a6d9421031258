#pragma once

#include "annotation/AnnotationStyle.h"
#include "annotation/AnnotationToolBar.h"
#include "annotation/AnnotationTypes.h"
#include "annotation/AnnotationView.h"
#include "core/ScreenGeometry.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace kv {

class AnnotationEditor;
class AnnotationScene;

// Everything annotating one picture takes, built in order and torn down in
// one place: the scene that holds the picture, the editor with its tools
// and undo history, the view the user draws in and the tool bar.
//
// A host window (the snip overlay, a pinned image) makes one for its
// picture with itself as the parent widget. It places view() over the
// picture (the view starts at the picture's logical size) and toolBar()
// where it likes, answers actionTriggered with its own commands (save,
// copy, pin, ...), and takes the result from renderImage(). The bar's undo
// and redo are the host's, never reported. Deleting the AnnotationHost
// removes the view and the bar from the window.
//
// A window that mostly shows its annotations without editing them (a
// pinned image) leaves the two widgets for later and builds them when the
// user starts annotating; until then view() and toolBar() are null.
class AnnotationHost : public QObject {
    Q_OBJECT
public:
    enum class Widgets { Now, Later };

    // The picture is shown at ratio device pixels per logical pixel (0 or
    // below counts as 1); picture.rect says where it was taken.
    AnnotationHost(const CaptureResult& picture, double ratio, QWidget* parent, Widgets widgets = Widgets::Now);
    ~AnnotationHost() override;

    // Builds the view and the tool bar where they are not there (yet, or
    // any more: the window deleted them).
    void buildWidgets();
    // Shows another picture under the annotations, which stay; the view
    // keeps its geometry for the window to lay out.
    void setPicture(const CaptureResult& picture, double ratio);

    AnnotationScene* scene() const { return scene_.get(); }
    AnnotationEditor* editor() const { return editor_.get(); }
    AnnotationView* view() const { return view_; }
    AnnotationToolBar* toolBar() const { return toolBar_; }

    void undo();
    void redo();
    // Drops every annotation and the history; the picture stays.
    void clear();
    // The picture with its annotations at the picture's pixel size and
    // ratio, turned or mirrored by turn (see AnnotationScene::renderTurned);
    // a text being edited is finished first.
    QImage renderImage(const QTransform& turn = QTransform());

signals:
    void toolChanged(kv::ToolKind tool);
    void styleChanged(kv::Style style);
    // The annotations changed: a step was done, undone or redone, or all
    // were cleared.
    void modified();
    // A bar action that is the host window's to carry out: every action
    // but Undo and Redo, which the host does itself.
    void actionTriggered(kv::AnnotationToolBar::Action action);

private:
    void onBarAction(AnnotationToolBar::Action action);

    // Declared in the order they are built; torn down in reverse.
    std::unique_ptr<AnnotationScene> scene_;
    std::unique_ptr<AnnotationEditor> editor_;
    QWidget* window_ = nullptr;
    // Children of the host window, which may delete them first.
    QPointer<AnnotationView> view_;
    QPointer<AnnotationToolBar> toolBar_;
};

} // namespace kv
