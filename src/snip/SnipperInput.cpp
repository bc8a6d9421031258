// The overlay's mouse, keys, quick drag and the end of the session.
#include "snip/SnipperWindow.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"
#include "core/Paths.h"
#include "snip/CursorFollower.h"
#include "snip/Magnifier.h"
#include "snip/ResizeDialog.h"
#include "platform/Screens.h"
#include "platform/SendRequests.h"
#include "snip/SelectionHistory.h"
#include "ui/DialogStacking.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace kv {
namespace {

// Turns the overlay's mouse, keys and tool bar clicks into calls on the selection model, and ends
// the session with a picture or a cancel. Mouse positions arrive in overlay coordinates and pass
// through mapping_ to physical pixels before the model gets them. A quick drag ignores the left
// presses and releases handled here: startQuickDrag presses, a follower drags and finishQuickDrag
// releases. The session ends through finish or cancelSession, which share ended_, so once one has
// ended it a later call to either does nothing.
constexpr int kQuickDragMinSize = 8;

// Opposite corners share a diagonal cursor. None leaves the switch for the cross, the cursor shown
// where a new selection can be drawn.
Qt::CursorShape shapeFor(SelectionModel::Handle h)
{
    switch (h) {
    case SelectionModel::TopLeft:
    case SelectionModel::BottomRight:
        return Qt::SizeFDiagCursor;
    case SelectionModel::Top:
    case SelectionModel::Bottom:
        return Qt::SizeVerCursor;
    case SelectionModel::TopRight:
    case SelectionModel::BottomLeft:
        return Qt::SizeBDiagCursor;
    case SelectionModel::Right:
    case SelectionModel::Left:
        return Qt::SizeHorCursor;
    case SelectionModel::Inside:
        return Qt::SizeAllCursor;
    case SelectionModel::None:
        break;
    }
    return Qt::CrossCursor;
}

// The direction of an arrow key, or null for any other key.
QPoint arrowDirection(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return {-1, 0};
    case Qt::Key_Right:
        return {1, 0};
    case Qt::Key_Up:
        return {0, -1};
    case Qt::Key_Down:
        return {0, 1};
    default:
        return {};
    }
}

// The cursor direction of W, A, S and D; null for any other key.
QPoint wasdDirection(int key)
{
    switch (key) {
    case Qt::Key_A:
        return {-1, 0};
    case Qt::Key_D:
        return {1, 0};
    case Qt::Key_W:
        return {0, -1};
    case Qt::Key_S:
        return {0, 1};
    default:
        return {};
    }
}

} // namespace

void SnipperWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    lastMousePos_ = pos;
    const QPoint p = mapping_.toPhysical(pos);
    // Kept up to date for finishQuickDrag, which gets no position of its own and releases at this
    // one.
    if (quickDrag_)
        quickDragPos_ = p;
    // The frames of a long screenshot come from the selection, so it must not move while they are
    // taken. The position above is still noted.
    if (scrolling_)
        return;
    const SelectionModel::State state = selection_->state();
    // Detection runs only until there is a press; after that the selection is the user's and a
    // window outline must not replace it.
    if (state == SelectionModel::Idle || state == SelectionModel::Hovering) {
        detectAt(p);
        placeHints();
    }
    selection_->drag(p);
    magnifier_->setCursorPos(p);
    placeMagnifier(pos);
    updateCursor(pos);
}

void SnipperWindow::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Presses the tool bar leaves unhandled (between its buttons) stay there.
    if (isOnToolBar(pos)) {
        event->accept();
        return;
    }
    const QPoint p = mapping_.toPhysical(pos);
    // The state before the press. press() below may change it, and the tool bar test after it must
    // go by the old one.
    const SelectionModel::State state = selection_->state();
    // During a long screenshot the right button leaves the mode without a picture, and the other
    // buttons are dropped so that the selection stays as it is.
    if (scrolling_) {
        if (event->button() == Qt::RightButton)
            leaveLongScreenshot();
        return;
    }
    // The right button goes back one level at a time: from annotations to a new selection, from a
    // selection to none, and from none out of the session. Someone with annotations therefore
    // needs two clicks to cancel.
    if (event->button() == Qt::RightButton) {
        if (state == SelectionModel::Annotating) {
            if (!confirmDiscard(tr("Discard the current annotations and start a new selection?")))
                return;
            clearAnnotations(true);
            selection_->reset();
            placeToolBar();
        } else if (state == SelectionModel::Selected) {
            selection_->reset();
            placeToolBar();
        } else {
            cancelSession();
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The quick drag made its own press in startQuickDrag; a second one here would start the
    // selection again.
    if (quickDrag_)
        return;
    // While annotating, the view takes the presses inside the selection
    // except on the handles, where its mask lets them through; the model
    // acts only on handles and the band around the selection.
    selection_->press(p);
    if (state != SelectionModel::Annotating)
        placeToolBar();
    magnifier_->raise();
}

void SnipperWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (quickDrag_)
        return;
    const QPoint pos = event->position().toPoint();
    selection_->release(mapping_.toPhysical(pos));
    // The test for an empty selection matters: buildResult takes an empty one to mean the whole
    // capture, so a mere click would otherwise finish with a picture of the entire desktop.
    if (request_.finishOnRelease && selection_->state() == SelectionModel::Selected
        && !selection_->rect().isEmpty()) {
        finish(request_.dest);
        return;
    }
    placeToolBar();
    updateCursor(pos);
}

// Qt sends this in place of the second press, so the first click has already been through the
// press and release handlers. The gaps between the tool bar's buttons are kept out, or a quick
// double click there would end the session.
void SnipperWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (isOnToolBar(event->position().toPoint())) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && !quickDrag_)
        finish(int(SnipDestination::Clipboard));
}

void SnipperWindow::wheelEvent(QWheelEvent* event)
{
    if (!longShotWheel(event))
        QWidget::wheelEvent(event);
}

// A hidden bar keeps its old geometry, so visibility is asked as well; otherwise presses would be
// lost where the bar last stood.
bool SnipperWindow::isOnToolBar(QPoint overlayPos) const
{
    return toolBar()->isVisible() && toolBar()->geometry().contains(overlayPos);
}

// A click on the overlay takes the focus from the annotation view, so it is handed back while the
// view is shown. Focus that comes for another reason stays with the overlay.
void SnipperWindow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (annotationView()->isVisible() && event->reason() == Qt::MouseFocusReason)
        annotationView()->setFocus(Qt::OtherFocusReason);
}

void SnipperWindow::updateCursor(QPoint overlayPos)
{
    const SelectionModel::State state = selection_->state();
    if (state != SelectionModel::Selected && state != SelectionModel::Annotating) {
        setCursor(Qt::CrossCursor);
        return;
    }
    // hitTest works in physical pixels, so the handle size is scaled by the ratio: a size of 8
    // gives a margin of 12 at 1.5. The margin is at least 1.
    const int margin = std::max(1, roundHalfAwayFromZero(theme::handleSize() * dpr_));
    const SelectionModel::Handle h = selection_->hitTest(mapping_.toPhysical(overlayPos), margin);
    // While annotating, the inside belongs to the drawing tools and does not move the selection,
    // so it gets no move cursor.
    if (state == SelectionModel::Annotating && h == SelectionModel::Inside)
        setCursor(Qt::ArrowCursor);
    else
        setCursor(shapeFor(h));
}

void SnipperWindow::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

// The overlay's key table; the first row that applies wins. False for a
// key the overlay leaves to QWidget.
bool SnipperWindow::handleKey(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool hasSelection = !selection_->rect().isEmpty();

    // This row comes first because W, A, comma, Return and Escape are also shortcuts below; in a
    // text edit they must go to the text.
    if (editor()->isEditingText()) {
        // The view accepts every key of an edit, so this never comes back.
        QCoreApplication::sendEvent(annotationView(), event);
        event->accept();
        return true;
    }
    // Escape during a long screenshot leaves that mode, returns false and goes on down the table,
    // so the same key press also reaches the Escape row.
    if (longShotKey(event))
        return true;
    // The editor gets its keys only once there is a selection, and what it takes does not reach
    // the rows below.
    if (hasSelection && editor()->keyPress(event)) {
        event->accept();
        return true;
    }
    if (key == Qt::Key_Shift) {
        hexColor_ = !hexColor_;
        magnifier_->setHexColor(hexColor_);
        event->accept();
        return true;
    }
    if (ctrl && key == Qt::Key_A) {
        selectScreenOrDesktop();
        return true;
    }
    // This row and the one for Ctrl+A must stay above the W, A, S, D row, which does not look at
    // Ctrl: Ctrl+S would otherwise move the cursor down.
    if (ctrl && (key == Qt::Key_C || key == Qt::Key_S || key == Qt::Key_T)) {
        finish(key == Qt::Key_C ? int(SnipDestination::Clipboard)
                                : key == Qt::Key_S ? int(SnipDestination::File) : int(SnipDestination::Ocr));
        return true;
    }
    // Switches between whole windows and the controls in them, then detects again at the last
    // mouse position, so the change shows without a mouse move. The key is taken even when
    // detection is off.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        if (autoDetectWindow_) {
            detectControls_ = !detectControls_;
            detectAt(mapping_.toPhysical(lastMousePos_));
        }
        return true;
    }
    const QPoint wasd = wasdDirection(key);
    const QPoint arrow = arrowDirection(key);
    // W, A, S and D move the cursor in either case, the arrows only while nothing is selected.
    // With a selection, Left skips this row and reaches nudgeSelection below.
    if (!wasd.isNull() || (!hasSelection && !arrow.isNull())) {
        const QPoint d = wasd.isNull() ? arrow : wasd;
        moveCursorBy(d.x(), d.y(), modifiers, event->isAutoRepeat());
        return true;
    }
    if (snip::isReturnKey(key)) {
        finish(int(SnipDestination::Clipboard));
        return true;
    }
    if (!arrow.isNull()) {
        nudgeSelection(arrow.x(), arrow.y(), modifiers, event->isAutoRepeat());
        return true;
    }
    if (key == Qt::Key_Escape) {
        // confirmDiscard asks only when there are annotations, so without them Escape cancels at
        // once even with the setting on.
        if (!askConfirmOnEsc_ || confirmDiscard(tr("Discard this snip?")))
            cancelSession();
        return true;
    }
    if (key == Qt::Key_Comma || key == Qt::Key_Period) {
        recallSelection(key == Qt::Key_Comma);
        return true;
    }
    if (key == Qt::Key_C && !ctrl) {
        copyColorText();
        return true;
    }
    return false;
}

void SnipperWindow::moveCursorBy(int dx, int dy, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    // Counts the automatic repeats of a held key, and a fresh press starts again at 0. repeatStep
    // turns the count into a step, which Shift multiplies by ten: 2 becomes 20.
    keyRepeat_ = autoRepeat ? keyRepeat_ + 1 : 0;
    const int step = snip::repeatStep(keyRepeat_) * (modifiers & Qt::ShiftModifier ? 10 : 1);
    // The cursor moves in Qt's global coordinates, where each screen keeps its own ratio.
    const ScreenInfo* screen = screenAtPhysical(screens_, mapping_.toPhysical(lastMousePos_));
    const QPoint logical =
        snip::logicalCursorStep(QPoint(dx, dy) * step, screen ? screen->devicePixelRatio : 0.0);
    // Only the real pointer is moved here; lastMousePos_, the selection and the magnifier follow
    // through mouseMoveEvent.
    QCursor::setPos(QCursor::pos() + logical);
}

void SnipperWindow::nudgeSelection(int dx, int dy, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    keyRepeat_ = autoRepeat ? keyRepeat_ + 1 : 0;
    // Ctrl moves the edge the arrow points to outwards, Shift moves the opposite edge inwards,
    // both by one pixel however long the key is held. Ctrl+Right passes (0, 0, 1, 0) and
    // Shift+Right (1, 0, 0, 0). Ctrl wins when both are down. Without either, the whole selection
    // moves, with the growing step.
    if (modifiers & Qt::ControlModifier)
        selection_->adjust(dx < 0 ? -1 : 0, dy < 0 ? -1 : 0, dx > 0 ? 1 : 0, dy > 0 ? 1 : 0);
    else if (modifiers & Qt::ShiftModifier)
        selection_->adjust(dx > 0 ? 1 : 0, dy > 0 ? 1 : 0, dx < 0 ? -1 : 0, dy < 0 ? -1 : 0);
    else
        selection_->moveBy(QPoint(dx, dy) * snip::repeatStep(keyRepeat_));
}

void SnipperWindow::selectScreenOrDesktop()
{
    if (selection_->state() == SelectionModel::Annotating)
        return;
    // The first Ctrl+A takes the screen under the cursor. If that is the selection already, the
    // next one takes the whole desktop, and another goes back to the screen.
    const ScreenInfo* s = screenAtPhysical(screens_, mapping_.toPhysical(lastMousePos_));
    QRect r = s ? s->physical : capture_.rect;
    if (r == selection_->rect())
        r = capture_.rect;
    selection_->setSelection(r);
    placeToolBar();
}

void SnipperWindow::startQuickDrag(QPoint physical)
{
    // The overlay's aids are switched off before the press, as the user is already dragging and
    // will not choose a window or read hints.
    quickDrag_ = true;
    showMagnifier_ = false;
    showHints_ = false;
    autoDetectWindow_ = false;
    quickDragPos_ = physical;
    selection_->press(physical);
    // The hook took the press: the overlay sees no moves until the release.
    quickDragFollower_->start(physicalCursorPos(screens_), [this](QPoint c) {
        quickDragPos_ = c;
        selection_->drag(c);
    });
}

void SnipperWindow::finishQuickDrag()
{
    // Acts once: not without a quick drag, nor on a second call for the same one.
    if (!quickDrag_ || quickDragDone_)
        return;
    quickDragDone_ = true;
    quickDragFollower_->stop();
    // The model is brought to the last known position first, so that the selection ends where the
    // cursor was last seen.
    selection_->drag(quickDragPos_);
    selection_->release(quickDragPos_);
    const QRect r = selection_->rect();
    // Both sides must reach the minimum: 200 by 5 is cancelled as a slip of the mouse, 8 by 8 is
    // pinned.
    if (r.width() < kQuickDragMinSize || r.height() < kQuickDragMinSize)
        cancelSession();
    else
        finish(int(SnipDestination::Pin));
}

void SnipperWindow::pasteSelection()
{
    finish(int(SnipDestination::Pin));
}

void SnipperWindow::onToolBarAction(AnnotationToolBar::Action action)
{
    // The comparison relies on the order of the enum. Actions up to Ocr need the picture, so the
    // capture is stopped first and finish then finds the stitched image in scrollResult_.
    if (scrolling_ && action <= AnnotationToolBar::Ocr)
        stopLongScreenshot();
    switch (action) {
    case AnnotationToolBar::Save:
        finish(int(SnipDestination::File));
        break;
    case AnnotationToolBar::Copy:
        finish(int(SnipDestination::Clipboard));
        break;
    case AnnotationToolBar::Pin:
        finish(int(SnipDestination::Pin));
        break;
    case AnnotationToolBar::Ocr:
        finish(int(SnipDestination::Ocr));
        break;
    case AnnotationToolBar::Cancel:
        cancelSession();
        break;
    case AnnotationToolBar::Scroll:
        if (scrolling_)
            stopLongScreenshot();
        else
            startLongScreenshot();
        break;
    default: // undo and redo are the host's
        break;
    }
}

void SnipperWindow::finish(int dest)
{
    if (ended_)
        return;
    // Text still being edited is put into the scene first, since buildResult renders the scene.
    editor()->finishTextEditing();
    // The overlay goes before the picture is made: a 4K render takes a
    // while on a loaded machine, and the user is done with the overlay.
    hide();
    win::sendRequestsNow();
    const SnipResult result = buildResult(dest);
    // Set before the signal, so that a receiver calling finish or cancelSession again has no
    // effect.
    ended_ = true;
    emit finished(result);
}

void SnipperWindow::cancelSession()
{
    if (ended_)
        return;
    ended_ = true;
    emit cancelled();
}

SnipResult SnipperWindow::buildResult(int dest) const
{
    QRect r = selection_->rect();
    // With nothing selected the result is the whole capture, so Ctrl+C straight after opening
    // copies the desktop.
    if (r.isEmpty())
        r = capture_.rect;
    SnipResult result;
    // A stitched picture takes precedence over the scene. The rectangle is the screen area it was
    // taken from, so the image can be much taller than result.rect.
    if (!scrollResult_.isNull()) {
        r = scrollResultRect_;
        result.image = scrollResult_;
    } else {
        // Rendered at the selection's physical size, so one image pixel stands for one screen
        // pixel.
        result.image = scene()->renderRegion(mapping_.toSceneRect(r), r.size());
    }
    // The ratio of the screen the picture comes from, so that a pinned copy
    // covers exactly that area: on monitors of mixed ratios the scene's is
    // the overlay window's, which is only one of theirs.
    const ScreenInfo* source = screenAtPhysical(screens_, r.center());
    // An image 300 pixels wide from a screen of ratio 1.5 is shown 200 units wide. A centre that
    // lies on no screen falls back to the overlay's ratio.
    result.image.setDevicePixelRatio(source && source->devicePixelRatio > 0 ? source->devicePixelRatio : dpr_);
    result.rect = r;
    result.selectionPhys = r;
    result.dest = dest;
    result.outputPath = request_.outputPath;
    return result;
}

// Asks only when there is something to lose. The keyboard grab would keep
// every key from the question, so it is let go while the box is open.
bool SnipperWindow::confirmDiscard(const QString& text)
{
    if (!hasAnnotations())
        return true;
    releaseKeyboard();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Korvane"), text, QMessageBox::Yes | QMessageBox::No,
                    this);
    // A Return pressed without reading keeps the annotations.
    box.setDefaultButton(QMessageBox::No);
    ui::keepAboveOwner(&box, this);
    // Runs once exec() has started its event loop, when the box is on the screen and can be
    // activated. The box is the context object, so the call is dropped if it is gone by then.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    const bool yes = box.exec() == QMessageBox::Yes;
    grabTries_ = 0;
    takeKeyboard();
    return yes;
}

void SnipperWindow::copyColorText()
{
    const QString text = magnifier_->colorText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// The recent selections, read once per overlay at the first recall.
void SnipperWindow::recallSelection(bool older)
{
    if (selection_->state() == SelectionModel::Annotating)
        return;
    if (!recent_) {
        recent_ = std::make_unique<SelectionHistory>(historyDir(), 10);
        recent_->load();
    }
    // A null rectangle means there is no entry to recall, and the current selection stays.
    const QRect r = older ? recent_->older() : recent_->newer();
    if (r.isNull())
        return;
    selection_->setSelection(r);
    placeToolBar();
}

// The dialog needs the keyboard, which the overlay holds while it is shown.
void SnipperWindow::openExactSize()
{
    if (selection_->rect().isEmpty())
        return;
    releaseKeyboard();
    // The dialog works on the selection itself, so there is no result to apply here; only the tool
    // bar has to follow.
    askExactSize(*selection_, this);
    grabTries_ = 0;
    takeKeyboard();
    placeToolBar();
}

} // namespace kv
