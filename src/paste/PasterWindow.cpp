#include "paste/PasterWindow.h"

#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "core/ImageForm.h"
#include "core/Log.h"
#include "core/ScreenGeometry.h"
#include "paste/PasterShadow.h"
#include "platform/Screens.h"
#include "ui/DialogStacking.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>

namespace kv {

namespace {

constexpr int kSaveDelayMs = 200;
constexpr int kPulseMs = 1000;
constexpr int kFlashWidth = 4; // logical pixels

} // namespace

PasterWindow::PasterWindow(const EntryId& id, const QImage& image, const PasterState& state, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , id_(id)
    , image_(paintable(image))
    , ownImage_(image_)
    , state_(state)
{
    // Stored states come from a file: keep them inside what the window can
    // show. A click-through flag is not honoured while nothing can clear it.
    state_.scale = clampPasterScale(state_.scale);
    state_.rotation = normalizedRotation(state_.rotation);
    normalScale_ = state_.scale;
    updateTranslucency();
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setWindowTitle(QStringLiteral("Korvane %1").arg(id_));

    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(kSaveDelayMs);
    connect(saveTimer_, &QTimer::timeout, this, [this] { emit stateChanged(id_, state_); });

    applyGeometry();
    if (!state_.annotations.isEmpty()) {
        ensureAnnotationHost();
        annotation_->scene()->fromJson(state_.annotations);
        dropComposite();
    }
}

PasterWindow::~PasterWindow()
{
    // A text still being typed is finished, so it is stored with the rest.
    if (annotation_)
        annotation_->editor()->finishTextEditing();
    flushSave();
    // The annotation host goes while the window it reports to is whole.
    annotation_.reset();
}

QByteArray PasterWindow::imageHash(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    const QImage argb = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (int y = 0; y < argb.height(); ++y)
        md5.addData(QByteArrayView(reinterpret_cast<const char*>(argb.constScanLine(y)), argb.width() * 4));
    return md5.result() + QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height());
}

QImage PasterWindow::paintable(const QImage& image)
{
    // More than 8 bits a channel (a 16-bit PNG, as photo tools write them)
    // shows no finer on the screen and would hold twice the memory in the
    // window and the store.
    if (image.depth() > 32)
        return withoutUnusedAlpha(
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    return withoutUnusedAlpha(image);
}

QByteArray PasterWindow::hash() const
{
    // Hashing a 4K image takes tens of milliseconds; only a clipboard paste
    // asks for it, so restoring twenty pasters at start never pays it.
    if (hash_.isEmpty())
        hash_ = imageHash(image_);
    return hash_;
}

void PasterWindow::setBorderVisible(bool on)
{
    if (on == borderVisible_)
        return;
    borderVisible_ = on;
    updateShadow();
    update();
}

void PasterWindow::setZoomStep(double step)
{
    zoomStep_ = step > 1 ? step : 1.1;
}

void PasterWindow::setThumbnailSize(int size)
{
    thumbnailSize_ = size > 0 ? size : 96;
}

QSize PasterWindow::logicalImageSize() const
{
    return pasterLogicalSize(image_);
}

QSize PasterWindow::displaySize() const
{
    return pasterDisplaySize(image_, state_.scale, state_.rotation);
}

QPoint PasterWindow::logicalTopLeft() const
{
    const auto screen = pasterScreenAt(pasterScreens(), state_.pos);
    return screen ? physicalToLogical(state_.pos, *screen) : state_.pos;
}

void PasterWindow::setLogicalPos(QPoint p)
{
    const QList<ScreenInfo> screens = pasterScreens();
    const ScreenInfo* s = screenAtLogical(screens, p);
    if (!s)
        s = screenAtLogical(screens, p + QPoint(width() / 2, height() / 2));
    if (!s)
        for (const ScreenInfo& each : screens)
            if (each.primary)
                s = &each;
    state_.pos = s ? logicalToPhysical(p, *s) : p;
    placement_.requested(p);
}

void PasterWindow::applyGeometry()
{
    placement_.requested(logicalTopLeft());
    setGeometry(QRect(logicalTopLeft(), displaySize()));
    nativeMove();
    setWindowOpacity(std::clamp(state_.opacity, 0.1, 1.0));
    if (annotating_)
        layoutAnnotation();
    updateShadow();
    update();
}

void PasterWindow::setManagedVisible(bool on)
{
    if (on && state_.visible) {
        if (!isVisible()) {
            // Only a fresh pin takes the keyboard; a group or visibility
            // switch leaves the user's focus where it is.
            setAttribute(Qt::WA_ShowWithoutActivating, true);
            show();
        }
        return;
    }
    if (annotating_)
        exitAnnotationMode();
    hide();
    releaseNativeWindow();
}

void PasterWindow::unhide()
{
    if (state_.visible)
        return;
    state_.visible = true;
    scheduleSave();
}

void PasterWindow::showAndPulse()
{
    if (isHidden() && state_.visible)
        show();
    raisePaster();
    pulse();
    // Without a compositor no glow is drawn: the picture's own edge flashes.
    if (!compositorPresent())
        flashBorder();
}

void PasterWindow::flashBorder()
{
    if (!flashAnimation_) {
        flashAnimation_ = new QVariantAnimation(this);
        flashAnimation_->setDuration(kPulseMs);
        flashAnimation_->setStartValue(0.0);
        flashAnimation_->setEndValue(1.0);
        // Two flashes, as the glow pulses twice.
        connect(flashAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const double t = v.toDouble();
            setFlashOn(t < 1.0 && (t < 0.3 || (t >= 0.5 && t < 0.8)));
        });
        connect(flashAnimation_, &QVariantAnimation::finished, this, [this] { setFlashOn(false); });
    }
    flashAnimation_->stop();
    setFlashOn(true);
    flashAnimation_->start();
}

void PasterWindow::setFlashOn(bool on)
{
    if (on == flashOn_)
        return;
    flashOn_ = on;
    const int w = kFlashWidth;
    update(QRegion(rect()) - QRegion(rect().adjusted(w, w, -w, -w)));
}

void PasterWindow::setImage(const QImage& image)
{
    showPicture(image, false);
}

void PasterWindow::showOwnPicture()
{
    showPicture(ownImage_, true);
}

void PasterWindow::showPicture(const QImage& image, bool own)
{
    if (image.isNull())
        return;
    // Drawing in progress on the picture shown so far ends first, stored
    // when that picture is the window's own.
    if (annotating_)
        exitAnnotationMode();
    image_ = paintable(image);
    showsOwn_ = own;
    hash_.clear();
    swapAnnotatedPicture();
    updateTranslucency();
    dropComposite();
    applyGeometry();
}

void PasterWindow::zoomTo(double scale, QPoint anchor)
{
    const double s = clampPasterScale(scale);
    if (fuzzyEqual(s, state_.scale))
        return;
    const QPoint t = logicalTopLeft();
    const double s0 = state_.scale;
    state_.thumbnail = false;
    state_.scale = normalScale_ = s;
    setLogicalPos(QPoint(roundHalfAwayFromZero(anchor.x() - (anchor.x() - t.x()) * s / s0),
                         roundHalfAwayFromZero(anchor.y() - (anchor.y() - t.y()) * s / s0)));
    applyGeometry();
    scheduleSave();
}

void PasterWindow::stepOpacity(int direction)
{
    state_.opacity = std::clamp(state_.opacity + (direction > 0 ? 0.05 : -0.05), 0.1, 1.0);
    setWindowOpacity(state_.opacity);
    updateShadow();
    scheduleSave();
}

void PasterWindow::rotateBy(int degrees)
{
    // The exact centre: QRect::center() rounds down, and four quarter turns
    // would walk the window up and left by a pixel each.
    const QPointF centre = QRectF(geometry()).center();
    state_.rotation = ((state_.rotation + degrees) % 360 + 360) % 360;
    const QSize d = displaySize();
    setLogicalPos(QPoint(roundHalfAwayFromZero(centre.x() - d.width() / 2.0),
                         roundHalfAwayFromZero(centre.y() - d.height() / 2.0)));
    dropComposite();
    applyGeometry();
    scheduleSave();
}

void PasterWindow::toggleFlipH()
{
    toggleFlip(&PasterState::flipH);
}

void PasterWindow::toggleFlipV()
{
    toggleFlip(&PasterState::flipV);
}

void PasterWindow::toggleFlip(bool PasterState::*flag)
{
    state_.*flag = !(state_.*flag);
    dropComposite();
    if (annotating_)
        layoutAnnotation();
    update();
    scheduleSave();
}

void PasterWindow::setThumbnail(bool on)
{
    if (state_.thumbnail == on)
        return;
    if (on) {
        normalScale_ = state_.scale;
        const QSize s = logicalImageSize();
        const int longer = std::max(s.width(), s.height());
        if (longer > 0)
            state_.scale = clampPasterScale(double(thumbnailSize_) / longer);
    } else {
        state_.scale = clampPasterScale(normalScale_);
    }
    state_.thumbnail = on;
    applyGeometry();
    scheduleSave();
}

void PasterWindow::resetZoom()
{
    state_.scale = normalScale_ = 1.0;
    state_.thumbnail = false;
    applyGeometry();
    scheduleSave();
}

void PasterWindow::fitToScreen()
{
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect a = screen->availableGeometry();
    QSize s = logicalImageSize();
    if (state_.rotation % 180)
        s.transpose();
    if (s.width() <= 0 || s.height() <= 0)
        return;
    state_.scale = normalScale_ =
        clampPasterScale(std::min(double(a.width()) / s.width(), double(a.height()) / s.height()));
    state_.thumbnail = false;
    applyGeometry();
    setLogicalPos(a.center() - QPoint(width() / 2, height() / 2));
    applyGeometry();
    scheduleSave();
}

void PasterWindow::hidePaster()
{
    state_.visible = false;
    setManagedVisible(false);
    scheduleSave();
}

QTransform PasterWindow::viewTransform(double scale) const
{
    return pasterViewTransform(state_, scale);
}

QImage PasterWindow::transformedImage() const
{
    if (image_.isNull())
        return QImage();
    if (state_.rotation % 360 == 0 && !state_.flipH && !state_.flipV)
        return image_;
    // Quarter turns and mirrors only move whole pixels: no filtering, and
    // Qt takes its fast rotation path.
    QImage out = image_.transformed(viewTransform(1.0), Qt::FastTransformation);
    out.setDevicePixelRatio(image_.devicePixelRatio());
    return out;
}

bool PasterWindow::hasAnnotations() const
{
    return annotation_ && !annotation_->scene()->annotationItems().isEmpty();
}

QImage PasterWindow::renderedImage()
{
    if (image_.isNull())
        return QImage();
    if (!hasAnnotations())
        return transformedImage();
    if (composite_.isNull()) {
        const bool plain = state_.rotation % 360 == 0 && !state_.flipH && !state_.flipV;
        composite_ = annotation_->renderImage(plain ? QTransform() : viewTransform(1.0));
        if (composite_.isNull())
            return transformedImage();
    }
    return composite_;
}

void PasterWindow::dropComposite()
{
    composite_ = QImage();
}

void PasterWindow::paintEvent(QPaintEvent* event)
{
    if (event->region().contains(rect()))
        paintedWholeSinceShow_ = true;
    if (annotating_ || image_.isNull())
        return;
    QPainter p(this);
    paintPicture(p, event);
    if (flashOn_) {
        const QColor c = glowColor(1.0);
        const int w = kFlashWidth;
        p.fillRect(QRect(0, 0, width(), w), c);
        p.fillRect(QRect(0, height() - w, width(), w), c);
        p.fillRect(QRect(0, 0, w, height()), c);
        p.fillRect(QRect(width() - w, 0, w, height()), c);
    }
}

void PasterWindow::paintPicture(QPainter& p, const QPaintEvent* event)
{
    if (hasAnnotations()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), renderedImage());
        return;
    }
    if (painted_.standsFor(image_, state_, size(), devicePixelRatioF())) {
        p.drawImage(QPointF(0, 0), painted_.pixels);
        // The backing store holds these pixels now: a second copy of them
        // would stay with the window for its whole life.
        if (event->region().contains(rect()))
            painted_ = {};
        return;
    }
    // Zoomed, turned or shown another picture since: painted as it comes.
    painted_ = {};
    paintPasterPicture(p, image_, state_, size());
}

void PasterWindow::updateShadow()
{
    const bool wanted = borderVisible_ && isVisible() && !closing_;
    if (wanted && !shadow_) {
        // Without a compositor the glow's translucent pixels would show as
        // an opaque black frame around the paster.
        if (!compositorPresent()) {
            static bool logged = false;
            if (!logged)
                logInfo("paster", QStringLiteral("no compositing manager, pinned images are shown without their glow"));
            logged = true;
            return;
        }
        shadow_ = std::make_unique<PasterShadow>();
    }
    if (!shadow_)
        return;
    if (!wanted) {
        shadow_->hide();
        return;
    }
    // The window has no frame: Qt's frame margins for it come from the window
    // manager's frame while it is being made and can be stale (a 1x1 frame).
    shadow_->setTarget(geometry());
    shadow_->setWindowOpacity(windowOpacity());
    if (shadow_->isHidden()) {
        shadow_->show();
        raisePaster();
    }
}

void PasterWindow::raisePaster()
{
    if (shadow_ && shadow_->isVisible())
        shadow_->raise();
    raise();
    ui::raiseAbovePins(); // an open dialog of ours stays above, and takes its clicks
}

void PasterWindow::pulse()
{
    if (!borderVisible_)
        return;
    updateShadow();
    if (!shadow_)
        return;
    if (!pulseAnimation_) {
        pulseAnimation_ = new QVariantAnimation(this);
        pulseAnimation_->setDuration(kPulseMs);
        pulseAnimation_->setStartValue(0.0);
        pulseAnimation_->setEndValue(1.0);
        connect(pulseAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            if (shadow_)
                shadow_->setIntensity(0.5 - std::cos(4 * M_PI * v.toDouble()) * 0.5);
        });
    }
    pulseAnimation_->stop();
    shadow_->setIntensity(0);
    pulseAnimation_->start();
}

void PasterWindow::scheduleSave()
{
    // A throttle: the first change of a burst starts the timer, later ones
    // ride along, so a drag reports at most five times a second.
    if (!saveTimer_->isActive())
        saveTimer_->start();
}

void PasterWindow::flushSave()
{
    if (!saveTimer_ || !saveTimer_->isActive())
        return;
    saveTimer_->stop();
    emit stateChanged(id_, state_);
}

void PasterWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showRepaintPending_ = true;
    paintedWholeSinceShow_ = false;
    // The native window is made anew for every show: the window manager
    // places it again, and its exposure tells when that is over.
    placement_.mapping();
    placement_.requested(logicalTopLeft());
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
    nativeMove();
    updateShadow();
    raisePaster();
}

bool PasterWindow::event(QEvent* event)
{
    // Showing posts a repaint of the whole window for later; when the
    // exposure has painted it all by then, that repaint would only copy the
    // same pixels once more (a restored 4K paster waited 40-140 ms for it).
    if (event->type() == QEvent::UpdateLater && std::exchange(showRepaintPending_, false) && paintedWholeSinceShow_)
        return true;
    return QWidget::event(event);
}

void PasterWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (shadow_)
        shadow_->hide();
}

void PasterWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    bool leftBehind = false;
    if (event->spontaneous() && isVisible()) {
        followReportedPlace();
        leftBehind = placement_.moreToCome();
    }
    if (annotating_)
        layoutAnnotation();
    // The glow stays where the window is going: pulled back to a place it
    // has left, it could stay there, as the window manager may drop the
    // glow's next move when its moves come back and forth quickly.
    if (!leftBehind)
        updateShadow();
}

void PasterWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateShadow();
}

void PasterWindow::enterEvent(QEnterEvent*)
{
    update();
}

void PasterWindow::leaveEvent(QEvent*)
{
    update();
}

} // namespace kv

#include "moc_PasterWindow.cpp"
