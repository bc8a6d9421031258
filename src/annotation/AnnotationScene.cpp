#include "annotation/AnnotationScene.h"

#include "annotation/AnnotationDocument.h"
#include "annotation/AnnotationItem.h"
#include "annotation/DocumentLimits.h"
#include "annotation/LargeImage.h"
#include "annotation/PictureTurn.h"
#include "annotation/StrokeItems.h"
#include "core/Log.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kv {

AnnotationScene::AnnotationScene(QObject* parent)
    : QGraphicsScene(parent)
{
    layerRelease_.setSingleShot(true);
    layerRelease_.setInterval(2000);
    connect(&layerRelease_, &QTimer::timeout, this, [this] { layerBuffer_ = QImage(); });
    layerCacheRelease_.setSingleShot(true);
    layerCacheRelease_.setInterval(30000);
    connect(&layerCacheRelease_, &QTimer::timeout, this, [this] { layerCache_.release(); });
}

AnnotationScene::~AnnotationScene()
{
    // Items deleted with the scene report to it while it is still whole.
    clear();
}

void AnnotationScene::setLayerCacheEnabled(bool enabled)
{
    layerCacheEnabled_ = enabled;
    layerCache_.release();
    update();
}

void AnnotationScene::annotationChanged(const QRectF& sceneRect)
{
    layerCache_.invalidate(sceneRect);
    // Qt's own repaint of a hidden or restacked item can fall a column
    // short in a turned view, as for a moved one.
    repaintInViews(sceneRect);
}

void AnnotationScene::annotationGeometryChanging(AnnotationItem* item)
{
    layerCache_.invalidate(item->sceneBoundingRect());
    repaintInViews(item->sceneBoundingRect());
    moving_.insert(item);
}

void AnnotationScene::annotationLeaving(AnnotationItem* item)
{
    layerCache_.invalidate(item->sceneBoundingRect());
    repaintInViews(item->sceneBoundingRect());
    moving_.remove(item);
}

void AnnotationScene::repaintInViews(const QRectF& sceneRect)
{
    // Qt repaints an item's old area rounded inwards in a mirrored view,
    // leaving a column of its edge on screen: the whole device pixels
    // around it are repainted too.
    for (QGraphicsView* view : views()) {
        const QRectF area = view->viewportTransform().mapRect(sceneRect);
        if (area.isValid() && area.width() < 1e6 && area.height() < 1e6)
            view->viewport()->update(area.toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

void AnnotationScene::annotationDeleted(AnnotationItem* item)
{
    layerCache_.invalidateAll();
    moving_.remove(item);
}

QImage AnnotationScene::effectTile(const EffectTileKey& key) const
{
    const auto it = effectTiles_.find(key);
    return it == effectTiles_.end() ? QImage() : it->second;
}

void AnnotationScene::keepEffectTile(const EffectTileKey& key, const QImage& tile)
{
    if (effectTilesShared_)
        effectTiles_[key] = tile;
}

QGraphicsPixmapItem* AnnotationScene::backgroundItem() const
{
    for (QGraphicsItem* item : items(Qt::AscendingOrder)) {
        if (item->type() == QGraphicsPixmapItem::Type)
            return static_cast<QGraphicsPixmapItem*>(item);
    }
    return nullptr;
}

void AnnotationScene::setBackground(const CaptureResult& capture, double ratio)
{
    ratio_ = usableRatio(ratio);
    background_ = capture.image;
    background_.setDevicePixelRatio(ratio_);
    backgroundRect_ = capture.rect;
    const double r = ratio_;
    setSceneRect(0, 0, background_.width() / r, background_.height() / r);

    QGraphicsPixmapItem* item = backgroundItem();
    if (!item) {
        item = new QGraphicsPixmapItem;
        item->setZValue(-1);
        item->setPos(0, 0);
        item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
        item->setTransformationMode(Qt::SmoothTransformation);
        addItem(item);
    }
    QPixmap pixmap = QPixmap::fromImage(background_);
    pixmap.setDevicePixelRatio(r);
    item->setPixmap(pixmap);

    // Their cached effect was made from the old picture.
    for (QGraphicsItem* annotation : annotationItems()) {
        if (auto* pixelate = dynamic_cast<PixelateItem*>(annotation))
            pixelate->invalidateCache();
    }
    layerCache_.invalidateAll();
    update();
}

QList<QGraphicsItem*> AnnotationScene::annotationItems() const
{
    QList<QGraphicsItem*> result;
    for (QGraphicsItem* item : items(Qt::AscendingOrder)) {
        if (item->type() == AnnotationItem::Type)
            result.append(item);
    }
    return result;
}

QImage AnnotationScene::renderImage(const QRect& rect)
{
    const double r = ratio_;
    if (rect.isNull() && !background_.isNull()) {
        // The whole picture at its own pixel size: the scene rect scaled
        // back can round one pixel past it at fractional ratios.
        const QRectF whole = sceneRect();
        QImage image = newLargeImage(background_.size(), QImage::Format_ARGB32_Premultiplied);
        renderInto(image, QRectF(QPointF(0, 0), whole.size()), whole, r);
        return image;
    }
    const QRect area = rect.isNull() ? sceneRect().toRect() : rect;
    if (area.isEmpty())
        return QImage();
    QImage image(scaledSize(area.size(), r), QImage::Format_ARGB32_Premultiplied);
    renderInto(image, QRectF(0, 0, area.width(), area.height()), area, r);
    return image;
}

QImage AnnotationScene::renderRegion(const QRectF& source, const QSize& target)
{
    if (source.isEmpty() || target.isEmpty())
        return QImage();
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    renderInto(image, QRectF(QPointF(0, 0), QSizeF(target)), source, 1.0);
    return image;
}

QImage AnnotationScene::renderTurned(const QTransform& turn)
{
    if (background_.isNull())
        return QImage();
    // QImage::trueMatrix moves the turned picture back to the origin.
    const QTransform device = QImage::trueMatrix(turn, background_.width(), background_.height());
    const QRect turned = device.mapRect(QRectF(background_.rect())).toAlignedRect();
    QImage image = newLargeImage(turned.size(), QImage::Format_ARGB32_Premultiplied);
    // The picture's pixels are written straight into place: a painter
    // turning 33 MB through its transformed-image path took most of the
    // render.
    QGraphicsPixmapItem* picture = backgroundItem();
    const bool written = picture && picture->isVisible() && picture->sceneTransform().isIdentity()
        && writeTurnedPicture(background_, image, device);
    const QRectF whole = sceneRect();
    pictureWritten_ = written;
    renderInto(image, QRectF(QPointF(0, 0), whole.size()), whole, ratio_, device);
    pictureWritten_ = false;
    return image;
}

void AnnotationScene::renderInto(QImage& image, const QRectF& target, const QRectF& source, double scale,
                                 const QTransform& device)
{
    // An opaque picture covering the whole image paints every pixel: a
    // transparent fill first would only touch 4 bytes a pixel once more.
    const bool covered = pictureWritten_
        || (!background_.hasAlphaChannel() && backgroundItem() && backgroundItem()->isVisible()
        && source == sceneRect() && target == QRectF(QPointF(0, 0), source.size())
        && image.size() == device.mapRect(QRectF(background_.rect())).toAlignedRect().size());
    if (!covered)
        image.fill(Qt::transparent);
    // Selection frames must not reach output images.
    const QList<QGraphicsItem*> selected = selectedItems();
    if (!selected.isEmpty())
        clearSelection();
    rendering_ = true;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setTransform(device);
    painter.scale(scale, scale);
    render(&painter, target, source, Qt::IgnoreAspectRatio);
    rendering_ = false;
    painter.end();
    for (QGraphicsItem* item : selected)
        item->setSelected(true);
    image.setDevicePixelRatio(ratio_);
}

QJsonArray AnnotationScene::toJson() const
{
    QJsonArray array;
    for (QGraphicsItem* item : annotationItems())
        array.append(static_cast<AnnotationItem*>(item)->toJson());
    return array;
}

void AnnotationScene::fromJson(const QJsonArray& array)
{
    for (QGraphicsItem* item : annotationItems()) {
        removeItem(item);
        delete item;
    }
    const QRectF bounds = storedBounds(sceneRect());
    DocumentBudget budget;
    qsizetype left = 0;
    for (const QJsonValue& value : array) {
        AnnotationItem* item = itemFromJson(boundStoredItem(value.toObject(), bounds));
        if (!item)
            continue;
        if (budget.take(item)) {
            addItem(item);
        } else {
            delete item;
            ++left;
        }
    }
    if (left > 0)
        logWarning("annotation", QStringLiteral("annotation document too large to paint: %1 of %2 annotations left out")
                                     .arg(left)
                                     .arg(array.size()));
    layerCache_.invalidateAll();
    update();
}

namespace {

// The pixels kept for the annotations one paint shows, at most.
constexpr qsizetype kMaxKeptPaintBytes = qsizetype(256) << 20;

ItemPaintCache* paintCacheOf(QGraphicsItem* item)
{
    return item->type() == AnnotationItem::Type ? static_cast<AnnotationItem*>(item)->paintCache() : nullptr;
}

void paintItem(QPainter* painter, QGraphicsItem* item, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    painter->save();
    painter->setWorldTransform(item->sceneTransform(), true);
    item->paint(painter, option, widget);
    painter->restore();
}

// Device pixels a view's layer reaches left of the device. Qt's
// rasterizer gathers what lies left of an image into its first column, so
// an annotation crossing the device's left edge would cover that column
// otherwise than it covers the same pixel of its kept pixels.
constexpr int kLayerLeft = 2;

// The device's size in device pixels.
QSize deviceSize(const QPainter* painter, double r)
{
    const QPaintDevice* device = painter->device();
    return QSize(int(std::ceil(device->width() * r)), int(std::ceil(device->height() * r)));
}

// The device pixels the layer must cover: the items' bounds within the
// painter's clip, mapped to device pixels and cut to the device. Outside
// every item's bounds the layer would stay transparent.
QRect layerRect(QPainter* painter, int first, int count, QGraphicsItem* items[], double r)
{
    QRectF area;
    for (int i = first; i < count; ++i)
        area |= items[i]->sceneBoundingRect();
    const QRectF clip = painter->hasClipping() ? painter->clipBoundingRect() : QRectF();
    if (!clip.isEmpty())
        area &= clip;
    const QRectF mapped = painter->worldTransform().mapRect(area);
    // Antialiased edges reach a little past an item's bounds, as the kept
    // layer paints them.
    const QRect pixels = QRectF(mapped.topLeft() * r, mapped.size() * r).toAlignedRect().adjusted(-2, -2, 2, 2);
    if (!painter->device())
        return pixels;
    return pixels & QRect(QPoint(0, 0), deviceSize(painter, r));
}

// Qt hands a blend of 96 or more scan lines to its thread pool, whose
// wake-up costs more than the blend of a layer on a busy machine. Bands
// of 64 device rows stay on the painting thread.
constexpr int kBandRows = 64;

// layer from its pixel from over the device pixels p, its rows drawn
// band by band.
void drawInBands(QPainter* painter, const QRect& p, const QImage& layer, double r, QPoint from = QPoint())
{
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int y = 0; y < p.height(); y += kBandRows) {
        const int rows = std::min(kBandRows, p.height() - y);
        const QRectF target(p.x() / r, (p.y() + y) / r, p.width() / r, rows / r);
        painter->drawImage(target, layer, QRectF(from.x(), from.y() + y, p.width(), rows));
    }
    painter->restore();
}

// The style option a view would give item for a paint of sceneArea, less
// the hover state: no annotation paints it, and telling it means a hit
// test of the item's outline (of a long stroke being drawn, milliseconds).
QStyleOptionGraphicsItem optionFor(const QGraphicsItem* item, const QRectF& sceneArea)
{
    QStyleOptionGraphicsItem option;
    option.state = QStyle::State_None;
    option.state.setFlag(QStyle::State_Enabled, item->isEnabled());
    option.state.setFlag(QStyle::State_Selected, item->isSelected());
    option.state.setFlag(QStyle::State_HasFocus, item->hasFocus());
    option.rect = item->boundingRect().toAlignedRect();
    option.exposedRect = item->boundingRect();
    if (item->flags() & QGraphicsItem::ItemUsesExtendedStyleOption)
        option.exposedRect &= item->mapFromScene(sceneArea).boundingRect();
    return option;
}

} // namespace

void AnnotationScene::paintPictureExactly(QPainter* painter, QGraphicsItem* item) const
{
    // Output images take every picture pixel as it is, also through a
    // quarter turn or a mirror, where filtering would shift colours.
    painter->save();
    painter->setWorldTransform(item->sceneTransform(), true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(sceneRect(), background_);
    painter->restore();
}

void AnnotationScene::drawItems(QPainter* painter, int count, QGraphicsItem* items[],
                                const QStyleOptionGraphicsItem options[], QWidget* widget)
{
    const auto forgetTiles = qScopeGuard([this] { effectTiles_.clear(); });
    // A transparent view over a host that paints the picture itself.
    const bool skipBackground = widget && widget->property("kv_skipBackground").toBool();
    int i = 0;
    for (; i < count && items[i]->zValue() < 0; ++i) {
        if (skipBackground || !items[i]->isVisible())
            continue;
        // Antialiased, the picture's last row and column come out partly
        // transparent at fractional ratios; a snip is opaque wherever the
        // screen was.
        const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, false);
        if (rendering_ && items[i] == backgroundItem()) {
            if (!pictureWritten_)
                paintPictureExactly(painter, items[i]);
        }
        else
            paintItem(painter, items[i], &options[i], widget);
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
    }
    const double r = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (layerCacheEnabled_ && widget && !rendering_ && painter->device()) {
        // The kept layer holds every annotation: the items the view hands
        // over can miss one whose area it repaints (a view turned half
        // way), so the whole device is laid from it, as far as the paint's
        // own clip lets it through.
        paintFromLayerCache(painter, QRect(QPoint(0, 0), deviceSize(painter, r)), r, widget);
        return;
    }
    if (i == count)
        return;
    const QRect p = layerRect(painter, i, count, items, r);
    if (p.isEmpty())
        return;

    // Annotations go into one transparent layer, so an eraser's clear
    // composition removes annotation pixels and never the picture. A view's
    // layer is painted at the view's own device pixels, as its kept layer
    // is; an image's only where the annotations are.
    const bool inView = widget && !rendering_;
    const QPoint origin = inView ? QPoint(-kLayerLeft, 0) : p.topLeft();
    QImage layer = inView ? deviceLayer(deviceSize(painter, r), p) : layerImage(p.size());
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter->renderHints());
        layerPainter.setWorldTransform(painter->worldTransform() * QTransform::fromScale(r, r)
                                       * QTransform::fromTranslate(-origin.x(), -origin.y()));
        // The exposed area Qt works out for an item can miss it in a view
        // that is turned: each gets the area this layer covers instead, as
        // a repaint of the kept layer gives it.
        const QRectF sceneArea =
            painter->worldTransform().inverted().mapRect(QRectF(p.x() / r, p.y() / r, p.width() / r, p.height() / r));
        std::vector<QStyleOptionGraphicsItem> own;
        own.reserve(std::size_t(count - i));
        for (int k = i; k < count; ++k)
            own.push_back(optionFor(items[k], sceneArea));
        paintAnnotations(&layerPainter, 0, count - i, items + i, own.data(), widget, p.translated(-origin));
    }

    drawInBands(painter, p, layer, r, p.topLeft() - origin);
}

void AnnotationScene::paintFromLayerCache(QPainter* painter, const QRect& p, double r, QWidget* widget)
{
    layerCache_.prepare(widget, painter->worldTransform(), r, deviceSize(painter, r));
    layerCacheRelease_.start();
    takePendingChanges();
    const QRegion stale = layerCache_.staleIn(p);
    if (!stale.isEmpty()) {
        repaintStale(stale, painter->renderHints(), widget);
        layerCache_.markFresh(stale);
    }
    drawInBands(painter, p, layerCache_.image(), r, p.topLeft());
}

void AnnotationScene::takePendingChanges()
{
    for (AnnotationItem* item : std::as_const(moving_))
        layerCache_.invalidate(item->sceneBoundingRect());
    moving_.clear();
    QGraphicsItem* focus = focusItem();
    const QRectF area = focus ? focus->topLevelItem()->sceneBoundingRect() : QRectF();
    layerCache_.invalidate(focusArea_);
    layerCache_.invalidate(area);
    focusArea_ = area;
}

void AnnotationScene::repaintStale(const QRegion& stale, QPainter::RenderHints hints, QWidget* widget)
{
    const QTransform toDevice = layerCache_.world() * QTransform::fromScale(layerCache_.ratio(), layerCache_.ratio());
    const QRectF sceneArea = toDevice.inverted().mapRect(QRectF(stale.boundingRect()));
    std::vector<QGraphicsItem*> shown;
    std::vector<QStyleOptionGraphicsItem> options;
    bool background = true; // the items below the first one of z 0 or more
    for (QGraphicsItem* item : items(sceneArea, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder)) {
        background = background && item->zValue() < 0;
        const QRect bounds = toDevice.mapRect(item->sceneBoundingRect()).toAlignedRect().adjusted(-2, -2, 2, 2);
        if (background || !stale.intersects(bounds))
            continue;
        shown.push_back(item);
        options.push_back(optionFor(item, sceneArea));
    }
    // Painted unclipped, as a paint of the whole layer would be: a clip on
    // each annotation's paint (mosaic and blur clip to their outline) cost
    // more than the paint, and a clip moves where Qt starts a thin line's
    // dashes and an effect tile's samples.
    QImage& kept = layerCache_.image();
    const QRect box = stale.boundingRect();
    QImage layer = deviceLayer(kept.size(), box);
    {
        QPainter painter(&layer);
        painter.setRenderHints(hints);
        painter.setWorldTransform(toDevice * QTransform::fromTranslate(kLayerLeft, 0));
        paintAnnotations(&painter, 0, int(shown.size()), shown.data(), options.data(), widget,
                         box.translated(kLayerLeft, 0));
    }
    for (const QRect& r : stale) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(kept.scanLine(y) + r.x() * 4, layer.constScanLine(y) + (r.x() + kLayerLeft) * 4,
                        std::size_t(r.width()) * 4);
    }
}

QImage AnnotationScene::deviceLayer(const QSize& device, const QRect& clear)
{
    const QSize size(device.width() + kLayerLeft, device.height());
    if (layerBuffer_.width() < size.width() || layerBuffer_.height() < size.height())
        layerBuffer_ = QImage(size.expandedTo(layerBuffer_.size()), QImage::Format_ARGB32_Premultiplied);
    layerRelease_.start();
    QImage image(layerBuffer_.bits(), size.width(), size.height(), layerBuffer_.bytesPerLine(),
                 QImage::Format_ARGB32_Premultiplied);
    const QRect rows = clear.translated(kLayerLeft, 0) & image.rect();
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        std::memset(image.scanLine(y) + rows.x() * 4, 0, std::size_t(rows.width()) * 4);
    return image;
}

QImage AnnotationScene::layerImage(const QSize& size)
{
    if (rendering_) {
        QImage image = newLargeImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    if (layerBuffer_.width() < size.width() || layerBuffer_.height() < size.height())
        layerBuffer_ = QImage(size.expandedTo(layerBuffer_.size()), QImage::Format_ARGB32_Premultiplied);
    layerRelease_.start();
    QImage image(layerBuffer_.bits(), size.width(), size.height(), layerBuffer_.bytesPerLine(),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void AnnotationScene::paintAnnotations(QPainter* layer, int first, int count, QGraphicsItem* items[],
                                       const QStyleOptionGraphicsItem options[], QWidget* widget, const QRect& needed)
{
    // The kept pixels of what this paint shows; more are made only while
    // they stay under the limit, and not for one-off renders.
    qsizetype keptBytes = 0;
    for (int k = first; k < count; ++k) {
        if (ItemPaintCache* cache = paintCacheOf(items[k]))
            keptBytes += cache->bytes();
    }
    const double scale = std::abs(layer->worldTransform().m11());
    for (int i = first; i < count; ++i) {
        if (!items[i]->isVisible())
            continue;
        ItemPaintCache* cache = paintCacheEnabled_ ? paintCacheOf(items[i]) : nullptr;
        if (cache && static_cast<AnnotationItem*>(items[i])->paintsInOneStep(scale)) {
            const qsizetype before = cache->bytes();
            const bool mayCreate = !rendering_ && keptBytes < kMaxKeptPaintBytes;
            if (cache->paint(layer, items[i], &options[i], widget, mayCreate, needed)) {
                keptBytes += cache->bytes() - before;
                continue;
            }
        }
        paintItem(layer, items[i], &options[i], widget);
    }
}

} // namespace kv

#include "moc_AnnotationScene.cpp"
