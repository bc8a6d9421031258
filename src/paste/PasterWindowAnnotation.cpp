#include "paste/PasterWindow.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QUndoStack>

namespace kv {

namespace {

// Only these kinds take the paster's width as a stroke width; brushes
// (mosaic, blur, marker, eraser) and text keep their own sizes.
bool hasStrokeWidth(ToolKind kind)
{
    switch (kind) {
    case ToolKind::Rect:
    case ToolKind::Ellipse:
    case ToolKind::Line:
    case ToolKind::Arrow:
    case ToolKind::DoubleArrow:
    case ToolKind::Pen:
    case ToolKind::Number:
        return true;
    default:
        return false;
    }
}

} // namespace

ToolKind PasterWindow::toolForKey(int key)
{
    switch (key) {
    case Qt::Key_1: return ToolKind::Rect;
    case Qt::Key_2: return ToolKind::Arrow;
    case Qt::Key_3: return ToolKind::Pen;
    case Qt::Key_4: return ToolKind::Marker;
    case Qt::Key_5: return ToolKind::Mosaic;
    case Qt::Key_6: return ToolKind::Text;
    case Qt::Key_7: return ToolKind::Number;
    case Qt::Key_8: return ToolKind::Eraser;
    default: return ToolKind::None;
    }
}

void PasterWindow::setAnnotationStyle(const Style& style)
{
    annotationStyle_ = style;
    styledTools_.clear();
    if (!editor_)
        return;
    // A settings change styles what the user draws next; it never restyles
    // a selection or the text being typed.
    if (editor_->tool() == ToolKind::Select || editor_->isEditingText())
        return;
    styleTool(editor_->tool());
}

void PasterWindow::ensureAnnotationEditor()
{
    if (scene_)
        return;
    scene_ = std::make_unique<AnnotationScene>();
    editor_ = std::make_unique<AnnotationEditor>(scene_.get());
    updateSceneBackground();
    connect(editor_.get(), &AnnotationEditor::modified, this, [this] {
        dropComposite();
        syncAnnotations();
        update();
    });
    connect(editor_.get(), &AnnotationEditor::toolChanged, this, [this](ToolKind kind) { styleTool(kind); });
}

void PasterWindow::updateSceneBackground()
{
    if (!scene_)
        return;
    // The scene keeps the untransformed image; the view and the handed-out
    // image apply rotation and mirroring.
    scene_->setBackground(CaptureResult{image_, QRect(QPoint(0, 0), image_.size())}, image_.devicePixelRatio());
    dropComposite();
}

void PasterWindow::styleTool(ToolKind kind)
{
    if (kind == ToolKind::None || styledTools_.contains(kind) || !editor_)
        return;
    styledTools_.append(kind);
    Style style = editor_->currentStyle();
    style.color = annotationStyle_.color;
    if (hasStrokeWidth(kind))
        style.width = annotationStyle_.width;
    editor_->setStyle(style);
}

void PasterWindow::syncAnnotations()
{
    if (!scene_)
        return;
    const QJsonArray json = scene_->toJson();
    if (json == state_.annotations)
        return;
    state_.annotations = json;
    scheduleSave();
}

void PasterWindow::enterAnnotationMode()
{
    if (annotating_ || state_.clickThrough)
        return;
    ensureAnnotationEditor();
    if (state_.thumbnail)
        setThumbnail(false);
    if (!view_) {
        view_ = new AnnotationView(scene_.get(), editor_.get(), this);
        view_->setAlignment(Qt::AlignCenter);
        view_->setObjectName(QStringLiteral("pasterAnnotationView"));
        view_->setStyleSheet(
            QStringLiteral("#pasterAnnotationView, #pasterAnnotationView > QWidget { background: transparent; }"));
    }
    if (!toolBar_) {
        toolBar_ = new AnnotationToolBar(editor_.get(), this);
        toolBar_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        toolBar_->setVisibleActions({AnnotationToolBar::Undo, AnnotationToolBar::Redo, AnnotationToolBar::Copy,
                                     AnnotationToolBar::Save, AnnotationToolBar::Ocr, AnnotationToolBar::Cancel});
        connect(toolBar_, &AnnotationToolBar::actionTriggered, this,
                [this](AnnotationToolBar::Action a) { onToolBarAction(a); });
    }
    annotating_ = true;
    pressed_ = altDrag_ = false;
    if (editor_->tool() == ToolKind::None)
        editor_->setTool(ToolKind::Rect);
    layoutAnnotation();
    view_->show();
    view_->raise();
    view_->setFocus();
    toolBar_->show();
    toolBar_->raise();
    setFocus();
    update();
}

void PasterWindow::exitAnnotationMode()
{
    if (!annotating_)
        return;
    annotating_ = false;
    editor_->setTool(ToolKind::None);
    if (view_)
        view_->hide();
    if (toolBar_)
        toolBar_->hide();
    syncAnnotations();
    dropComposite();
    update();
}

void PasterWindow::layoutAnnotation()
{
    if (view_) {
        view_->setGeometry(rect());
        view_->setSceneRect(scene_->sceneRect());
        view_->setTransform(viewTransform(state_.scale));
    }
    if (toolBar_) {
        const QRect frame = frameGeometry();
        QScreen* screen = QGuiApplication::screenAt(frame.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        toolBar_->adjustSize();
        toolBar_->placeNear(frame, screen ? screen->availableGeometry() : frame);
    }
}

void PasterWindow::onToolBarAction(AnnotationToolBar::Action action)
{
    editor_->finishTextEditing();
    switch (action) {
    case AnnotationToolBar::Save:
        emit requestSave(renderedImage());
        break;
    case AnnotationToolBar::Copy:
        emit requestCopy(renderedImage());
        break;
    case AnnotationToolBar::Pin:
    case AnnotationToolBar::Cancel:
        exitAnnotationMode();
        break;
    case AnnotationToolBar::Ocr:
        emit requestOcr(id_, renderedImage());
        break;
    case AnnotationToolBar::Undo:
        editor_->undo();
        break;
    case AnnotationToolBar::Redo:
        editor_->redo();
        break;
    default:
        break;
    }
}

bool PasterWindow::annotatingKey(QKeyEvent* event)
{
    if (view_ && editor_->isEditingText()) {
        QCoreApplication::sendEvent(view_, event);
        return true;
    }
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_Escape) {
        exitAnnotationMode();
        return true;
    }
    if (editor_->keyPress(event))
        return true;
    if (event->matches(QKeySequence::Undo)) {
        editor_->undo();
        return true;
    }
    if (event->matches(QKeySequence::Redo) || (ctrl && key == Qt::Key_Y)) {
        editor_->redo();
        return true;
    }
    if (ctrl && key == Qt::Key_E) {
        exitAnnotationMode();
        return true;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && toolForKey(key) != ToolKind::None) {
        editor_->setTool(toolForKey(key));
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        editor_->finishTextEditing();
        emit requestCopy(renderedImage());
        return true;
    }
    if (event->matches(QKeySequence::Save)) {
        editor_->finishTextEditing();
        emit requestSave(renderedImage());
        return true;
    }
    return false;
}

} // namespace kv
