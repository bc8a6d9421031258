#include "annotation/AnnotationHost.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"

namespace kv {

AnnotationHost::AnnotationHost(const CaptureResult& picture, double ratio, QWidget* parent)
    : QObject(parent)
    , scene_(std::make_unique<AnnotationScene>())
{
    scene_->setBackground(picture, ratio);
    editor_ = std::make_unique<AnnotationEditor>(scene_.get());
    view_ = new AnnotationView(scene_.get(), editor_.get(), parent);
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view_->resize(scene_->sceneRect().size().toSize());
    toolBar_ = new AnnotationToolBar(editor_.get(), parent);

    connect(editor_.get(), &AnnotationEditor::toolChanged, this, &AnnotationHost::toolChanged);
    connect(editor_.get(), &AnnotationEditor::styleChanged, this, &AnnotationHost::styleChanged);
    connect(editor_.get(), &AnnotationEditor::modified, this, &AnnotationHost::modified);
    connect(toolBar_, &AnnotationToolBar::actionTriggered, this, &AnnotationHost::onBarAction);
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

QImage AnnotationHost::renderImage()
{
    editor_->finishTextEditing();
    return scene_->renderImage();
}

} // namespace kv
