#include "annotation/StrokeItems.h"

#include "annotation/AnnotationDocument.h"
#include "annotation/AnnotationScene.h"
#include "annotation/TiledPaint.h"
#include "core/ScreenGeometry.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QSet>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace kv {

// --------------------------------------------------------------- PathItem

namespace {

ToolKind strokeKind(ToolKind kind)
{
    return kind == ToolKind::Marker || kind == ToolKind::Eraser ? kind : ToolKind::Pen;
}

} // namespace

PathItem::PathItem(ToolKind kind)
    : kind_(strokeKind(kind))
{
    updateFlags();
}

void PathItem::updateFlags()
{
    // The exposed area tells paint which pieces of the stroke to draw.
    setFlag(ItemUsesExtendedStyleOption, true);
    setFlag(ItemIsSelectable, kind_ != ToolKind::Eraser);
    setFlag(ItemIsMovable, false);
    setAcceptedMouseButtons(kind_ == ToolKind::Eraser ? Qt::NoButton : Qt::AllButtons);
}

void PathItem::addPoint(const QPointF& p)
{
    const QList<QPointF>& points = geometry_.points();
    if (!points.isEmpty() && QLineF(points.last(), p).length() < 1)
        return;
    // The reported bounds grow in steps of a quarter of the stroke's size,
    // so that most points change no geometry: a geometry change repaints
    // the item's whole area.
    // (QRectF::united and contains ignore empty rectangles: a stroke's box
    // starts as one point.)
    const QRectF& r = reserved_;
    const bool inside = p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
    if (points.isEmpty() || !inside) {
        // Only the new piece's pixels change (told below): the scene's kept
        // layer need not paint the grown box anew.
        QGraphicsItem::prepareGeometryChange();
        const QRectF grown = points.isEmpty()
            ? QRectF(p, p)
            : QRectF(QPointF(std::min(r.left(), p.x()), std::min(r.top(), p.y())),
                     QPointF(std::max(r.right(), p.x()), std::max(r.bottom(), p.y())));
        const double slack = points.isEmpty() ? 0.0 : std::max({32.0, grown.width() / 4, grown.height() / 4});
        reserved_ = grown.adjusted(-slack, -slack, slack, slack);
    }
    const QRectF changed = geometry_.append(p);
    invalidateShape();
    const double m = paintMargin();
    const QRectF area = changed.adjusted(-m, -m, m, m);
    paintCache_.invalidate(area);
    update(area);
}

void PathItem::finishStroke()
{
    prepareGeometryChange();
    reserved_ = geometry_.path().boundingRect();
    paintCache_.invalidate();
}

void PathItem::setPoints(const QList<QPointF>& points)
{
    prepareGeometryChange();
    geometry_.setPoints(points);
    pointsReplaced();
    reserved_ = geometry_.path().boundingRect();
    paintCache_.invalidate();
    invalidateShape();
    update();
}

double PathItem::penWidth() const
{
    const double w = strokeWidth(style_);
    return kind_ == ToolKind::Marker || kind_ == ToolKind::Eraser ? 3 * w : w;
}

bool PathItem::paintsInOneStep(double scale) const
{
    // A pen of one device pixel or less is drawn line by line, and where
    // the lines meet a pixel is blended twice.
    return kind_ != ToolKind::Eraser && !isSelected()
        && (dynamic_cast<const PixelateItem*>(this) || penWidth() * scale > 1.5);
}

double PathItem::paintMargin() const
{
    const double f = kind_ == ToolKind::Eraser && style_.squareBrush ? M_SQRT2 : 1.0;
    return penWidth() * 0.5 * f + 2;
}

void PathItem::setStyle(const Style& style)
{
    paintCache_.invalidate();
    applyStyle(style);
}

QRectF PathItem::boundingRect() const
{
    const double m = paintMargin();
    return reserved_.adjusted(-m, -m, m, m);
}

QPainterPath PathItem::shape() const
{
    if (kind_ == ToolKind::Eraser)
        return QPainterPath();
    return cachedShape([this] { return strokeShape(geometry_.path(), penWidth(), false); });
}

QRectF PathItem::exposedArea(const QStyleOptionGraphicsItem* option) const
{
    return option && (flags() & ItemUsesExtendedStyleOption) ? option->exposedRect : boundingRect();
}

QPainterPath PathItem::pathNear(const QRectF& exposed) const
{
    return geometry_.pathNear(exposed, paintMargin());
}

QPainterPath PathItem::squareAreaNear(const QRectF& exposed) const
{
    const double size = penWidth();
    const double half = size / 2 + 2;
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    for (const QPointF& c : geometry_.squareStamps(size)) {
        if (QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half).intersects(exposed))
            area.addRect(c.x() - size / 2, c.y() - size / 2, size, size);
    }
    return area;
}

void PathItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (geometry_.points().isEmpty())
        return;
    // Only the pieces near the exposed area: a new point repaints a small
    // area, and drawing the whole stroke there would cost its length. The
    // area grows by the margin the pieces reach beyond it (the exposed area
    // a scene gives can fall a pixel short of what it shows).
    const double m = paintMargin();
    const QRectF exposed = exposedArea(option).adjusted(-m, -m, m, m) & boundingRect();
    const QPointF anchor = boundingRect().topLeft();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(style_.color, penWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    auto drawPath = [this, &pen](QPainter* p, const QRectF& rect) {
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawPath(pathNear(rect));
    };

    if (kind_ == ToolKind::Eraser) {
        // Clears the layer the scene paints annotations into, never the picture.
        pen.setColor(Qt::black);
        if (style_.squareBrush) {
            paintTiled(painter, exposed, anchor, TileBlend::Erase, 1.0, [this](QPainter* p, const QRectF& rect) {
                p->fillPath(squareAreaNear(rect), Qt::black);
            });
        } else {
            paintTiled(painter, exposed, anchor, TileBlend::Erase, 1.0, drawPath);
        }
        return;
    }
    // A pen a device pixel wide or less is drawn line by line, each run of
    // pieces from its own start: drawn whole, it shows the same pixels
    // whichever part of it a paint exposes.
    if (kind_ == ToolKind::Pen && penWidth() * std::sqrt(std::abs(painter->worldTransform().determinant())) <= 1.5) {
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(geometry_.path());
        paintFrameIfSelected(painter);
        return;
    }
    if (kind_ == ToolKind::Marker) {
        QColor opaque = style_.color;
        opaque.setAlpha(255);
        pen.setColor(opaque);
        // One path at one opacity: where the stroke crosses itself it does
        // not get darker. A NaN alpha fails the comparison and draws nothing.
        const double alpha = style_.markerAlpha >= 0 ? std::min(style_.markerAlpha, 1.0) : 0.0;
        paintTiled(painter, exposed, anchor, TileBlend::Translucent, alpha, drawPath);
    } else {
        paintTiled(painter, exposed, anchor, TileBlend::Over, 1.0, drawPath);
    }
    paintFrameIfSelected(painter);
}

QJsonObject PathItem::strokeJson(ToolKind kind) const
{
    QJsonObject o = baseJson(kind);
    o.insert(QStringLiteral("points"), pointsToJson(geometry_.points()));
    return o;
}

QJsonObject PathItem::toJson() const
{
    return strokeJson(kind_);
}

void PathItem::readStroke(const QJsonObject& object)
{
    prepareGeometryChange();
    readPosAndStyle(object);
    setPoints(pointsFromJson(object.value(QStringLiteral("points"))));
}

void PathItem::fromJson(const QJsonObject& object)
{
    prepareGeometryChange();
    kind_ = strokeKind(kindFromName(object.value(QStringLiteral("kind")).toString()));
    updateFlags();
    readStroke(object);
}

// ----------------------------------------------------------- PixelateItem

namespace {

ToolKind effectKind(ToolKind kind)
{
    return kind == ToolKind::Blur ? ToolKind::Blur : ToolKind::Mosaic;
}

// Tiles of about this many device pixels a side: small enough that a long
// diagonal stroke keeps little beyond what it covers, large enough that a
// blur tile does not spend most of its work on its margin.
constexpr int kTileBase = 128;

// The extra picture pixels a blur piece reads on every side, so pieces
// computed separately join without seams.
int blurMargin(int radius)
{
    return 3 * radius + 1;
}

} // namespace

PixelateItem::PixelateItem(ToolKind kind)
    : PathItem(ToolKind::Pen)
    , effectKind_(effectKind(kind))
{
}

QJsonObject PixelateItem::toJson() const
{
    return strokeJson(effectKind_);
}

void PixelateItem::fromJson(const QJsonObject& object)
{
    effectKind_ = effectKind(kindFromName(object.value(QStringLiteral("kind")).toString()));
    readStroke(object);
    invalidateCache();
}

void PixelateItem::setStyle(const Style& style)
{
    PathItem::setStyle(style);
    invalidateCache();
}

void PixelateItem::invalidateCache()
{
    tiles_.clear();
    scanned_ = 0;
    backgroundKey_ = 0;
    paintCache()->invalidate();
    update();
}

void PixelateItem::pointsReplaced()
{
    scanned_ = 0;
}

QVariant PixelateItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    switch (change) {
    case ItemPositionHasChanged:
    case ItemTransformHasChanged:
    case ItemRotationHasChanged:
    case ItemScaleHasChanged:
    case ItemTransformOriginPointHasChanged:
        // The tiles are the picture's and stay; which of them lie under
        // the stroke, and the kept pixels, change.
        scanned_ = 0;
        paintCache()->invalidate();
        break;
    default:
        break;
    }
    return PathItem::itemChange(change, value);
}

QImage PixelateItem::sceneBackground() const
{
    if (const auto* s = qobject_cast<const AnnotationScene*>(scene()))
        return s->background();
    return QImage();
}

qsizetype PixelateItem::effectBytes() const
{
    qsizetype bytes = 0;
    for (const QImage& tile : tiles_)
        bytes += tile.sizeInBytes();
    return bytes;
}

int PixelateItem::mosaicCell(double ratio) const
{
    return mosaicBlockSize(clampedMosaicBlock(style_), penWidth(), ratio);
}

namespace {

int blurRadiusAt(const Style& style, double ratio)
{
    return std::max(1, int(std::lround(clampedBlurRadius(style) * ratio)));
}

} // namespace

int PixelateItem::tileSize() const
{
    if (effectKind_ == ToolKind::Mosaic) {
        // Whole cells per tile, so no cell is averaged twice.
        const int s = mosaicCell(effectRatio_);
        return alignUp(kTileBase, s);
    }
    return alignUp(std::max(kTileBase, 2 * blurMargin(blurRadiusAt(style_, effectRatio_))), kTileBase);
}

QList<QPoint> PixelateItem::tilesUnderStroke(const QRect& pictureRect, int tile, qsizetype from) const
{
    // Each piece of the smoothed path lies inside the box of three
    // consecutive points; grown by half the pen and the antialiasing
    // margin, the boxes cover every pixel the clip can show.
    const QList<QPointF>& pts = points();
    const double grow = std::max(penWidth(), 2.0) * 0.5 + 2;
    const QRectF picture(pictureRect);
    QSet<QPoint> seen;
    QList<QPoint> corners;
    for (qsizetype i = from; i < pts.size(); ++i) {
        // (QRectF::united ignores empty rectangles, so not with that.)
        const QPointF& a = pts[std::max<qsizetype>(i - 1, 0)];
        const QPointF& b = pts[i];
        const QPointF& c = pts[std::min(i + 1, pts.size() - 1)];
        const QPointF lo(std::min({a.x(), b.x(), c.x()}), std::min({a.y(), b.y(), c.y()}));
        const QPointF hi(std::max({a.x(), b.x(), c.x()}), std::max({a.y(), b.y(), c.y()}));
        const QRectF box = sceneTransform().mapRect(QRectF(lo, hi).adjusted(-grow, -grow, grow, grow));
        // Clip in floating point before converting, so far-away stored
        // coordinates never reach int arithmetic.
        const QRectF device =
            QRectF(box.x() * effectRatio_, box.y() * effectRatio_, box.width() * effectRatio_,
                   box.height() * effectRatio_)
                .intersected(picture);
        if (device.isEmpty())
            continue;
        const QRect pixels = device.toAlignedRect() & pictureRect;
        for (int y = alignDown(pixels.top(), tile); y <= pixels.bottom(); y += tile) {
            for (int x = alignDown(pixels.left(), tile); x <= pixels.right(); x += tile) {
                const QPoint corner(x, y);
                if (!seen.contains(corner)) {
                    seen.insert(corner);
                    corners.append(corner);
                }
            }
        }
    }
    return corners;
}

void PixelateItem::updateEffect(const QImage& background)
{
    const double ratio = pictureRatio(background);
    if (background.cacheKey() != backgroundKey_ || !qFuzzyCompare(ratio, effectRatio_)) {
        tiles_.clear();
        scanned_ = 0;
        effectRatio_ = ratio;
        backgroundKey_ = background.cacheKey();
    }
    if (background.isNull())
        return;
    const int tile = tileSize();
    const QRect picture = background.rect();
    // Only the points that arrived since the last scan, and the one before
    // them, whose box the newest point changed.
    const qsizetype from = std::max<qsizetype>(scanned_ - 1, 0);
    scanned_ = points().size();
    auto* scene = qobject_cast<AnnotationScene*>(this->scene());
    const int strength = effectKind_ == ToolKind::Mosaic ? mosaicCell(effectRatio_) : blurRadiusAt(style_, effectRatio_);
    for (const QPoint& corner : tilesUnderStroke(picture, tile, from)) {
        if (tiles_.contains(corner))
            continue;
        const EffectTileKey key{int(effectKind_), strength, tile, corner.x(), corner.y(), backgroundKey_};
        QImage image = scene ? scene->effectTile(key) : QImage();
        if (image.isNull()) {
            const QRect tileRect = QRect(corner, QSize(tile, tile)) & picture;
            image = QImage(tileRect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            renderEffectRect(image, tileRect, tileRect, background);
            ++tilesComputed_;
            if (scene)
                scene->keepEffectTile(key, image);
        }
        tiles_.insert(corner, image);
    }
}


void PixelateItem::renderEffectRect(QImage& target, const QRect& targetRect, const QRect& part,
                                    const QImage& background) const
{
    const QRect b = part & background.rect();
    if (b.isEmpty())
        return;
    // Pixels are averaged with their alpha applied: the colour of a
    // transparent pixel (often black) must not darken its neighbours.
    QImage img;
    if (effectKind_ == ToolKind::Mosaic) {
        // Cells lie on a grid anchored at the picture's (0, 0), so pieces
        // computed at different times agree with their neighbours.
        const int s = mosaicCell(effectRatio_);
        const QRect src = QRect(QPoint(alignDown(b.left(), s), alignDown(b.top(), s)),
                                QPoint(alignUp(b.right() + 1, s) - 1, alignUp(b.bottom() + 1, s) - 1))
            & background.rect();
        img = background.copy(src).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        averageMosaicCells(img, s);
        img = img.copy(b.translated(-src.topLeft()));
    } else {
        const int e = blurRadiusAt(style_, effectRatio_);
        const int margin = blurMargin(e);
        const QRect src = b.adjusted(-margin, -margin, margin, margin) & background.rect();
        // boxBlur filters the four channels as they are; given premultiplied
        // pixels, its result is premultiplied too.
        QImage piece = background.copy(src).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        piece.reinterpretAsFormat(QImage::Format_ARGB32);
        img = boxBlur(piece, e, 3);
        img.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        img = img.copy(QRect(b.topLeft() - src.topLeft(), b.size()));
    }
    img.setDevicePixelRatio(1);
    QPainter p(&target);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(b.topLeft() - targetRect.topLeft(), img);
}

namespace {

// image into rect (item coordinates) under device, a scale and a shift,
// its edges on whole device pixels; a negative scale (a mirrored or
// half-turned view) shows it mirrored as the view shows the picture.
void drawSnapped(QPainter* painter, const QTransform& device, const QRectF& rect, const QImage& image)
{
    // Edges rounded the same way wherever they lie: kept pixels made at a
    // negative place (a mirrored view) or at another whole-pixel offset
    // land where a paint in place puts them. Edges often fall on half
    // pixels (a zoom of 1.5), where the offsets' rounding errors would
    // tip them either way: a small bias keeps them on one side.
    const QRectF mapped = device.mapRect(rect);
    const auto edge = [](double v) { return int(std::floor(v + 0.5 + 1e-6)); };
    const QRect to(QPoint(edge(mapped.left()), edge(mapped.top())),
                   QPoint(edge(mapped.right()) - 1, edge(mapped.bottom()) - 1));
    if (device.m11() > 0 && device.m22() > 0) {
        painter->drawImage(to, image);
        return;
    }
    // A mirrored or half-turned view shows the picture's pixels mirrored.
    painter->drawImage(to, image.mirrored(device.m11() < 0, device.m22() < 0));
}

} // namespace

void PixelateItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (points().isEmpty())
        return;
    const QImage background = sceneBackground();
    if (background.isNull())
        return;
    updateEffect(background);
    if (tiles_.isEmpty())
        return;

    QPainterPathStroker stroker;
    stroker.setWidth(std::max(penWidth(), 2.0));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);

    const QRectF exposed = exposedArea(option);
    painter->save();
    painter->setClipPath(stroker.createStroke(pathNear(exposed)), Qt::IntersectClip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Each effect pixel lands on the picture pixel it was made from, its
    // tile placed on whole device pixels (the clip stays where it was): a
    // tile edge a rounding error off a pixel edge would draw that pixel's
    // column partly transparent.
    // The tiles lie in scene coordinates, under the stroke however the
    // item is moved, scaled or turned.
    bool invertible = false;
    const QTransform toItem = sceneTransform().inverted(&invertible);
    if (!invertible) {
        painter->restore();
        return;
    }
    const QRectF exposedInScene = sceneTransform().mapRect(exposed);
    const QTransform device = toItem * painter->worldTransform();
    const bool snap = device.type() <= QTransform::TxScale;
    if (snap)
        painter->resetTransform();
    else
        painter->setWorldTransform(device);
    for (auto it = tiles_.cbegin(); it != tiles_.cend(); ++it) {
        const QRect r(it.key(), it.value().size());
        const QRectF to = QRectF(r.x() / effectRatio_, r.y() / effectRatio_, r.width() / effectRatio_,
                                 r.height() / effectRatio_);
        if (!to.intersects(exposedInScene))
            continue;
        if (snap)
            drawSnapped(painter, device, to, it.value());
        else
            painter->drawImage(to, it.value());
    }
    painter->restore();
    paintFrameIfSelected(painter);
}

} // namespace kv
