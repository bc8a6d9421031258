// Annotation mode of the overlay: the view over the selection, the
// remembered style and the default tool.
#include "snip/SnipperWindow.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationHost.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"
#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/ScreenGeometry.h"
#include "ui/Theme.h"

#include <QRegion>

#include <algorithm>

namespace kv {
namespace {

// Kinds whose width is a brush or effect size, not a remembered pen width.
bool keepsOwnWidth(int tool)
{
    // Asked both on loading and on storing, so these widths neither come from the setting nor
    // overwrite it.
    return tool == int(ToolKind::Marker) || tool == int(ToolKind::Mosaic) || tool == int(ToolKind::Blur);
}

} // namespace

AnnotationEditor* SnipperWindow::editor() const
{
    return annotation_->editor();
}

AnnotationScene* SnipperWindow::scene() const
{
    return annotation_->scene();
}

AnnotationView* SnipperWindow::annotationView() const
{
    return annotation_->view();
}

AnnotationToolBar* SnipperWindow::toolBar() const
{
    return annotation_->toolBar();
}

void SnipperWindow::beginAnnotation()
{
    if (selection_->rect().isEmpty())
        return;
    // Skipped when already annotating: a change of tool comes here again and then only refits,
    // raises and refocuses the view.
    if (selection_->state() != SelectionModel::Annotating)
        selection_->beginAnnotating();
    AnnotationView* view = annotationView();
    view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    fitAnnotationView();
    view->show();
    view->raise();
    view->setFocus(Qt::OtherFocusReason);
    // Must follow the view's raise, which would otherwise leave the view above the toolbar.
    toolBar()->raise();
    placeMagnifier(lastMousePos_);
}

void SnipperWindow::endAnnotation()
{
    editor()->finishTextEditing();
    // The view is not hidden, so its drawings stay in sight; it only lets the mouse through to the
    // overlay until beginAnnotation takes that back.
    annotationView()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    selection_->endAnnotating();
    setFocus(Qt::OtherFocusReason);
}

void SnipperWindow::clearAnnotations(bool clearItems)
{
    if (clearItems)
        annotation_->clear();
    editor()->setTool(ToolKind::None);
    annotationView()->hide();
}

// The view covers the selection on whole device pixels and leaves holes
// over the handles, so they stay the overlay's.
void SnipperWindow::fitAnnotationView()
{
    const QRect g = snip::annotationViewRect(selectionInOverlay_, alignStep(devicePixelRatioF()));
    AnnotationView* view = annotationView();
    view->setGeometry(g);
    // Scene units are physical pixels from the capture's corner divided by dpr_: with the capture
    // at x = -1920, the view at -1620 and a ratio of 1.5, the scene starts at 300 / 1.5 = 200.
    const QPointF sceneTopLeft = QPointF(mapping_.toPhysical(g.topLeft()) - capture_.rect.topLeft()) / dpr_;
    view->setSceneRect(QRectF(sceneTopLeft, QSizeF(g.size())));
    const int c = std::max(4, theme::handleSize());
    QRegion mask(QRect(QPoint(0, 0), g.size()));
    // A QRectF's right edge lies one past the last pixel, hence the -1; the mask is in the view's
    // own coordinates, hence the shift by g's corner.
    for (const QPointF& point : snip::handlePoints(QRectF(selectionInOverlay_).adjusted(0, 0, -1, -1))) {
        const QPoint centre = point.toPoint();
        mask -= QRegion(QRect(centre - QPoint(c / 2, c / 2), QSize(c, c)).translated(-g.topLeft()));
    }
    view->setMask(mask);
}

bool SnipperWindow::hasAnnotations() const
{
    return !scene()->annotationItems().isEmpty();
}

void SnipperWindow::onToolChanged(ToolKind tool)
{
    applyRememberedStyle();
    if (tool != ToolKind::None) {
        // Without a selection the tool stays chosen but annotation does not begin.
        if (!selection_->rect().isEmpty())
            beginAnnotation();
    } else if (selection_->state() == SelectionModel::Annotating) {
        endAnnotation();
    }
}

// Each kind starts from the colour and width chosen last, once per session.
void SnipperWindow::applyRememberedStyle()
{
    const int tool = int(editor()->tool());
    if (tool == 0 || styledTools_.contains(tool))
        return;
    styledTools_.insert(tool);
    Style style = editor()->currentStyle();
    const QColor color(config_->get<QString>(keys::annotationColor, QString()));
    // A missing or unreadable colour keeps the editor's current one.
    if (color.isValid())
        style.color = color;
    if (!keepsOwnWidth(tool))
        style.width = std::max(1, config_->get<int>(keys::annotationWidth, style.width));
    // Keeps onStyleChanged from writing the loaded style back as if it had just been chosen.
    syncingStyle_ = true;
    editor()->setStyle(style);
    syncingStyle_ = false;
}

void SnipperWindow::onStyleChanged(const Style& style)
{
    if (syncingStyle_)
        return;
    // name() has the form #RRGGBB, so an alpha value is not remembered.
    config_->setValue(keys::annotationColor, style.color.name().toUpper());
    if (!keepsOwnWidth(int(editor()->tool())))
        config_->setValue(keys::annotationWidth, style.width);
}

void SnipperWindow::applyDefaultTool()
{
    if (defaultToolApplied_ || defaultTool_ == 0)
        return;
    // Leaves the flag unset, so a later call can still apply the tool once there is a selection.
    if (selection_->state() != SelectionModel::Selected || selection_->rect().isEmpty())
        return;
    // Set before the tool, so that a call back into here during setTool does nothing.
    defaultToolApplied_ = true;
    editor()->setTool(ToolKind(defaultTool_));
}

} // namespace kv
