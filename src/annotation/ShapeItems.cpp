/*
 * Draws, hit-tests and stores three kinds of annotation: rectangles and ellipses, lines and
 * arrows, and numbered discs. In each class, the bounds, hit shape and painting come from the same
 * few stored values and the same stroke width, so they must change together. A geometry setter or
 * loader first announces the geometry change, then stores the values, drops the cached shape and
 * asks for a repaint. The JSON written by an item is what its loader reads back, with fallbacks
 * for missing or unsuitable values.
 */
#include "annotation/ShapeItems.h"

#include "annotation/AnnotationDocument.h"

#include <QGraphicsScene>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kv {

namespace {

// 25 degrees: the half angle of an arrow head.
constexpr double kHeadAngle = 0.4363323129985824;

} // namespace

// ---------------------------------------------------------------- RectItem

RectItem::RectItem(ToolKind kind)
    : kind_(kind == ToolKind::Ellipse ? ToolKind::Ellipse : ToolKind::Rect)
{
}

// Shared by setRect and fromJson, which both call prepareGeometryChange() first because this
// changes the bounds. Normalising lets a drag run in any direction: corners (10,10) and (4,2)
// become left 4, top 2, width 6, height 8.
void RectItem::storeRect(const QRectF& r)
{
    rect_ = r.normalized();
    invalidateShape();
    paintCache_.invalidate();
}

void RectItem::setRect(const QRectF& r)
{
    // Must precede the change: the scene still has the item filed under its old bounds.
    prepareGeometryChange();
    storeRect(r);
    update();
}

void RectItem::setStyle(const Style& style)
{
    // Cached pixels show the old style. The other two classes hold no paint cache, so their
    // setStyle has nothing to drop.
    paintCache_.invalidate();
    applyStyle(style);
}

// A selected item is excluded because its frame is painted over the shape as a second step. An
// outline of width 2 passes at scale 1 (2 > 1.5) but not at scale 0.5 (1).
bool RectItem::paintsInOneStep(double scale) const
{
    // An outline of a device pixel or less is drawn line by line, and
    // where the lines meet a pixel is blended twice.
    return !isSelected() && (style_.filled || strokeWidth(style_) * scale > 1.5);
}

QPainterPath RectItem::outlinePath() const
{
    QPainterPath path;
    if (kind_ == ToolKind::Ellipse)
        path.addEllipse(rect_);
    else
        path.addRect(rect_);
    return path;
}

QRectF RectItem::boundingRect() const
{
    // The same clamped width as paint, so no painted pixel lies outside.
    const double m = strokeWidth(style_) * 0.5 + 1;
    // Half the outline lies outside rect_, and one more unit leaves room for the antialiased edge:
    // width 4 gives a margin of 3.
    return rect_.adjusted(-m, -m, m, m);
}

QPainterPath RectItem::shape() const
{
    return cachedShape([this] { return strokeShape(outlinePath(), strokeWidth(style_), style_.filled); });
}

void RectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (style_.filled) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(style_.color);
    } else {
        painter->setBrush(Qt::NoBrush);
        // The mitre join keeps a rectangle's corners square; they reach half the width outwards on
        // each axis, which the margin in boundingRect covers.
        painter->setPen(QPen(style_.color, strokeWidth(style_), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    }
    painter->drawPath(outlinePath());
    paintFrameIfSelected(painter);
}

QJsonObject RectItem::toJson() const
{
    QJsonObject o = baseJson(kind_);
    o.insert(QStringLiteral("rect"), rectToJson(rect_));
    return o;
}

void RectItem::fromJson(const QJsonObject& object)
{
    // One call ahead of all the reads covers the new kind, style and rectangle. Any kind other
    // than "ellipse", or none, loads as a rectangle.
    prepareGeometryChange();
    kind_ = object.value(QStringLiteral("kind")).toString() == QLatin1String("ellipse") ? ToolKind::Ellipse
                                                                                        : ToolKind::Rect;
    readPosAndStyle(object);
    storeRect(rectFromJson(object.value(QStringLiteral("rect")), QRectF()));
    invalidateShape();
    update();
}

// ---------------------------------------------------------------- LineItem

namespace {

bool isLineKind(ToolKind kind)
{
    return kind == ToolKind::Line || kind == ToolKind::Arrow || kind == ToolKind::DoubleArrow;
}

} // namespace

LineItem::LineItem(ToolKind kind)
    : kind_(isLineKind(kind) ? kind : ToolKind::Arrow)
{
}

void LineItem::setLine(const QLineF& line)
{
    prepareGeometryChange();
    line_ = line;
    invalidateShape();
    update();
}

void LineItem::setStyle(const Style& style)
{
    applyStyle(style);
}

// The head's length before it is shortened to fit the line. It depends on the style alone: width 2
// gives 12, width 6 gives 18.
double LineItem::baseHeadLength() const
{
    return std::max(3 * strokeWidth(style_), 12.0);
}

// Shortens the head on a short line: a single arrow of length 15 gets at most 10, and a double
// arrow of length 25 at most 10 per head. The floor of 4 is applied last, so it wins on tiny
// lines. The result never exceeds baseHeadLength(), which is at least 12.
double LineItem::headLength() const
{
    const double divisor = kind_ == ToolKind::DoubleArrow ? 2.5 : 1.5;
    return std::max(std::min(baseHeadLength(), line_.length() / divisor), 4.0);
}

QLineF LineItem::shaftLine() const
{
    const double length = line_.length();
    // Besides plain lines, this returns near-zero lengths early, as the division below needs a
    // direction.
    if (kind_ == ToolKind::Line || length < 1e-12)
        return line_;
    // The head is headLength() * cos(kHeadAngle) deep, and 0.9 of that leaves the shaft
    // overlapping the head's base without a gap. With width 2 and a line from (0,0) to (100,0),
    // the head is 12 long, c is about 9.8 and the shaft ends near x = 90.2.
    const double c = headLength() * std::cos(kHeadAngle) * 0.9;
    const QPointF u = (line_.p2() - line_.p1()) / length;
    const QPointF start = kind_ == ToolKind::DoubleArrow ? line_.p1() + c * u : line_.p1();
    return QLineF(start, line_.p2() - c * u);
}

void LineItem::addArrowHead(QPainterPath& path, const QPointF& tip, const QPointF& from) const
{
    const QLineF back(tip, from);
    if (back.length() <= 1e-12)
        return;
    // QLineF::angle() runs counterclockwise as seen on screen, while y grows downwards, hence the
    // negated sines below. For tip (100,0), from (0,0) and length 12, the barbs land near (89.1,
    // 5.1) and (89.1, -5.1).
    const double a = back.angle() * M_PI / 180.0;
    const double l = headLength();
    const QPointF barb1 = tip + l * QPointF(std::cos(a + kHeadAngle), -std::sin(a + kHeadAngle));
    const QPointF barb2 = tip + l * QPointF(std::cos(a - kHeadAngle), -std::sin(a - kHeadAngle));
    path.moveTo(tip);
    path.lineTo(barb1);
    path.lineTo(barb2);
    path.closeSubpath();
}

QPainterPath LineItem::headsPath() const
{
    QPainterPath heads;
    if (kind_ == ToolKind::Arrow || kind_ == ToolKind::DoubleArrow)
        addArrowHead(heads, line_.p2(), line_.p1());
    if (kind_ == ToolKind::DoubleArrow)
        addArrowHead(heads, line_.p1(), line_.p2());
    return heads;
}

QPainterPath LineItem::outlinePath() const
{
    const QLineF shaft = shaftLine();
    QPainterPath path;
    path.moveTo(shaft.p1());
    path.lineTo(shaft.p2());
    path.addPath(headsPath());
    return path;
}

QRectF LineItem::boundingRect() const
{
    // Uses the unshortened head length, an upper bound on headLength(), so the barbs stay inside
    // however short the line is.
    const double m = std::max(baseHeadLength(), strokeWidth(style_) * 0.5) + 2;
    return QRectF(line_.p1(), line_.p2()).normalized().adjusted(-m, -m, m, m);
}

QPainterPath LineItem::shape() const
{
    return cachedShape([this] { return strokeShape(outlinePath(), strokeWidth(style_), true); });
}

void LineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(style_.color, strokeWidth(style_), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    const QLineF shaft = shaftLine();
    // Qt strokes nothing for a zero-length line; the cap's dot is a point.
    if (shaft.p1() == shaft.p2())
        painter->drawPoint(shaft.p1());
    else
        painter->drawLine(shaft);
    if (kind_ != ToolKind::Line) {
        // Without a pen the filled head ends exactly at the line's end point instead of growing by
        // half a stroke.
        painter->setPen(Qt::NoPen);
        painter->setBrush(style_.color);
        painter->drawPath(headsPath());
    }
    paintFrameIfSelected(painter);
}

QJsonObject LineItem::toJson() const
{
    QJsonObject o = baseJson(kind_);
    o.insert(QStringLiteral("p1"), pointToJson(line_.p1()));
    o.insert(QStringLiteral("p2"), pointToJson(line_.p2()));
    return o;
}

void LineItem::fromJson(const QJsonObject& object)
{
    prepareGeometryChange();
    const ToolKind kind = kindFromName(object.value(QStringLiteral("kind")).toString());
    // Same rule as the constructor: an unsuitable kind loads as an arrow.
    kind_ = isLineKind(kind) ? kind : ToolKind::Arrow;
    readPosAndStyle(object);
    line_ = QLineF(pointFromJson(object.value(QStringLiteral("p1")), QPointF(0, 0)),
                   pointFromJson(object.value(QStringLiteral("p2")), QPointF(0, 0)));
    invalidateShape();
    update();
}

// -------------------------------------------------------------- NumberItem

namespace {

// Perceived brightness (Rec. 601 luma): a dark label on yellow, cyan or
// white discs, a white one on red, blue or dark discs. HSL lightness rates
// pure yellow as dark as pure blue.
bool isLightColor(const QColor& color)
{
    const QColor c = color.toRgb();
    // Yellow scores 0.886 and counts as light; red scores 0.299 and blue 0.114. Pure green, at
    // 0.587, falls just short and gets a white label. Alpha plays no part.
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF() > 0.6;
}

} // namespace

NumberItem::NumberItem(int number)
    : number_(std::max(number, 1))
{
}

void NumberItem::setStyle(const Style& style)
{
    applyStyle(style);
}

// Bounds, hit shape, disc and label size all follow from this: width 2 gives the minimum of 8,
// width 4 gives 12.
double NumberItem::radius() const
{
    return std::max(3 * strokeWidth(style_), 8.0);
}

QRectF NumberItem::boundingRect() const
{
    const double m = radius() + 1;
    return QRectF(-m, -m, 2 * m, 2 * m);
}

QPainterPath NumberItem::shape() const
{
    return cachedShape([this] {
        QPainterPath path;
        path.addEllipse(QPointF(0, 0), radius(), radius());
        return path;
    });
}

void NumberItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double r = radius();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(style_.color);
    painter->drawEllipse(QPointF(0, 0), r, r);

    QFont font = style_.font;
    // Replaces the size in the style's font so the label scales with the disc: radius 8 gives 9.6,
    // rounded to 10 pixels.
    font.setPixelSize(std::max(6, int(std::lround(1.2 * r))));
    font.setWeight(QFont::Bold);
    painter->setFont(font);
    painter->setPen(isLightColor(style_.color) ? Qt::black : Qt::white);
    painter->drawText(QRectF(-r, -r, 2 * r, 2 * r), Qt::AlignCenter, QString::number(number_));
    paintFrameIfSelected(painter);
}

QJsonObject NumberItem::toJson() const
{
    QJsonObject o = baseJson(ToolKind::Number);
    o.insert(QStringLiteral("number"), number_);
    return o;
}

void NumberItem::fromJson(const QJsonObject& object)
{
    prepareGeometryChange();
    readPosAndStyle(object);
    // A missing or non-integer value reads as 1, and zero or negative values are raised to 1.
    number_ = std::max(object.value(QStringLiteral("number")).toInt(1), 1);
    invalidateShape();
    update();
}

// Gaps are not refilled: discs 1, 2 and 5 give 6. A null scene gives 1.
int nextNumber(QGraphicsScene* scene)
{
    int largest = 0;
    if (scene) {
        for (QGraphicsItem* item : scene->items()) {
            if (item->type() != AnnotationItem::Type)
                continue;
            if (const auto* number = dynamic_cast<const NumberItem*>(item))
                largest = std::max(largest, number->number());
        }
    }
    // A stored INT_MAX must not wrap to a negative number.
    return largest == INT_MAX ? INT_MAX : largest + 1;
}

} // namespace kv
