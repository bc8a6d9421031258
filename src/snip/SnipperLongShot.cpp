// The overlay's long-screenshot mode: a hole over the selection shows the
// live window, which the user scrolls while its frames are stitched.
#include "snip/SnipperWindow.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationView.h"
#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "platform/Screens.h"
#include "snip/LongShotGeometry.h"
#include "snip/LongShotPainter.h"
#include "snip/Magnifier.h"
#include "snip/ScrollCapture.h"
#include "snip/SnipHints.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace kv {
namespace {

// Grabs the screen through a hole in the overlay again and again and stitches the frames into one
// tall picture. startLongScreenshot sets up the mode and starts the frames after a short delay.
// stopLongScreenshot ends it and keeps the picture in scrollResult_, while leaveLongScreenshot
// ends it and drops what was captured. scrolling_ marks a running capture and a non-null
// scrollResult_ a finished one, which buildResult then uses instead of the scene.
constexpr int kFrameIntervalMs = 40;
constexpr int kMinMaxHeight = 1000;

// Undo, Redo and Scroll are left out, and showAllActions hides the drawing tools along with them,
// as a long screenshot is not annotated.
const QList<int> kLongShotActions{AnnotationToolBar::Save, AnnotationToolBar::Copy, AnnotationToolBar::Pin,
                                  AnnotationToolBar::Ocr, AnnotationToolBar::Cancel};
const QList<int> kAllActions{AnnotationToolBar::Save, AnnotationToolBar::Copy,   AnnotationToolBar::Pin,
                             AnnotationToolBar::Ocr,  AnnotationToolBar::Undo,   AnnotationToolBar::Redo,
                             AnnotationToolBar::Cancel, AnnotationToolBar::Scroll};

} // namespace

// The capture's own limitReached signal leads to stopLongScreenshot, which lets go of the capture.
// Deleting it at once would destroy the object in the middle of its own call.
void SnipperWindow::DeleteLater::operator()(QObject* o) const
{
    o->deleteLater();
}

int SnipperWindow::scrollMaxHeight() const
{
    // A configured height below 1000 is raised to it: 300 gives 1000, while 5000 stays.
    return std::max(config_->whole(keys::snipScrollMaxHeight), kMinMaxHeight);
}

// The live pixels of the hole only: the overlay's frozen ring around it
// never enters a frame.
QRect SnipperWindow::scrollGrabRect() const
{
    const QRect hole = snip::longShotHole(selectionInOverlay_);
    // The intersection keeps the grab inside the selection, whatever the conversion from logical
    // to physical pixels rounds to.
    return snip::liveHolePhysical(hole, devicePixelRatioF(), mapping_.toPhysical(QPoint(0, 0)))
        .intersected(selection_->rect());
}

void SnipperWindow::showAllActions(bool all)
{
    toolBar()->setToolsVisible(all);
    toolBar()->setVisibleActions(all ? kAllActions : kLongShotActions);
}

void SnipperWindow::startLongScreenshot()
{
    const QRect r = selection_->rect();
    const SelectionModel::State state = selection_->state();
    // The mode needs a finished, non-empty selection and a capture to grab with. Quick drags and
    // requests that finish on release end by themselves and have no use for it.
    if (scrolling_ || !screenCapture_ || quickDrag_ || request_.finishOnRelease || r.isEmpty()
        || (state != SelectionModel::Selected && state != SelectionModel::Annotating))
        return;
    const ScreenInfo* first = screenAtPhysical(screens_, r.topLeft());
    const ScreenInfo* last = screenAtPhysical(screens_, r.bottomRight());
    // Compares the screens of two opposite corners. A corner that lies on no screen does not count
    // as a second screen.
    if (first && last && first != last) {
        QToolTip::showText(QCursor::pos(), tr("A long screenshot must stay within one screen."), this);
        return;
    }
    if (state == SelectionModel::Annotating) {
        if (!confirmDiscard(tr("Discard the current annotations and take a long screenshot?")))
            return;
        clearAnnotations(true);
        if (selection_->state() == SelectionModel::Annotating)
            endAnnotation();
    }
    // Must come before the actions are narrowed below, since dropping an earlier picture shows all
    // of them again.
    discardLongResult();
    scrolling_ = true;

    showAllActions(false);
    placeToolBar();
    magnifier_->hide();
    hints_->hide();
    annotationView()->hide();
    setCursor(Qt::ArrowCursor);
    // The mask cuts the hole out of the overlay: the live window shows through it, can be grabbed
    // there and gets the mouse directly.
    setMask(QRegion(rect()).subtracted(snip::longShotHole(selectionInOverlay_)));

    // Clicks in the hole go to the window below and not to this widget, so the hook is what lets a
    // click there end the capture.
    if (mouseHook_) {
        hookListenerId_ = mouseHook_->addListener(
            [this, r](const MouseHookEvent& event) { return onHookEvent(event, r); });
    }
    // A child as well, so it cannot outlive the overlay waiting for its deletion.
    scrollCapture_.reset(new ScrollCapture(screenCapture_, this));
    connect(scrollCapture_.get(), &ScrollCapture::progress, this, &SnipperWindow::onScrollProgress);
    connect(scrollCapture_.get(), &ScrollCapture::limitReached, this, &SnipperWindow::stopLongScreenshot);
    const QRect grab = scrollGrabRect();
    const int maxHeight = scrollMaxHeight();
    // The delay gives the screen time to show the hole before the first frame. By then the mode
    // may have ended, or stopLongScreenshot may have started the capture itself, so all of that is
    // checked again.
    QTimer::singleShot(kFrameIntervalMs, this, [this, grab, maxHeight] {
        if (scrolling_ && scrollCapture_ && scrollCapture_->frameCount() == 0 && !scrollCapture_->isRunning())
            scrollCapture_->start(grab, maxHeight, kFrameIntervalMs);
    });
    placeSizeLabel();
    update();
}

// Runs inside the mouse hook: it only flips a flag and queues the stop.
bool SnipperWindow::onHookEvent(const MouseHookEvent& event, const QRect& area)
{
    if (event.button != int(Qt::LeftButton))
        return false;
    // Returning true keeps the press from the window under the cursor, where it might follow a
    // link or press a button. Type 0 is a press and type 1 a release.
    if (event.type == 0 && area.contains(event.x, event.y)) {
        hookPressSwallowed_ = true;
        QMetaObject::invokeMethod(this, &SnipperWindow::stopLongScreenshot, Qt::QueuedConnection);
        return true;
    }
    // The release that belongs to a swallowed press is swallowed too; one whose press was outside
    // the area passes on.
    if (event.type == 1 && hookPressSwallowed_) {
        hookPressSwallowed_ = false;
        return true;
    }
    return false;
}

void SnipperWindow::stopLongScreenshot()
{
    if (!scrolling_ || !scrollCapture_)
        return;
    // Before the delayed start: started now; then a last look at the
    // screen. When that frame reaches the maximum height, the limit has
    // ended the mode.
    if (scrollCapture_->frameCount() == 0 && !scrollCapture_->isRunning())
        scrollCapture_->start(scrollGrabRect(), scrollMaxHeight(), kFrameIntervalMs);
    if (scrolling_ && scrollCapture_->isRunning())
        scrollCapture_->finish();
    // The limit signal may have run this method to its end inside the calls above. The picture is
    // then stored and scrollCapture_ is already null.
    if (!scrolling_)
        return;
    scrollCapture_->stop();
    // The picture is fetched before leaveLongScreenshot, which gives up the capture.
    QImage image = scrollCapture_->result();
    const QRect r = selection_->rect();
    leaveLongScreenshot();
    if (image.isNull())
        return;
    scrollResult_ = image;
    scrollResultRect_ = r;
    // leaveLongScreenshot has just shown all actions because no result was stored yet, so they are
    // narrowed again for the finished picture.
    showAllActions(false);
    placeWidgets();
    update();
}

void SnipperWindow::leaveLongScreenshot()
{
    if (!scrolling_)
        return;
    // Frames stop before the mask is cleared, or the overlay's own frozen picture could get into
    // one.
    scrollCapture_->stop();
    scrollCapture_.reset();
    if (mouseHook_ && hookListenerId_ >= 0)
        mouseHook_->removeListener(hookListenerId_);
    hookListenerId_ = -1;
    hookPressSwallowed_ = false;
    scrolling_ = false;
    scrollPreview_ = QImage();
    clearMask();
    setCursor(Qt::CrossCursor);
    if (scrollResult_.isNull())
        showAllActions(true);
    placeWidgets();
    update();
}

void SnipperWindow::discardLongResult()
{
    if (scrollResult_.isNull())
        return;
    scrollResult_ = QImage();
    scrollResultRect_ = QRect();
    showAllActions(true);
    placeWidgets();
    update();
}

// The preview is scaled from the rows that fill the overlay's height only.
void SnipperWindow::onScrollProgress()
{
    const double q = devicePixelRatioF();
    if (scrollCapture_ && scrollCapture_->stitchedHeight() > 0) {
        // Asks for physical pixels and then sets the ratio, so the preview is sharp and keeps its
        // logical size: an overlay 1000 high at 1.5 asks for 1500 rows.
        scrollPreview_ = scrollCapture_->preview(snip::previewWidth(q), height() * q);
        scrollPreview_.setDevicePixelRatio(q);
    }
    placeSizeLabel();
    update();
}

// The key table's rows for a running capture; false lets the key go on
// (Escape, after leaving the mode).
bool SnipperWindow::longShotKey(QKeyEvent* event)
{
    if (!scrolling_)
        return false;
    if (snip::isReturnKey(event->key())) {
        stopLongScreenshot();
        event->accept();
        return true;
    }
    // Other keys are taken without effect, so no shortcut can change the selection or end the
    // session in the middle of a capture.
    if (event->key() != Qt::Key_Escape) {
        event->accept();
        return true;
    }
    leaveLongScreenshot();
    return false;
}

bool SnipperWindow::longShotWheel(QWheelEvent* event)
{
    if (scrolling_) {
        // One notch of a common wheel is 120. A delta of -240 forwards -2 steps, while 60 rounds
        // to 0 and is only accepted.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            win::forwardWheel(physicalCursorPos(screens_), steps);
        event->accept();
        return true;
    }
    const QPoint pos(roundHalfAwayFromZero(event->position().x()), roundHalfAwayFromZero(event->position().y()));
    // Turning the wheel over a plain selection starts the mode, provided no tool is chosen and
    // there is no finished picture. This first turn is not forwarded to the window below.
    if (selection_->state() == SelectionModel::Selected && scrollResult_.isNull()
        && editor()->tool() == ToolKind::None && selectionInOverlay_.contains(pos)) {
        startLongScreenshot();
        event->accept();
        return true;
    }
    return false;
}

void SnipperWindow::paintLongShotPanel(QPainter& painter)
{
    if (!scrolling_ && scrollResult_.isNull())
        return;
    // The picture holds pointers to members and is used only for this one paint call, so the
    // images are not copied.
    snip::LongShotPicture picture;
    picture.selection = selectionInOverlay_;
    picture.overlay = size();
    picture.result = &scrollResult_;
    picture.preview = &scrollPreview_;
    picture.scrolling = scrolling_;
    picture.border = borderColor_;
    // Only a running capture can be lost; the notice tells the user how to get back to rows that
    // can be matched.
    if (scrolling_ && scrollCapture_ && scrollCapture_->isLost())
        picture.notice = tr("Scrolled too far: scroll back a little");
    snip::paintLongShot(painter, picture);
}

} // namespace kv
