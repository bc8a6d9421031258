#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QTransform>

class QGraphicsItem;
class QPainter;
class QStyleOptionGraphicsItem;
class QWidget;

namespace kv {

// The pixels of one annotation as the scene's layer shows them, kept while
// the annotation and the way it maps to device pixels stay the same, so a
// repaint copies them instead of stroking the annotation again. Only for
// an annotation painted in one drawing step with source-over (a stroke or
// an effect): copying such pixels over the layer gives exactly what
// painting it there gives, at every ratio.
class ItemPaintCache {
public:
    // The largest picture kept, in device pixels (16 MB).
    static constexpr qsizetype kMaxPixels = qsizetype(1) << 22;

    // Paints item into the layer painter (whose world transform maps
    // scene to layer pixels) from the kept pixels; when they are missing
    // or were made for another mapping or size, makes them first if
    // mayCreate and the item painted the same way last time. False when
    // item must be painted directly instead. Only the kept pixels within
    // needed (the layer's pixels) are laid.
    bool paint(QPainter* layer, QGraphicsItem* item, const QStyleOptionGraphicsItem* option, QWidget* widget,
               bool mayCreate, const QRect& needed);
    // Drops the kept pixels, or only those of itemRect (item coordinates),
    // which the next paint makes anew.
    void invalidate();
    void invalidate(const QRectF& itemRect);
    qsizetype bytes() const { return image_.sizeInBytes(); }

private:
    void paintPart(QGraphicsItem* item, const QRect& part, const QStyleOptionGraphicsItem* option, QWidget* widget,
                   QPainter* layer);

    QImage image_;
    QTransform key_;  // item to device pixels, less its whole-pixel translation
    QRectF bounds_;   // the item's bounding rect the pixels were made for
    QRect rect_;      // image_'s place under key_
    QList<QRectF> dirty_;
    bool changed_ = true; // invalidated since the last paint
};

} // namespace kv
