/*
 * Builds the enlarged view as a device-pixel image by writing its scan lines directly, then draws
 * it with the coordinates and colour text in logical pixels. The widget's setters store the
 * capture, cursor and colour format and request a repaint; paintEvent() hands them to
 * paintMagnifier(), which can serve another painter just as well. The painted colour and colorAt()
 * both come from captureColorAt(), so they agree. The size label is independent of all this: it
 * formats a rectangle and emits a signal when pressed.
 */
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

// Qt hands a blend of 96 or more scanlines to its thread pool; for an
// area this small waking the pool costs more than the blend (milliseconds on
// a busy machine). Bands of 64 device rows stay on the painting thread.
constexpr int kBandRows = 64;

// c drawn over r of an RGB32 image, directly.
void blendRect(QImage& image, const QRect& r, const QColor& c)
{
    // Clipping to the image keeps scanLine() and the column index in range; an empty intersection
    // runs no loop.
    const QRect area = r.intersected(image.rect());
    const int a = c.alpha();
    const int sr = c.red() * a, sg = c.green() * a, sb = c.blue() * a;
    // Adding 127 rounds to the nearest value: white at alpha 40 over a channel of 100 gives (10200
    // + 21500 + 127) / 255 = 124.
    const auto mix = [a](int src, int dst) { return (src + dst * (255 - a) + 127) / 255; };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            px[x] = qRgb(mix(sr, qRed(px[x])), mix(sg, qGreen(px[x])), mix(sb, qBlue(px[x])));
    }
}

// A ring of width w just inside r.
void fillRing(QImage& image, const QRect& r, int w, const QColor& c)
{
    blendRect(image, QRect(r.left(), r.top(), r.width(), w), c);
    blendRect(image, QRect(r.left(), r.bottom() - w + 1, r.width(), w), c);
    // The side strips leave out the corners, which would otherwise be blended twice and come out
    // stronger with a translucent colour.
    blendRect(image, QRect(r.left(), r.top() + w, w, r.height() - 2 * w), c);
    blendRect(image, QRect(r.right() - w + 1, r.top() + w, w, r.height() - 2 * w), c);
}

// Every source pixel as a block x block square, written directly: Qt's
// scaled drawImage hands even this small image to its thread pool, which
// costs milliseconds on a busy machine. Outside the capture stays black.
void fillBlocks(QImage& view, const QImage& capture, QPoint source, int block)
{
    // Captures are RGB32; another format is converted for the square only.
    QImage square;
    const QImage* rgb = &capture;
    if (!capture.isNull() && capture.format() != QImage::Format_RGB32 && capture.format() != QImage::Format_ARGB32) {
        square = capture.copy(QRect(source, QSize(kMagnifierSource, kMagnifierSource)))
                     .convertToFormat(QImage::Format_RGB32);
        rgb = &square;
        // The copied square begins at the old source point, so reading restarts at its origin.
        source = QPoint(0, 0);
    }
    for (int j = 0; j < kMagnifierSource; ++j) {
        const int sy = source.y() + j;
        const bool rowInside = sy >= 0 && sy < rgb->height();
        const auto* in = rowInside ? reinterpret_cast<const QRgb*>(rgb->constScanLine(sy)) : nullptr;
        auto* out = reinterpret_cast<QRgb*>(view.scanLine(j * block));
        for (int i = 0; i < kMagnifierSource; ++i) {
            const int sx = source.x() + i;
            // Setting the top byte makes the pixel opaque, so alpha in an ARGB32 capture has no
            // effect here.
            const QRgb c = in && sx >= 0 && sx < rgb->width() ? (in[sx] | 0xFF000000u) : 0xFF000000u;
            std::fill_n(out + i * block, block, c);
        }
        // Only the first device row of each block is computed; the others are copies of it.
        for (int dy = 1; dy < block; ++dy)
            std::copy_n(out, view.width(), reinterpret_cast<QRgb*>(view.scanLine(j * block + dy)));
    }
}

// The enlarged view in device pixels, so that every block and line lands on
// whole pixels whatever the ratio: source pixels become blocks of
// round(4 x ratio), lines are round(ratio) wide.
QImage renderView(const QImage& capture, const QRect& captureRect, QPoint cursor, qreal ratio)
{
    const int block = std::max(1, roundHalfAwayFromZero(kMagnifierZoom * ratio));
    const int line = std::max(1, roundHalfAwayFromZero(ratio));
    QImage view(kMagnifierSource * block, kMagnifierSource * block, QImage::Format_RGB32);
    // Starting 15 pixels up and left puts the cursor's pixel in block 15 of 0 to 29, the one the
    // crosshair and ring mark below.
    fillBlocks(view, capture, cursor - captureRect.topLeft() - QPoint(15, 15), block);
    for (int k = 1; k < kMagnifierSource; ++k) {
        blendRect(view, QRect(k * block, 0, line, view.height()), kGrid);
        blendRect(view, QRect(0, k * block, view.width(), line), kGrid);
    }

    const QColor accent = theme::accent();
    const QRect box(15 * block, 15 * block, block, block);
    const int centre = (block - line + 1) / 2;
    blendRect(view, QRect(0, box.top() + centre, view.width(), line), accent);
    blendRect(view, QRect(box.left() + centre, 0, line, view.height()), accent);
    // Growing the box by one line width puts the ring around the cursor's block instead of over
    // its edge.
    fillRing(view, box.adjusted(-line, -line, line, line), line, accent);
    fillRing(view, view.rect(), line, kFrame);
    // With the ratio set, drawImage lays 180 device pixels at 1.5 out as 120 logical ones.
    view.setDevicePixelRatio(ratio);
    return view;
}

} // namespace

QColor captureColorAt(const QImage& capture, const QRect& captureRect, QPoint physical)
{
    const QPoint at = physical - captureRect.topLeft();
    // A null image has no valid point, so it also ends here.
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
    // Rounded down to stay within the limit: at 1.5 a band is 42 logical rows, which is 63 device
    // rows.
    const int bandLogical = std::max(1, int(kBandRows / ratio));
    for (int y = 0; y < kMagnifierSize.height(); y += bandLogical)
        painter.fillRect(QRect(0, y, kMagnifierSize.width(), std::min(bandLogical, kMagnifierSize.height() - y)),
                         kBackground);

    // At ratio 1.1, for example, 4.4 rounds to 4 device pixels and the margin becomes about 3.64
    // logical.
    const qreal margin = roundHalfAwayFromZero(4 * ratio) / ratio; // on a whole device pixel
    const QImage view = renderView(capture, captureRect, cursor, ratio);
    // The source rectangle counts device pixels but the target position is logical, hence y /
    // ratio.
    for (int y = 0; y < view.height(); y += kBandRows)
        painter.drawImage(QPointF(margin, margin + y / ratio), view,
                          QRectF(0, y, view.width(), std::min(kBandRows, view.height() - y)));

    // The text area under the view, in logical pixels.
    const int viewBottom = 4 + kMagnifierSource * kMagnifierZoom - 1;
    // The view's nominal last row is 123, so the text takes rows 124 to 159 and leaves 4 below it.
    const QRect text(4, viewBottom + 1, kMagnifierSize.width() - 8, 36);
    const int lineHeight = painter.fontMetrics().height();
    painter.setPen(Qt::white);
    painter.drawText(QRect(text.left(), text.top() + 2, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1, %2").arg(cursor.x()).arg(cursor.y()));

    const QColor color = captureColorAt(capture, captureRect, cursor);
    // Outside the capture the swatch and colour text are left out, while the coordinates above are
    // still drawn.
    if (color.isValid()) {
        const QRect row(text.left(), text.top() + lineHeight + 2, text.width(), lineHeight);
        const QRect swatch(row.left(), row.top() + (row.height() - 10) / 2, 10, 10);
        painter.fillRect(swatch, color);
        painter.setPen(kSwatchOutline);
        // A one-pixel outline extends past the rectangle's width and height by one, so shrinking
        // it keeps the outline on the swatch.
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
    // Mouse events pass through to whatever lies beneath, even when the magnifier covers the
    // cursor.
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
    // Reserves room for four-digit values, so the label keeps its width as the numbers change; 12
    // is the style's 6px padding on both sides.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("8888, 8888  8888 x 8888")) + 12);
}

void SizeLabel::setRect(const QRect& r)
{
    const QString t = QStringLiteral("%1, %2  %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    if (t == text())
        return;
    setText(t);
    // The target size is the hint raised to the minimum, so a text shorter than the reserved width
    // causes no resize.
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

#include "moc_Magnifier.cpp"
