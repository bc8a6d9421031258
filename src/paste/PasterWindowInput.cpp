/*
 * Turns mouse, wheel, keyboard and context-menu input on a pinned image into window moves, zoom,
 * opacity and rotation steps, history browsing, drag-out and closing. A press records the grab
 * point; the moves after it drag the window or, if Alt was down at the press, drag the picture out
 * as a PNG file. While annotating_ is set, mouse and wheel handlers return at once, keys go to
 * annotatingKey() first and the menu shrinks to one entry. Copy, save and text recognition leave
 * as signals that carry renderedImage().
 */
#include "paste/PasterWindow.h"

#include "annotation/AnnotationEditor.h"
#include "core/DurableFile.h"
#include "core/Log.h"
#include "paste/PasterShadow.h"
#include "platform/Screens.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>
#include <QWheelEvent>

namespace kv {

namespace {

// Qt gives wheel angles in eighths of a degree, so 120 is the 15 degrees of a common wheel notch.
constexpr int kWheelNotch = 120;
constexpr int kDragPixmapSide = 160;

// Press and move positions go through the same rounding, so the offset taken at the press fits the
// positions computed from it later.
QPoint roundedGlobal(const QPointF& p)
{
    return QPoint(roundHalfAwayFromZero(p.x()), roundHalfAwayFromZero(p.y()));
}

} // namespace

WheelAction parseWheelAction(const QString& text, WheelAction fallback)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("zoom"))
        return WheelAction::Zoom;
    if (t == QLatin1String("opacity"))
        return WheelAction::Opacity;
    if (t == QLatin1String("rotate"))
        return WheelAction::Rotate;
    // "none" is a match of its own: it turns the wheel off even where the fallback is another
    // action.
    if (t == QLatin1String("none"))
        return WheelAction::None;
    return fallback;
}

// A part of a notch already gathered in wheelRemainder_ is kept and counts towards the new action.
void PasterWindow::setWheelActions(WheelAction plain, WheelAction ctrl, WheelAction shift)
{
    wheelPlain_ = plain;
    wheelCtrl_ = ctrl;
    wheelShift_ = shift;
}

void PasterWindow::setHistoryProvider(HistoryProvider provider)
{
    historyProvider_ = std::move(provider);
}

void PasterWindow::mousePressEvent(QMouseEvent* event)
{
    if (annotating_ || event->button() != Qt::LeftButton)
        return;
    raisePaster();
    pressed_ = true;
    moved_ = false;
    pressGlobal_ = roundedGlobal(event->globalPosition());
    // Where in the window the pointer grabbed it. A press at (510, 320) on a window at (500, 300)
    // gives (10, 20); moving the pointer to (530, 330) then puts the window at (520, 310).
    dragOffset_ = pressGlobal_ - frameGeometry().topLeft();
    // Alt is read at the press only; pressing or releasing it later does not change the kind of
    // drag.
    altDrag_ = event->modifiers() & Qt::AltModifier;
    pressTime_ = event->timestamp();
}

void PasterWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (annotating_ || !pressed_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint p = roundedGlobal(event->globalPosition());
    if (altDrag_) {
        if ((p - pressGlobal_).manhattanLength() >= QApplication::startDragDistance())
            dragOut();
        return;
    }
    const QPoint wanted = p - dragOffset_;
    // Without a real change of place moved_ stays false, so the release still counts as a click,
    // and no save is scheduled.
    if (wanted == pos())
        return;
    moved_ = true;
    move(wanted);
    setLogicalPos(wanted);
    scheduleSave();
}

void PasterWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (annotating_ || event->button() != Qt::LeftButton)
        return;
    const bool wasPressed = pressed_;
    pressed_ = false;
    altDrag_ = false;
    // A plain click on a thumbnail brings the full picture back. dragOut() clears pressed_, so a
    // release after it is no click.
    if (wasPressed && !moved_ && state_.thumbnail)
        setThumbnail(false);
}

void PasterWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (annotating_ || event->button() != Qt::LeftButton)
        return;
    const quint64 interval = quint64(std::max(1, QApplication::doubleClickInterval()));
    // Qt sends the double-click in place of the second press, so pressTime_ is still that of the
    // first. With an interval of 400 ms, a press at 1000 and a double-click at 1300 close the pin,
    // while one at 1500 is ignored. The times are unsigned: without the >= test an earlier event
    // time would wrap round to a huge difference.
    if (pressTime_ != 0 && event->timestamp() >= pressTime_ && event->timestamp() - pressTime_ <= interval)
        closeWith(false);
    else
        event->ignore();
}

void PasterWindow::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (annotating_ || dy == 0)
        return;
    event->accept();
    const Qt::KeyboardModifiers m = event->modifiers();
    // Ctrl wins when both Ctrl and Shift are held.
    const WheelAction action = m & Qt::ControlModifier ? wheelCtrl_ : m & Qt::ShiftModifier ? wheelShift_ : wheelPlain_;
    // Touchpads and fine wheels send many small deltas; a step is a whole
    // notch's worth, so a swipe does not turn the image a dozen times.
    if ((wheelRemainder_ > 0) != (dy > 0))
        wheelRemainder_ = 0;
    // Deltas of 50, 50 and 50 make one step and leave 30; a following -40 drops those 30 and
    // starts again from -40.
    wheelRemainder_ += dy;
    const QPoint at = roundedGlobal(event->globalPosition());
    // One event can hold several notches: a delta of 360 runs three steps, all around the same
    // point.
    while (std::abs(wheelRemainder_) >= kWheelNotch) {
        const int step = wheelRemainder_ > 0 ? kWheelNotch : -kWheelNotch;
        wheelRemainder_ -= step;
        applyWheel(action, step, at);
    }
}

void PasterWindow::applyWheel(WheelAction action, int delta, QPoint globalPos)
{
    switch (action) {
    case WheelAction::Zoom:
        // Zooming out divides by the factor that zooming in multiplies by, so steps are even in
        // ratio rather than in size.
        zoomTo(delta > 0 ? state_.scale * zoomStep_ : state_.scale / zoomStep_, globalPos);
        break;
    case WheelAction::Opacity:
        stepOpacity(delta > 0 ? 1 : -1);
        break;
    case WheelAction::Rotate:
        rotateBy(delta > 0 ? 90 : -90);
        break;
    case WheelAction::None:
        break;
    }
}

void PasterWindow::keyPressEvent(QKeyEvent* event)
{
    if (annotating_) {
        if (!annotatingKey(event))
            QWidget::keyPressEvent(event);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    // Comma, period, 1 and Escape are tested without regard to modifiers. While annotating, these
    // keys reach annotatingKey() instead, where 1 picks the rectangle tool.
    if (ctrl && key == Qt::Key_E)
        enterAnnotationMode();
    else if (key == Qt::Key_Comma)
        browse(-1);
    else if (key == Qt::Key_Period)
        browse(1);
    else if (key == Qt::Key_1)
        resetZoom();
    else if (key == Qt::Key_Escape)
        closeWith(false);
    else if (event->matches(QKeySequence::Copy))
        emit requestCopy(renderedImage());
    else if (event->matches(QKeySequence::Save))
        emit requestSave(renderedImage());
    else if (ctrl && key == Qt::Key_T)
        emit requestOcr(id_, renderedImage());
    else
        QWidget::keyPressEvent(event);
}

void PasterWindow::browse(int step)
{
    if (!historyProvider_)
        return;
    const QImage image = historyProvider_(step);
    // A null image means there is nothing to show in that direction; the present picture stays.
    if (!image.isNull())
        setImage(image);
}

void PasterWindow::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    fillMenu(menu);
    menu->exec(event->globalPos());
    delete menu;
}

void PasterWindow::fillMenu(QMenu* menu)
{
    const QColor tint = theme::iconColor();
    const auto icon = [tint](const char* name) { return icons::svg(QString::fromLatin1(name), tint); };
    if (annotating_) {
        menu->addAction(icon("cancel"), tr("Leave annotation mode"), this, [this] { exitAnnotationMode(); });
        return;
    }
    menu->addAction(icon("copy"), tr("Copy"), this, [this] { emit requestCopy(renderedImage()); });
    menu->addAction(icon("save"), tr("Save as..."), this, [this] { emit requestSave(renderedImage()); });
    menu->addAction(icon("ocr"), tr("Recognize text"), this, [this] { emit requestOcr(id_, renderedImage()); });
    menu->addSeparator();
    QAction* annotate = menu->addAction(icon("annotate"), tr("Show toolbar"), this, [this] { enterAnnotationMode(); });
    // Shows the key in the menu; the key press itself is handled in keyPressEvent().
    annotate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    menu->addAction(borderVisible_ ? icon("check") : QIcon(), tr("Shadow"), this,
                    [this] { setBorderVisible(!borderVisible_); });
    // Window managers that move windows on Alt + drag never pass that
    // gesture on; this entry starts the same drag-out from the menu.
    menu->addAction(icon("drag-out"), tr("Drag out as file"), this, [this] { dragOut(); });
    menu->addSeparator();
    QMenu* zoom = menu->addMenu(tr("Zoom"));
    zoom->addAction(icon("zoom-100"), tr("100%"), this, [this] { resetZoom(); });
    zoom->addAction(icon("fit-screen"), tr("Fit to screen"), this, [this] { fitToScreen(); });
    menu->addAction(icon("rotate-cw"), tr("Rotate 90 CW"), this, [this] { rotateBy(90); });
    menu->addAction(icon("rotate-ccw"), tr("Rotate 90 CCW"), this, [this] { rotateBy(-90); });
    menu->addAction(icon("flip-h"), tr("Flip horizontal"), this, [this] { toggleFlipH(); });
    menu->addAction(icon("flip-v"), tr("Flip vertical"), this, [this] { toggleFlipV(); });
    menu->addSeparator();
    QAction* thumb = menu->addAction(icon("thumbnail"), tr("Thumbnail"), this, [this] { setThumbnail(!state_.thumbnail); });
    thumb->setCheckable(true);
    thumb->setChecked(state_.thumbnail);
    menu->addAction(icon("hide"), tr("Hide"), this, [this] { hidePaster(); });
    menu->addSeparator();
    menu->addAction(icon("cancel"), tr("Close"), this, [this] { closeWith(false); });
    // Close and Destroy differ only in the flag that closed() passes on.
    menu->addAction(icon("destroy"), tr("Destroy"), this, [this] { closeWith(true); });
}

// Writes the picture to a PNG in the folder and offers it both as image data and as a file URL, so
// a target can take either. Returns null if there is nothing to write or the write fails;
// otherwise the caller owns the result.
QMimeData* PasterWindow::makeDragMime(const QImage& image, const QString& folder, const QString& baseName)
{
    if (image.isNull() || folder.isEmpty())
        return nullptr;
    // The id comes from files on disk: only its last path component names
    // the file, so nothing is written outside the folder.
    QString base = QFileInfo(baseName.trimmed()).fileName();
    // An id of "../../x" becomes "x"; one that ends in a slash leaves no name and takes the fixed
    // one.
    if (base.isEmpty() || base == QLatin1String("..") || base == QLatin1String("."))
        base = QStringLiteral("korvane");
    const QString path = QDir(folder).filePath(base + QStringLiteral(".png"));
    // Through the one writer: a full disk must not hand a cut-off file to
    // the program the picture is dropped on.
    const QString why = replaceFile(path, encodePng(image));
    if (!why.isEmpty()) {
        logWarning("paste", QStringLiteral("cannot write the dragged picture to %1: %2").arg(path, why));
        return nullptr;
    }
    auto* mime = new QMimeData;
    mime->setImageData(image);
    mime->setUrls({QUrl::fromLocalFile(path)});
    return mime;
}

void PasterWindow::dragOut()
{
    const QImage image = renderedImage();
    if (image.isNull())
        return;
    // The folder is a member because the drop target may read the file after exec() has returned,
    // and QTemporaryDir deletes its folder when destroyed.
    if (!dragDir_)
        dragDir_ = std::make_unique<QTemporaryDir>();
    if (!dragDir_->isValid())
        return;
    QMimeData* mime = makeDragMime(image, dragDir_->path(), id_);
    if (!mime)
        return;
    // The drag takes over the mouse, so the press ends here; a later move must not go on with it.
    pressed_ = false;
    altDrag_ = false;
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(1.0);
    // Shrinks only: 640 x 320 becomes 160 x 80 with the hot spot at (80, 40), and a smaller
    // picture keeps its size.
    if (pixmap.width() > kDragPixmapSide || pixmap.height() > kDragPixmapSide)
        pixmap = pixmap.scaled(kDragPixmapSide, kDragPixmapSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto* drag = new QDrag(this);
    // The drag takes ownership of the MIME data, and Qt disposes of the drag itself.
    drag->setMimeData(mime);
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    drag->exec(Qt::CopyAction);
}

void PasterWindow::closeWith(bool destroy)
{
    if (closing_)
        return;
    // Set before the signal and close(), so a listener that calls closeWith() again returns at
    // once and closed() is not sent twice.
    closing_ = true;
    flushSave();
    emit closed(id_, destroy);
    close();
}

void PasterWindow::closeEvent(QCloseEvent* event)
{
    // A close that did not come through closeWith(), such as one from the window manager, has not
    // flushed the state yet.
    flushSave();
    if (shadow_)
        shadow_->hide();
    QWidget::closeEvent(event);
}

} // namespace kv
