#include "snip/Magnifier.h"

#include "platform/Screens.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kv {

namespace {

const QColor kBackground(0, 0, 0, 200);
const QColor kGrid(255, 255, 255, 40);
const QColor kFrame(255, 255, 255, 120);
const QColor kSwatchOutline(255, 255, 255, 160);

// A ring of width w just inside r.
void fillRing(QPainter& p, const QRect& r, int w, const QColor& c)
{
    p.fillRect(QRect(r.left(), r.top(), r.width(), w), c);
    p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), c);
    p.fillRect(QRect(r.left(), r.top(), w, r.height()), c);
    p.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), c);
}

// The enlarged view in device pixels, so that every block and line lands on
// whole pixels whatever the ratio: source pixels become blocks of
// round(4 x ratio), lines are round(ratio) wide.
QImage renderView(const QImage& capture, const QRect& captureRect, QPoint cursor, qreal ratio)
{
    const int block = std::max(1, roundHalfAwayFromZero(kMagnifierZoom * ratio));
    const int line = std::max(1, roundHalfAwayFromZero(ratio));
    QImage view(kMagnifierSource * block, kMagnifierSource * block, QImage::Format_ARGB32_Premultiplied);
    view.fill(Qt::black);
    QPainter p(&view);

    const QRect source(cursor - captureRect.topLeft() - QPoint(15, 15), QSize(kMagnifierSource, kMagnifierSource));
    if (!capture.isNull() && source.intersects(capture.rect())) {
        QImage pixels = capture.copy(source); // outside the capture comes out black
        pixels.setDevicePixelRatio(1.0);
        p.drawImage(view.rect(), pixels);
    }
    for (int k = 1; k < kMagnifierSource; ++k) {
        p.fillRect(QRect(k * block, 0, line, view.height()), kGrid);
        p.fillRect(QRect(0, k * block, view.width(), line), kGrid);
    }

    const QColor accent = theme::accent();
    const QRect box(15 * block, 15 * block, block, block);
    const int centre = (block - line + 1) / 2;
    p.fillRect(QRect(0, box.top() + centre, view.width(), line), accent);
    p.fillRect(QRect(box.left() + centre, 0, line, view.height()), accent);
    fillRing(p, box.adjusted(-line, -line, line, line), line, accent);
    fillRing(p, view.rect(), line, kFrame);
    p.end();
    view.setDevicePixelRatio(ratio);
    return view;
}

} // namespace

QColor captureColorAt(const QImage& capture, const QRect& captureRect, QPoint physical)
{
    const QPoint at = physical - captureRect.topLeft();
    if (!capture.valid(at))
        return QColor();
    return capture.pixelColor(at);
}

QString colorText(const QColor& color, bool hex)
{
    if (!color.isValid())
        return QString();
    if (hex)
        return color.name(QColor::HexRgb).toUpper();
    return QStringLiteral("rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

void paintMagnifier(QPainter& painter, const QImage& capture, const QRect& captureRect, QPoint cursor, bool hexColor,
                    qreal ratio)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.fillRect(QRect(QPoint(0, 0), kMagnifierSize), kBackground);

    const qreal margin = roundHalfAwayFromZero(4 * ratio) / ratio; // on a whole device pixel
    painter.drawImage(QPointF(margin, margin), renderView(capture, captureRect, cursor, ratio));

    // The text area under the view, in logical pixels.
    const int viewBottom = 4 + kMagnifierSource * kMagnifierZoom - 1;
    const QRect text(4, viewBottom + 1, kMagnifierSize.width() - 8, 36);
    const int lineHeight = painter.fontMetrics().height();
    painter.setPen(Qt::white);
    painter.drawText(QRect(text.left(), text.top() + 2, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1, %2").arg(cursor.x()).arg(cursor.y()));

    const QColor color = captureColorAt(capture, captureRect, cursor);
    if (color.isValid()) {
        const QRect row(text.left(), text.top() + lineHeight + 2, text.width(), lineHeight);
        const QRect swatch(row.left(), row.top() + (row.height() - 10) / 2, 10, 10);
        painter.fillRect(swatch, color);
        painter.setPen(kSwatchOutline);
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::white);
        painter.drawText(row.adjusted(swatch.width() + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         colorText(color, hexColor));
    }
    painter.restore();
}

Magnifier::Magnifier(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kMagnifierSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Magnifier::setCapture(const CaptureResult& capture)
{
    image_ = capture.image;
    imageRect_ = capture.rect;
    update();
}

void Magnifier::setCursorPos(QPoint physical)
{
    if (physical == cursorPos_)
        return;
    cursorPos_ = physical;
    update();
}

void Magnifier::setHexColor(bool on)
{
    if (on == hexColor_)
        return;
    hexColor_ = on;
    update();
}

QColor Magnifier::colorAt() const
{
    return captureColorAt(image_, imageRect_, cursorPos_);
}

QString Magnifier::colorText() const
{
    return kv::colorText(colorAt(), hexColor_);
}

void Magnifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintMagnifier(painter, image_, imageRect_, cursorPos_, hexColor_, devicePixelRatioF());
}

SizeLabel::SizeLabel(QWidget* parent)
    : QLabel(parent)
{
    setStyleSheet(QStringLiteral(
        "background: rgba(0,0,0,180); color: white; padding: 2px 6px; border-radius: 3px;"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Click to set an exact size"));
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("8888, 8888  8888 x 8888")) + 12);
}

void SizeLabel::setRect(const QRect& r)
{
    const QString t = QStringLiteral("%1, %2  %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    if (t == text())
        return;
    setText(t);
    if (size() != sizeHint().expandedTo(minimumSize()))
        adjustSize();
}

void SizeLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    event->accept();
    Q_EMIT clicked();
}

} // namespace kv
