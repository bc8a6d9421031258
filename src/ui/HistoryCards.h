#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

class QThreadPool;

namespace kv {

class StoreWriter;

// Item data the history grid's cards read, beside the caption (display
// role) and the thumbnail (decoration role).
enum HistoryRole : int {
    IdRole = Qt::UserRole + 1,   // the entry id
    SizeRole = Qt::UserRole + 2, // "%1 x %2": the full image's size, once known
};

// Paints one history entry as a rounded card: the thumbnail centred above
// a caption line and a size line.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CardDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// One card's background read: the stored thumbnail (null when "thumb.png"
// is missing or broken) and the full image's size from its file header.
struct ThumbResult {
    QImage thumbnail;
    QSize sourceSize{-1, -1};
};

constexpr int kThumbnailSize = 160;

// dir + "/" + id + "/thumb.png"
QString thumbnailPath(const QString& dir, const QString& id);
// The image reduced into a size x size square (aspect kept, smooth), or
// unchanged when it already fits; null for a null image or size <= 0.
QImage fitThumbnail(const QImage& image, int size);
// The stored thumbnail, or one made from full and written beside it when
// there is none yet (nothing is written for a null full image), through
// writer when there is one.
QImage historyThumbnail(const QString& dir, const QString& id, const QImage& full, StoreWriter* writer = nullptr);
// Reads only; safe on any thread.
ThumbResult readThumbResult(const QString& dir, const QString& id, const QString& imagePath);

// The threads thumbnails are read and made on: at most two, below the GUI
// thread's priority, so that a grid filling in never starves the interface
// (or the X server) of a core.
QThreadPool* thumbnailPool();

} // namespace kv
