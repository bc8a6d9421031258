#include "paste/PasterWindow.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <utility>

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

// The scene keeps the untransformed image; the view and the handed-out
// image apply rotation and mirroring.
CaptureResult untransformed(const QImage& image)
{
    return CaptureResult{image, QRect(QPoint(0, 0), image.size())};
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
    if (!annotation_)
        return;
    // A settings change styles what the user draws next; it never restyles
    // a selection or the text being typed.
    const AnnotationEditor* editor = annotation_->editor();
    if (editor->tool() == ToolKind::Select || editor->isEditingText())
        return;
    styleTool(editor->tool());
}

void PasterWindow::ensureAnnotationHost()
{
    if (annotation_)
        return;
    // Most pasters only show their drawings: the view and the tool bar
    // wait until the user starts annotating.
    annotation_ = std::make_unique<AnnotationHost>(untransformed(image_), pictureRatio(image_), this,
                                                   AnnotationHost::Widgets::Later);
    connect(annotation_.get(), &AnnotationHost::modified, this, [this] {
        dropComposite();
        syncAnnotations();
        update();
    });
    connect(annotation_.get(), &AnnotationHost::toolChanged, this, [this](ToolKind kind) { styleTool(kind); });
    connect(annotation_.get(), &AnnotationHost::actionTriggered, this,
            [this](AnnotationToolBar::Action a) { onToolBarAction(a); });
}

void PasterWindow::swapAnnotatedPicture()
{
    // The drawings belong to the window's own picture: another picture
    // starts clean, and the own one gets them back from the state, which
    // nothing changes while another picture is shown.
    const bool drawings = showsOwn_ && !state_.annotations.isEmpty();
    if (!annotation_ && !drawings)
        return;
    ensureAnnotationHost();
    const bool own = std::exchange(showsOwn_, false); // clearing must not reach the state
    annotation_->clear();
    annotation_->setPicture(untransformed(image_), pictureRatio(image_));
    showsOwn_ = own;
    if (drawings)
        annotation_->scene()->fromJson(state_.annotations);
}

void PasterWindow::styleTool(ToolKind kind)
{
    if (kind == ToolKind::None || styledTools_.contains(kind) || !annotation_)
        return;
    styledTools_.append(kind);
    AnnotationEditor* editor = annotation_->editor();
    Style style = editor->currentStyle();
    style.color = annotationStyle_.color;
    if (hasStrokeWidth(kind))
        style.width = annotationStyle_.width;
    editor->setStyle(style);
}

void PasterWindow::syncAnnotations()
{
    if (!annotation_ || !showsOwn_)
        return;
    const QJsonArray json = annotation_->scene()->toJson();
    if (json == state_.annotations)
        return;
    state_.annotations = json;
    scheduleSave();
}

void PasterWindow::enterAnnotationMode()
{
    if (annotating_ || state_.clickThrough)
        return;
    ensureAnnotationHost();
    if (state_.thumbnail)
        setThumbnail(false);
    if (!annotation_->view())
        buildAnnotationWidgets();
    annotating_ = true;
    pressed_ = altDrag_ = false;
    if (annotation_->editor()->tool() == ToolKind::None)
        annotation_->editor()->setTool(ToolKind::Rect);
    layoutAnnotation();
    AnnotationView* view = annotation_->view();
    view->show();
    view->raise();
    view->setFocus();
    annotation_->toolBar()->show();
    annotation_->toolBar()->raise();
    // The tool keys are the pin's: the keyboard stays with it.
    activateWindow();
    setFocus();
    update();
}

void PasterWindow::exitAnnotationMode()
{
    if (!annotating_)
        return;
    annotating_ = false;
    annotation_->editor()->setTool(ToolKind::None);
    if (AnnotationView* view = annotation_->view())
        view->hide();
    if (AnnotationToolBar* bar = annotation_->toolBar())
        bar->hide();
    syncAnnotations();
    dropComposite();
    update();
}

void PasterWindow::buildAnnotationWidgets()
{
    annotation_->buildWidgets();
    AnnotationView* view = annotation_->view();
    view->setAlignment(Qt::AlignCenter);
    view->setObjectName(QStringLiteral("pasterAnnotationView"));
    view->setStyleSheet(
        QStringLiteral("#pasterAnnotationView, #pasterAnnotationView > QWidget { background: transparent; }"));
    AnnotationToolBar* bar = annotation_->toolBar();
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // A window manager gives the keyboard to a window that maps: the bar
    // would take it from the pin, and the tool keys with it.
    bar->setAttribute(Qt::WA_ShowWithoutActivating);
    bar->setVisibleActions({AnnotationToolBar::Undo, AnnotationToolBar::Redo, AnnotationToolBar::Copy,
                            AnnotationToolBar::Save, AnnotationToolBar::Ocr, AnnotationToolBar::Cancel});
}

void PasterWindow::layoutAnnotation()
{
    if (!annotation_)
        return;
    if (AnnotationView* view = annotation_->view()) {
        view->setGeometry(rect());
        view->setSceneRect(annotation_->scene()->sceneRect());
        view->setTransform(viewTransform(state_.scale));
    }
    if (AnnotationToolBar* bar = annotation_->toolBar()) {
        const QRect frame = geometry(); // frameless: see updateShadow()
        QScreen* screen = QGuiApplication::screenAt(frame.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        bar->adjustSize();
        bar->placeNear(frame, screen ? screen->availableGeometry() : frame);
    }
}

void PasterWindow::onToolBarAction(AnnotationToolBar::Action action)
{
    // Undo and redo on the bar are the host's own; the rest are ours.
    annotation_->editor()->finishTextEditing();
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
    default:
        break;
    }
}

bool PasterWindow::annotatingKey(QKeyEvent* event)
{
    AnnotationEditor* editor = annotation_->editor();
    if (editor->isEditingText()) {
        QCoreApplication::sendEvent(annotation_->view(), event);
        return true;
    }
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_Escape) {
        exitAnnotationMode();
        return true;
    }
    if (editor->keyPress(event))
        return true;
    if (event->matches(QKeySequence::Undo)) {
        annotation_->undo();
        return true;
    }
    if (event->matches(QKeySequence::Redo) || (ctrl && key == Qt::Key_Y)) {
        annotation_->redo();
        return true;
    }
    if (ctrl && key == Qt::Key_E) {
        exitAnnotationMode();
        return true;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && toolForKey(key) != ToolKind::None) {
        editor->setTool(toolForKey(key));
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        emit requestCopy(renderedImage());
        return true;
    }
    if (event->matches(QKeySequence::Save)) {
        emit requestSave(renderedImage());
        return true;
    }
    return false;
}

} // namespace kv
