/*
 * Draws up to two things from one LongShotPicture: the stitched result scaled into the selection,
 * and the live preview in a panel whose place comes from previewPanel(). The two are tested
 * separately, and a null pointer or null image leaves its part out. The notice belongs to the
 * panel, so it appears only along with a preview. The painter's state is saved first and restored
 * at the end.
 */
#include "snip/LongShotPainter.h"

#include "platform/Screens.h"
#include "snip/LongShotGeometry.h"

#include <QPainter>

#include <algorithm>

namespace kv::snip {

namespace {

constexpr int kNoticePadding = 6;

// A dark box across the bottom of the area, the text wrapped in white.
void paintNotice(QPainter& p, const QRect& area, const QString& text)
{
    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    const QRect textArea = area.adjusted(kNoticePadding, 0, -kNoticePadding, 0);
    // Measured with the same width and wrapping as the final drawText, so the box fits its lines;
    // a notice taller than the area is held to the area's height.
    const QRect needed = p.fontMetrics().boundingRect(textArea, Qt::AlignHCenter | Qt::TextWordWrap, text);
    const int h = std::min(area.height(), needed.height() + 2 * kNoticePadding);
    const QRect box(area.left(), area.bottom() - h + 1, area.width(), h);
    p.fillRect(box, QColor(32, 32, 32));
    p.setPen(Qt::white);
    p.drawText(box.adjusted(kNoticePadding, 0, -kNoticePadding, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
}

} // namespace

void paintLongShot(QPainter& p, const LongShotPicture& pic)
{
    p.save();
    // The panel lies beside the selection, where a clip left on the painter could cut it off.
    p.setClipping(false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRect& s = pic.selection;
    if (pic.result && !pic.result->isNull()) {
        p.fillRect(s, QColor(32, 32, 32, 255));
        const QSize size = pic.result->size();
        p.drawImage(fittedRect(size, s), *pic.result, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    if (pic.scrolling && pic.preview && !pic.preview->isNull()) {
        const double q = pic.preview->devicePixelRatio();
        const int pw = roundHalfAwayFromZero(pic.preview->width() / q);
        const int ph = roundHalfAwayFromZero(pic.preview->height() / q);
        const QRect panel = previewPanel(s, pic.overlay, QSize(pw, ph));
        const int h = panel.height() - 4;
        p.fillRect(panel, Qt::white);
        // When the panel is too short the top rows are dropped: a preview 600 logical rows high at
        // ratio 2 with h = 400 starts at device row (600 - 400) * 2 = 400.
        const int fromRow = std::max(0, roundHalfAwayFromZero((ph - h) * q));
        const QRect source(0, fromRow, pic.preview->width(), pic.preview->height() - fromRow);
        p.drawImage(QRect(panel.left() + 2, panel.top() + 2, pw, h), *pic.preview, source);
        p.setPen(QPen(pic.border, 2));
        p.setBrush(Qt::NoBrush);
        // A 2-wide pen straddles its path, so insetting by 1 keeps the stroke within the panel's
        // outer 2 pixels.
        p.drawRect(panel.adjusted(1, 1, -1, -1));
        if (!pic.notice.isEmpty())
            paintNotice(p, panel.adjusted(2, 2, -2, -2), pic.notice);
    }
    p.restore();
}

} // namespace kv::snip
