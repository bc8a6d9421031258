/*
 * Draws the cards of the history grid and finds, makes and stores the small images shown on them.
 * The delegate reads the caption, icon and size text from the item and takes its colours from the
 * option's palette. Thumbnails come from readThumbResult, which looks for a stored one and reads
 * the full image's dimensions, or from historyThumbnail called with the full image, which scales
 * and stores a new one. Both are meant for the threads of thumbnailPool, while painting stays on
 * the GUI thread.
 */
#include "ui/HistoryCards.h"

#include "core/DurableFile.h"
#include "core/StoreWriter.h"
#include "core/WorkerPriority.h"
#include "ui/Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace kv {

namespace {

// Selection wins over hover. paint() also measures text contrast against this colour, so the fill
// has to be decided here alone.
QColor cardFill(const QStyleOptionViewItem& option)
{
    if (option.state & QStyle::State_Selected)
        return option.palette.color(QPalette::Highlight).lighter(160);
    if (option.state & QStyle::State_MouseOver)
        return option.palette.color(QPalette::AlternateBase);
    return option.palette.color(QPalette::Base);
}

void paintIcon(QPainter* painter, const QIcon& icon, const QRect& area)
{
    if (icon.isNull() || !area.isValid())
        return;
    // The icon may be smaller than the area, so it is centred: a 160 wide icon in a 172 wide area
    // starts 6 pixels in.
    const QSize size = icon.actualSize(area.size(), QIcon::Normal, QIcon::Off);
    const QRect target(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                       size.width(), size.height());
    icon.paint(painter, target, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}

} // namespace

CardDelegate::CardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect.adjusted(2, 2, -2, -2);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(cardFill(option));
    painter->setPen(QPen(option.palette.color(selected ? QPalette::Highlight : QPalette::Mid), 1));
    // The half-pixel inset centres the 1 wide pen on whole pixels, which keeps the antialiased
    // border sharp.
    painter->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

    // With h = 16 the icon area ends at r.bottom() - 42 and the text starts at r.bottom() - 40, so
    // the two never overlap.
    const int h = option.fontMetrics.height();
    const int textBlock = 2 * h + 4;
    paintIcon(painter, index.data(Qt::DecorationRole).value<QIcon>(), r.adjusted(6, 6, -6, -(2 * h + 10)));

    // The highlighted-text and placeholder colours are made for the full
    // highlight, not for its lighter card fill: on a selected card both
    // lines are darkened (or lightened) until they read at 4.5:1, with a
    // margin, as small text's thin strokes show lighter than their pen.
    constexpr double kSelectedTextRatio = 5.0;
    const auto ink = [&](QPalette::ColorRole role) {
        const QColor c = option.palette.color(role);
        return selected ? theme::legibleInk(c, cardFill(option), kSelectedTextRatio) : c;
    };
    const QRect text(r.left() + 6, r.bottom() - textBlock - 4, r.width() - 12, textBlock);
    painter->setPen(ink(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRect(text.left(), text.top(), text.width(), h), Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    const QString size = index.data(SizeRole).toString();
    // The size is unknown until the background read ends; its line stays reserved, so the caption
    // does not jump when it arrives.
    if (!size.isEmpty()) {
        painter->setPen(ink(QPalette::PlaceholderText));
        painter->drawText(QRect(text.left(), text.top() + h, text.width(), h), Qt::AlignCenter, size);
    }
    painter->restore();
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return option.rect.size();
}

QString thumbnailPath(const QString& dir, const QString& id)
{
    return dir + QLatin1Char('/') + id + QStringLiteral("/thumb.png");
}

QImage fitThumbnail(const QImage& image, int size)
{
    if (image.isNull() || size <= 0)
        return QImage();
    if (image.width() <= size && image.height() <= size)
        return image;
    // A 1920 x 1080 image with size 160 becomes 160 x 90.
    QImage scaled = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // scaled() carries over the source's pixel ratio; at 2.0 the 160 pixels would count as 80.
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

QImage historyThumbnail(const QString& dir, const QString& id, const QImage& full, StoreWriter* writer)
{
    const QString path = thumbnailPath(dir, id);
    if (QFileInfo::exists(path)) {
        QImage stored(path);
        // An unreadable file is treated like a missing one and replaced below if there is a full
        // image.
        if (!stored.isNull())
            return stored;
    }
    if (full.isNull())
        return QImage();
    const QImage t = fitThumbnail(full, kThumbnailSize);
    // Only into a folder that is still there: the entry may have been
    // deleted meanwhile, and a new folder would outlive it.
    if (!t.isNull() && QFileInfo(path).dir().exists())
        writeStoredFile(writer, path, encodePng(t), "history");
    return t;
}

ThumbResult readThumbResult(const QString& dir, const QString& id, const QString& imagePath)
{
    ThumbResult result;
    result.thumbnail = historyThumbnail(dir, id, QImage());
    if (!imagePath.isEmpty()) {
        QImageReader reader(imagePath);
        result.sourceSize = reader.size();
    }
    return result;
}

QThreadPool* thumbnailPool()
{
    static QThreadPool pool;
    static const bool made = [] {
        // 2 cores give 0, raised to 1; 8 give 2; 16 give 4, cut to 2.
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 4, 1, 2));
        return true;
    }();
    Q_UNUSED(made);
    return &pool;
}

} // namespace kv

#include "moc_HistoryCards.cpp"
