#include "snip/SnipperWindow.h"

#include "annotation/AnnotationHost.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"
#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "platform/InputFocus.h"
#include "platform/Screens.h"
#include "snip/CursorFollower.h"
#include "snip/Magnifier.h"
#include "snip/OverlayPainter.h"
#include "snip/ScrollCapture.h"
#include "snip/SelectionHistory.h"
#include "snip/SnipHints.h"
#include "ui/PixelAlignedEffect.h"
#include "ui/Theme.h"

#include <QGraphicsItem>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace kv {
namespace {

// The band repainted on each side of a moving edge: border and handles.
int bandMargin()
{
    return theme::handleSize() + 2;
}

// A keyboard grab fails while the window is not yet viewable; showing is
// asynchronous, so the grab is retried for a while.
constexpr int kGrabRetryMs = 10;
constexpr int kGrabTries = 100;

} // namespace

SnipperWindow::SnipperWindow(const CaptureResult& capture, const QList<ScreenInfo>& screens,
                             IWindowDetector* detector, Config* config, const SnipRequest& request, QWidget* parent)
    : QWidget(parent)
    , detector_(detector)
    , config_(config)
    , selection_(std::make_unique<SelectionModel>())
    , quickDragFollower_(new CursorFollower([this] { return physicalCursorPos(screens_); }, this))
    , heldDragFollower_(new CursorFollower([this] { return physicalCursorPos(screens_); }, this))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    begin(capture, screens, request);
}

SnipperWindow::~SnipperWindow()
{
    reset();
    releaseKeyboard();
}

void SnipperWindow::reset()
{
    leaveLongScreenshot();
    stopHoldingDrag();
    quickDragFollower_->stop();
    // The children first: the tool bar and the view belong to the host.
    delete magnifier_;
    magnifier_ = nullptr;
    delete sizeLabel_; // with its effect
    sizeLabel_ = nullptr;
    sizeLabelEffect_ = nullptr;
    delete hints_;
    hints_ = nullptr;
    annotation_.reset();
    recent_.reset();
    selection_ = std::make_unique<SelectionModel>();
    static_cast<snip::OverlaySession&>(*this) = snip::OverlaySession();
}

void SnipperWindow::restart(const CaptureResult& capture, const QList<ScreenInfo>& screens, const SnipRequest& request)
{
    reset();
    begin(capture, screens, request);
    update(); // the whole window: its backing store holds the last snip
}

void SnipperWindow::begin(const CaptureResult& capture, const QList<ScreenInfo>& screens, const SnipRequest& request)
{
    capture_ = capture;
    screens_ = screens;
    request_ = request;
    setCursor(Qt::CrossCursor);

    QRect geometry = snip::overlayGeometryFor(screens_, capture_.image.size());
    dpr_ = snip::sceneRatioFor(screens_, capture_.image.devicePixelRatio());
    QList<ScreenInfo> frame = screens_;
    if (parentWidget() == nullptr && screens_.size() > 1) {
        // One X window has one ratio: its native pixels must be the desktop's
        // physical pixels, and every screen is seen through that ratio.
        geometry = snip::windowGeometryFor(screens_);
        setGeometry(geometry);
        winId();
        dpr_ = windowHandle()->devicePixelRatio();
        frame = snip::screensInWindow(screens_, geometry.topLeft(), dpr_);
    } else {
        setGeometry(geometry);
    }
    capture_.image.setDevicePixelRatio(1.0);
    mapping_ = snip::OverlayMapping(frame, geometry.topLeft(), capture_.rect, dpr_);
    // Where the cursor is until it first moves: the keys that act on "the
    // screen under the cursor" (Ctrl+A, the hints' place) need it at once.
    lastMousePos_ = mapping_.toOverlayRect(QRect(physicalCursorPos(screens_), QSize(1, 1))).topLeft();
    selection_->setBounds(capture_.rect);
    readSettings();
    makeChildren();
    makeConnections();
    if (request_.dragStart)
        startQuickDrag(*request_.dragStart);
}

void SnipperWindow::makeChildren()
{
    annotation_ = std::make_unique<AnnotationHost>(capture_, dpr_, this);
    // The overlay paints the picture itself and renders the scene once, at
    // the end: a device cache of the picture would only double its memory.
    for (QGraphicsItem* item : scene()->items())
        if (item->zValue() < 0)
            item->setCacheMode(QGraphicsItem::NoCache);
    // The view shows only the drawings, over the selection, once annotating.
    annotationView()->setDrawBackground(false);
    annotationView()->hide();

    toolBar()->setGraphicsEffect(new ui::PixelAlignedEffect(toolBar()));
    showAllActions(true);
    toolBar()->hide();
    magnifier_ = new Magnifier(this);
    magnifier_->setCapture(capture_);
    magnifier_->setHexColor(hexColor_);
    magnifier_->hide();
    sizeLabel_ = new SizeLabel(this);
    sizeLabelEffect_ = new ui::PixelAlignedEffect(sizeLabel_);
    sizeLabel_->setGraphicsEffect(sizeLabelEffect_);
    sizeLabel_->hide();
    hints_ = new SnipHints(this);
    hints_->hide();
}

void SnipperWindow::setCaptureAndHook(IScreenCapture* capture, IMouseHook* hook)
{
    screenCapture_ = capture;
    mouseHook_ = hook;
    holdEarlyDrag();
}

void SnipperWindow::readSettings()
{
    autoDetectWindow_ = config_->get<bool>(keys::snipAutoDetectWindow);
    detectControls_ = config_->get<bool>(keys::snipDetectControls);
    showMagnifier_ = config_->get<bool>(keys::snipShowMagnifier);
    showHints_ = config_->get<bool>(keys::snipShowHints);
    askConfirmOnEsc_ = config_->get<bool>(keys::snipAskForConfirmOnEsc);
    borderColor_ = QColor(config_->get<QString>(keys::snipBorderColor, QString()));
    if (!borderColor_.isValid())
        borderColor_ = theme::accent();
    const int tool = config_->get<int>(keys::snipDefaultTool);
    defaultTool_ = tool >= 1 && tool <= 13 ? tool : 0;
}

void SnipperWindow::makeConnections()
{
    connect(selection_.get(), &SelectionModel::rectChanged, this, &SnipperWindow::onRectChanged);
    connect(selection_.get(), &SelectionModel::stateChanged, this, &SnipperWindow::onStateChanged);
    connect(annotation_.get(), &AnnotationHost::toolChanged, this, &SnipperWindow::onToolChanged);
    connect(annotation_.get(), &AnnotationHost::styleChanged, this, &SnipperWindow::onStyleChanged);
    connect(annotation_.get(), &AnnotationHost::actionTriggered, this, &SnipperWindow::onToolBarAction);
    connect(sizeLabel_, &SizeLabel::clicked, this, &SnipperWindow::openExactSize);
}

snip::OverlayPicture SnipperWindow::picture() const
{
    snip::OverlayPicture picture;
    picture.image = &capture_.image;
    picture.mapping = &mapping_;
    picture.size = size();
    picture.ratio = devicePixelRatioF();
    picture.selection = selection_->rect();
    picture.hover = hoverRect_;
    picture.hovering = selection_->state() == SelectionModel::Hovering;
    picture.border = borderColor_;
    picture.quickDrag = quickDrag_;
    picture.handles = !scrolling_ && scrollResult_.isNull();
    return picture;
}

void SnipperWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    snip::paintOverlay(painter, picture());
    paintLongShotPanel(painter);
}

// A new window's first paint copies the whole desktop into a fresh backing
// store, which the server then copies again; that is most of the wait for
// the overlay. The X server shows the backdrop instead as soon as the
// window is mapped, and the first paint puts the same pixels over it. A
// quick drag shows the desktop undimmed: the screen already looks so.
void SnipperWindow::showBackdrop()
{
    if (!isWindow() || quickDrag_ || scrolling_ || !backdrop_.prepare(NativeWindow(winId())))
        return;
    snip::paintOverlayInBands(backdrop_.image(), picture());
    backdrop_.apply();
}

void SnipperWindow::onRectChanged(const QRect& rect)
{
    if (!scrollResult_.isNull() && rect != scrollResultRect_)
        discardLongResult();
    const QRect now = rect.isEmpty() ? QRect() : mapping_.toOverlayRect(rect);
    const QRegion dirty = snip::repaintBands(selectionInOverlay_, now, bandMargin());
    if (!dirty.isEmpty())
        update(dirty);
    selectionInOverlay_ = now;
    placeSizeLabel();
    if (toolBar()->isVisible())
        toolBar()->placeNear(mapping_.toOverlayRectF(rect), this->rect());
    if (annotationView()->isVisible())
        fitAnnotationView();
}

void SnipperWindow::onStateChanged(SelectionModel::State state)
{
    Q_UNUSED(state);
    applyDefaultTool();
    placeWidgets();
    update();
}

void SnipperWindow::placeWidgets()
{
    placeToolBar();
    placeSizeLabel();
    placeHints();
    if (selection_->state() == SelectionModel::Annotating || !showMagnifier_ || scrolling_ || !scrollResult_.isNull())
        magnifier_->hide();
}

void SnipperWindow::detectAt(QPoint physical)
{
    QRect candidate;
    if (autoDetectWindow_ && detector_)
        if (const auto window = detector_->windowAt(physical, detectControls_))
            candidate = window->rect;
    if (candidate == hoverRect_) {
        selection_->setHoverRect(candidate);
        return;
    }
    const QRect before = mapping_.toOverlayRect(hoverRect_);
    hoverRect_ = candidate;
    selection_->setHoverRect(candidate);
    const QRegion dirty = snip::repaintBands(before, mapping_.toOverlayRect(candidate), bandMargin());
    if (!dirty.isEmpty())
        update(dirty);
}

void SnipperWindow::placeMagnifier(QPoint overlayPos)
{
    if (!showMagnifier_ || selection_->state() == SelectionModel::Annotating || scrolling_
        || !scrollResult_.isNull()) {
        magnifier_->hide();
        return;
    }
    const QRect area = mapping_.screenAreaAt(overlayPos, rect());
    magnifier_->move(snip::magnifierPos(overlayPos, magnifier_->size(), area));
    magnifier_->show();
    magnifier_->raise();
}

// Just above the selection's top-left corner, on whole device pixels.
void SnipperWindow::placeSizeLabel()
{
    const QRect selection = selection_->rect();
    if (selection.isEmpty()) {
        sizeLabel_->hide();
        return;
    }
    QRect shown = selection;
    if (scrolling_ && scrollCapture_ && scrollCapture_->stitchedHeight() > 0)
        shown.setHeight(scrollCapture_->stitchedHeight());
    else if (!scrollResult_.isNull())
        shown.setHeight(scrollResult_.height());
    sizeLabel_->setRect(shown);
    sizeLabelEffect_->setPhysicalPos(snip::sizeLabelPhysicalPos(mapping_.toOverlayRectF(selection),
                                                                devicePixelRatioF(), sizeLabel_->height()));
    if (sizeLabel_->isHidden()) {
        sizeLabel_->show();
        sizeLabel_->raise();
    }
}

void SnipperWindow::placeHints()
{
    const SelectionModel::State state = selection_->state();
    if (!showHints_ || scrolling_ || !scrollResult_.isNull() || state == SelectionModel::Dragging || state == SelectionModel::Resizing
        || state == SelectionModel::Moving || state == SelectionModel::Annotating) {
        hints_->hide();
        return;
    }
    hints_->setSelected(state == SelectionModel::Selected);
    hints_->adjustSize();
    hints_->move(snip::hintsPos(mapping_.screenAreaAt(lastMousePos_, rect()), hints_->size()));
    hints_->show();
    hints_->raise();
}

void SnipperWindow::placeToolBar()
{
    const SelectionModel::State state = selection_->state();
    const bool shown = !request_.finishOnRelease && !quickDrag_ && !selection_->rect().isEmpty()
                       && (state == SelectionModel::Selected || state == SelectionModel::Annotating);
    if (!shown) {
        toolBar()->hide();
        return;
    }
    toolBar()->placeNear(mapping_.toOverlayRectF(selection_->rect()), rect());
    toolBar()->show();
    toolBar()->raise();
}

void SnipperWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showBackdrop(); // before the window is mapped, which follows this event
    if (focusBefore_ == 0)
        focusBefore_ = win::inputFocus();
    grabTries_ = 0;
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        raise();
        activateWindow();
        setFocus(Qt::ActiveWindowFocusReason);
        takeKeyboard();
        // Posted after the hook's events of the time before the map: a drag
        // made while the overlay was on its way is now the overlay's.
        applyHeldDrag();
    });
}

// The backdrop shows the overlay the moment the window is mapped, long
// before the first paint: keys typed at the sight of it must already reach
// it. The map has been asked for when QWidget returns, and the grab is
// ordered after it on the same connection.
void SnipperWindow::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (visible && isWindow())
        takeKeyboard();
}

void SnipperWindow::hideEvent(QHideEvent* event)
{
    stopHoldingDrag();
    releaseKeyboard();
    backdrop_.clear();
    QWidget::hideEvent(event);
    win::restoreInputFocus(focusBefore_);
    focusBefore_ = 0;
}

// Keys reach the overlay whatever the window manager does with focus:
// the keyboard is grabbed for the overlay's window while it is shown.
void SnipperWindow::takeKeyboard()
{
    if (!isVisible() || keyboardTaken_ || !windowHandle())
        return;
    keyboardTaken_ = windowHandle()->setKeyboardGrabEnabled(true);
    if (!keyboardTaken_ && ++grabTries_ < kGrabTries)
        QTimer::singleShot(kGrabRetryMs, this, &SnipperWindow::takeKeyboard);
}

void SnipperWindow::releaseKeyboard()
{
    if (keyboardTaken_ && windowHandle())
        windowHandle()->setKeyboardGrabEnabled(false);
    keyboardTaken_ = false;
}

// Tab and Backtab are the overlay's own keys, never focus moves.
bool SnipperWindow::focusNextPrevChild(bool)
{
    return false;
}

} // namespace kv

#include "moc_SnipperWindow.cpp"
