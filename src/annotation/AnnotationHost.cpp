/*
 * Builds the scene, the editor and, now or later, the two widgets for one picture, and ties them
 * together. Editor signals are passed on as the host's own; tool bar actions arrive in
 * onBarAction, which handles undo and redo and reports the rest. Output comes from the scene, once
 * a text edit has been finished.
 */
#include "annotation/AnnotationHost.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"

namespace kv {

AnnotationHost::AnnotationHost(const CaptureResult& picture, double ratio, QWidget* parent, Widgets widgets)
    : QObject(parent)
    , scene_(std::make_unique<AnnotationScene>())
    , window_(parent)
{
    // Comes before buildWidgets, which sizes the view from the scene rect this sets.
    scene_->setBackground(picture, ratio);
    editor_ = std::make_unique<AnnotationEditor>(scene_.get());
    connect(editor_.get(), &AnnotationEditor::toolChanged, this, &AnnotationHost::toolChanged);
    connect(editor_.get(), &AnnotationEditor::styleChanged, this, &AnnotationHost::styleChanged);
    connect(editor_.get(), &AnnotationEditor::modified, this, &AnnotationHost::modified);
    if (widgets == Widgets::Now)
        buildWidgets();
}

AnnotationHost::~AnnotationHost()
{
    // The widgets hold the editor and the editor holds the scene: the
    // widgets go first, then the editor, then the scene.
    delete toolBar_;
    delete view_;
    editor_.reset();
    scene_.reset();
}

void AnnotationHost::buildWidgets()
{
    // The pointers turn null when the window deletes its children, so a later call rebuilds just
    // what is gone.
    if (!view_) {
        view_ = new AnnotationView(scene_.get(), editor_.get(), window_);
        view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The scene rect is in logical pixels: a picture 3000 pixels wide at ratio 1.5 gives a
        // view 2000 wide.
        view_->resize(scene_->sceneRect().size().toSize());
    }
    if (!toolBar_) {
        toolBar_ = new AnnotationToolBar(editor_.get(), window_);
        connect(toolBar_, &AnnotationToolBar::actionTriggered, this, &AnnotationHost::onBarAction);
    }
}

void AnnotationHost::setPicture(const CaptureResult& picture, double ratio)
{
    scene_->setBackground(picture, ratio);
}

void AnnotationHost::undo()
{
    editor_->undo();
}

void AnnotationHost::redo()
{
    editor_->redo();
}

void AnnotationHost::clear()
{
    editor_->clear();
}

void AnnotationHost::onBarAction(AnnotationToolBar::Action action)
{
    if (action == AnnotationToolBar::Undo)
        undo();
    else if (action == AnnotationToolBar::Redo)
        redo();
    else
        emit actionTriggered(action);
}

QImage AnnotationHost::renderImage(const QTransform& turn)
{
    editor_->finishTextEditing();
    return turn.isIdentity() ? scene_->renderImage() : scene_->renderTurned(turn);
}

} // namespace kv

#include "moc_AnnotationHost.cpp"
